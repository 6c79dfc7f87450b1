#pragma once
// The diff page: the tab's text on the left, a second text on the right, the differences of
// the last comparison with one of them selected and shown in detail.

#include "model/tab.hpp"
#include "runtime/gui.hpp"
#include "ui/text_edit.hpp"
#include "ui/toast.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <qn_core/diff.hpp>
#include <qn_core/parse.hpp>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qn_app::ui {
struct EditorState;
}

namespace qn_app::pages {

struct TabPages;

struct DiffPageState {
  std::string right_text;
  std::vector<qn_core::DiffEntry> entries;
  std::optional<qn_core::ParseError> error;
  std::uint64_t selected = 0;
  bool compared = false;
  // The right text's field: cursor, selection, undo.
  ui::TextAreaState right_area;

  // A new left text: the comparison goes, the second text stays.
  void clear_results() {
    entries.clear();
    error.reset();
    selected = 0;
    compared = false;
  }

  // Compares `left` with `right_text`: Done with the new differences; otherwise the list is
  // empty, with the parse failure, if it was one, in `error`. Running out of memory on the way
  // (two large documents differing in many places) gives OutOfMemory with nothing kept and
  // nothing counted as compared.
  enum class Outcome : std::uint8_t { Done, Failed, OutOfMemory };
  Outcome run(std::string_view left);
};

// The whole page of a Diff tab. Replaced differences go to the tab's leftovers.
void diff_page(gui::Gui& gui, Tab& tab, DiffPageState& state, TabPages& pages,
               const qn_i18n::Catalog& catalog, ui::Toasts& toasts,
               qn_platform::Clipboard& clipboard);

// The list of differences in its scroll area; a click selects a row. The selected row draws
// its text in the selection's text colour beside a bar in its kind's colour; with
// `reveal_selected` the area scrolls to it (from the next frame on).
void diff_entry_row(gui::Gui& gui, const std::vector<qn_core::DiffEntry>& entries,
                    std::uint64_t& selected, std::string_view no_difference,
                    const qn_i18n::Catalog& catalog, bool reveal_selected = false);
// The path line and the "- " and "+ " previews of one difference.
void diff_detail(gui::Gui& gui, const qn_i18n::Catalog& catalog, const qn_core::DiffEntry& entry);
// The two editor columns, each `width` × `height`, with a line between them; below its label the
// right column is all field.
void diff_page_editors(gui::Gui& gui, std::string_view left_label, std::string_view right_label,
                       float width, float height, Tab& tab, DiffPageState& state,
                       ui::EditorState& editor, const qn_i18n::Catalog& catalog,
                       ui::Toasts& toasts);

// The colour of a difference's row by its kind, in the dark or the light theme.
ui::Rgb diff_kind_color(qn_core::DiffKind kind, bool dark) noexcept;
// The colour of the line saying both documents are identical, in either theme.
inline constexpr ui::Rgb DIFF_IDENTICAL_COLOR{43, 164, 113};
// The list's scroll area is at most this high.
inline constexpr float DIFF_LIST_MAX_HEIGHT = 150.0f;
// The bar in the kind's colour before the selected difference's text, and the gap after it;
// every row keeps their room so that the texts stay aligned.
inline constexpr float DIFF_KIND_BAR_WIDTH = 3.0f;
inline constexpr float DIFF_KIND_BAR_GAP = 4.0f;

// What Copy puts on the clipboard: "add", "remove" or "modify", " · ", the path as stored,
// then "\n- " and "\n+ " with the whole compact values; the writer's error when a value's
// text would pass the writer's bound.
std::expected<std::string, std::string> diff_copy_text(const qn_core::DiffEntry& entry);

} // namespace qn_app::pages
