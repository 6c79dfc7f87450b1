// The tab strip: one entry per tab with its close button, then the new-tab button. Requests
// are applied after the whole row, so the list never changes while it is drawn.
#include "app/app.hpp"
#include "theme/theme.hpp"
#include "shell/areas.hpp"
#include "ui/display_text.hpp"
#include "ui/icon_button.hpp"
#include "ui/selectable.hpp"

#include <cstdint>
#include <imgui.h>
#include <imgui_internal.h>
#include <optional>
#include <string>
#include <vector>

namespace qn_app::shell {

namespace {

// Below the row.
constexpr float TAB_STRIP_SPACE_BELOW = 2.0f;
constexpr const char* MODIFIED_MARK = " •";

// A tab as the strip saw it at the start of the frame. The title is borrowed: the list does not
// change until the row is drawn, and only the entries that fit are cut for display.
struct TabEntry {
  std::uint64_t id = 0;
  std::string_view title;
  bool modified = false;
};

struct TabRequests {
  std::optional<std::size_t> activate;
  std::optional<std::size_t> close;
  bool new_tab = false;
};

// The entry's text drawn over a selectable of its size, so that "##" in a title is shown as
// written and never taken for part of the widget id.
bool tab_entry(const TabEntry& entry, bool selected) {
  std::string text = ui::shown_line(entry.title);
  if (entry.modified) {
    text += MODIFIED_MARK;
  }
  const char* begin = text.data();
  const char* end = begin + text.size();
  const ImVec2 size = ImGui::CalcTextSize(begin, end, false);
  const float height = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = [&] {
    const ui::SelectedFill fill(selected);
    return ImGui::Selectable("##qn-tab", selected, ImGuiSelectableFlags_None,
                             ImVec2(size.x, height));
  }();
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x, at.y + (height - size.y) * 0.5f),
                                      selected ? theme::SELECTED_TEXT
                                               : ImGui::GetColorU32(ImGuiCol_Text),
                                      begin, end);
  return clicked;
}

// After a framed button on the line the framework moves a selectable down to the buttons'
// text, which would make the row taller from the second tab on. An entry is a control-high
// frame itself, so it is laid out from the line's top.
template <class Entry> bool level_entry(Entry&& entry) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float text_offset = window->DC.CurrLineTextBaseOffset;
  window->DC.CurrLineTextBaseOffset = 0.0f;
  const bool clicked = entry();
  if (window->DC.CurrLineTextBaseOffset < text_offset) {
    window->DC.CurrLineTextBaseOffset = text_offset;
  }
  return clicked;
}

void tab_buttons(const std::vector<TabEntry>& entries, std::optional<std::size_t> active,
                 TabRequests& requests) {
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowWidth();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) {
      ImGui::SameLine();
    }
    // The row is cut off at the panel's edge: entries past it are not laid out at all.
    if (ImGui::GetCursorScreenPos().x >= right) {
      break;
    }
    const TabEntry& entry = entries[i];
    // Two tabs may share a title: each entry has the id of its tab.
    ImGui::PushID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(entry.id)));
    if (level_entry([&] { return tab_entry(entry, active == i); })) {
      requests.activate = i;
    }
    ImGui::SameLine();
    if (ui::icon_button(ui::Close, entry.title).clicked) {
      requests.close = i;
    }
    ImGui::PopID();
  }
  if (!entries.empty()) {
    ImGui::SameLine();
  }
  if (ImGui::Button(ui::ICON_GLYPHS[ui::NewTab].data())) {
    requests.new_tab = true;
  }
}

} // namespace

void tab_strip(App& app, gui::Gui& /*gui*/) {
  std::vector<TabEntry> entries;
  entries.reserve(app.tabs.tabs.size());
  for (const Tab& tab : app.tabs.tabs) {
    entries.push_back({tab.id, tab.title, tab.modified});
  }
  TabRequests requests;
  tab_buttons(entries, app.tabs.active, requests);

  if (requests.activate && *requests.activate < app.tabs.tabs.size()) {
    app.tabs.active = *requests.activate;
  }
  // After the activation, so that a close decides the active tab.
  if (requests.close) {
    app.close_tab(*requests.close);
  }
  if (requests.new_tab) {
    app.new_parse_tab();
  }
  // The space right under the row, without the item spacing.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y);
  ImGui::Dummy(ImVec2(0.0f, TAB_STRIP_SPACE_BELOW));
}

} // namespace qn_app::shell
