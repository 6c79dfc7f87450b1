#pragma once
// The page that Parse, Minify, Editor, JSON5 and Convert share: a header with the tab's title
// and the tool's description (with the action bar, or the convert panel on Convert), the view
// switch, and two panes side by side: the document in the editor on the left, the result with
// its summary line on the right.
//
// The page draws from the tab and records what the user asked for; the caller carries the
// requests out right after the page, in the same frame (see ToolPageRequests).

#include "model/tab.hpp"
#include "pages/tab_pages.hpp"
#include "runtime/gui.hpp"
#include "ui/toast.hpp"
#include "ui/tool_action_bar.hpp"

#include <algorithm>
#include <cstdint>
#include <imgui.h>
#include <optional>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>
#include <string_view>

namespace qn_app::pages {

// Space between the two panes, for the separator and the gaps around it.
inline constexpr float PANE_GAP = 12.0f;
inline constexpr float MIN_PANE_WIDTH = 80.0f;
// How much of a newly stored output the Text view scans for its lines in one frame (about
// 6 ms): a result of 128 MiB shows after four frames.
inline constexpr std::uint64_t OUTPUT_SCAN_BYTES_PER_FRAME = 32u << 20;

// What the user asked for on the page in this frame. The caller runs, in this order:
//   format      -> App::start_format()
//   json5       -> App::start_json5()   (the JSON5 tool's Convert button)
//   minify      -> App::start_minify()
//   copy_result -> App::execute(Command::CopyResult)
//   convert     -> App::start_convert(), once (the Convert page's button)
// At most one of them is set in a frame.
struct ToolPageRequests {
  bool format = false;
  bool json5 = false;
  bool minify = false;
  bool copy_result = false;
  bool convert = false;

  bool any() const noexcept { return format || json5 || minify || copy_result || convert; }
};

// What the page draws from and writes to. The tab's fields written here: result_view, the
// converter id and options, and the input through the editor.
struct ToolPageContext {
  gui::Gui& gui;
  Tab& tab;
  TabPages& pages;
  const qn_i18n::Catalog& catalog;
  ui::Toasts& toasts;
  qn_platform::Clipboard& clipboard;
};

// The whole page for the active tab, whose tool is one of the five.
ToolPageRequests tool_page(const ToolPageContext& page);

// The width of each pane for an available width: max((W − 12) × 0.5, 80).
float pane_width(float available_width) noexcept;

// The header of Parse, Minify, Editor and JSON5: the title as a heading, the description in
// the small style, and the action bar at the right end of the row.
ui::ToolAction tool_action_bar_row(gui::Gui& gui, std::string_view title,
                                   std::string_view description, const qn_i18n::Catalog& catalog,
                                   ToolKind tool);
// The header of Convert: title and description, without action bar.
void tool_page_header(gui::Gui& gui, std::string_view title, std::string_view description);
// The Text, Tree and Table buttons; a click sets `view`, also when it is current already.
void result_view_switch(const qn_i18n::Catalog& catalog, ResultView& view);

// Two regions of `width` × `height` side by side, PANE_GAP apart with a vertical line in the
// middle of the gap, filled by `left()` and `right()`; neither scrolls as a whole.
template <class Left, class Right>
void side_by_side(const char* left_id, const char* right_id, float width, float height,
                  Left&& left, Right&& right) {
  constexpr ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::BeginChild(left_id, ImVec2(width, height), false, flags);
  left();
  ImGui::EndChild();
  const float line_x = origin.x + width + PANE_GAP * 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(line_x, origin.y), ImVec2(line_x, origin.y + height),
                                      ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::SetCursorScreenPos(ImVec2(origin.x + width + PANE_GAP, origin.y));
  ImGui::BeginChild(right_id, ImVec2(width, height), false, flags);
  right();
  ImGui::EndChild();
}

// A child `id` over all the space left in the region; `fill(pane_width, height)` lays out the
// two panes in it.
template <class Fill>
void panes_in_rest(const char* id, Fill&& fill) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float height = std::max(avail.y, 1.0f);
  ImGui::BeginChild(id, ImVec2(std::max(avail.x, 1.0f), height), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  fill(pane_width(avail.x), height);
  ImGui::EndChild();
}

// Splits the space left in the region into the two panes with a separator between them.
void two_pane(const ToolPageContext& page);
void tool_page_panes(const ToolPageContext& page, float pane_width, float height);
void tool_page_input_pane(const ToolPageContext& page);
void tool_page_result_pane(const ToolPageContext& page);

// The summary line of a Format or Minify result: "status.bytesSummary" with the sizes and the
// saving rate with one decimal.
std::string summary_text(const qn_i18n::Catalog& catalog, const ByteSummary& summary);

} // namespace qn_app::pages
