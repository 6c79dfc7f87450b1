#pragma once
// The find and replace bar above a text: the search field with its switches, the match count
// and navigation, and the replace row. It draws from the text and records what the user asked
// for; the caller selects and replaces. Its rows wrap to the width of the pane, and the close
// button always ends the first row at the pane's right edge.

#include "runtime/gui.hpp"
#include "ui/editor_state.hpp"
#include "ui/find_replace.hpp"
#include "ui/text_edit.hpp"
#include "ui/toast.hpp"

#include <cstdint>
#include <optional>
#include <qn_i18n/catalog.hpp>
#include <string>
#include <string_view>

namespace qn_app::editor {

// Width of the find and replace fields (less where the pane is narrower).
inline constexpr float FIND_FIELD_WIDTH = 180.0f;
// The longest text a replacement may leave.
inline constexpr std::uint64_t REPLACE_MAX_BYTES = 67'108'864;

// The Find and Replace commands.
void open_find(ui::EditorState& state) noexcept;
void open_replace(ui::EditorState& state) noexcept;

// The text the bar searches.
struct FindTarget {
  std::string_view text;
  std::uint64_t revision = 0;
};

// What the user asked of the bar in this frame.
struct FindRequest {
  struct Select {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool focus = true; // give the text the keyboard
  };
  struct Replace {
    std::string new_text;
    ui::Edit edit;
    bool whole_text = false; // replace all: the edit spans the whole old text
  };
  std::optional<Select> select;
  std::optional<Replace> replace;
};

// Draws the bar; a replacement that would pass REPLACE_MAX_BYTES is refused with an Error
// toast.
FindRequest find_bar(gui::Gui& gui, const FindTarget& target, ui::EditorState& state,
                     const qn_i18n::Catalog& catalog, ui::Toasts& toasts);

} // namespace qn_app::editor
