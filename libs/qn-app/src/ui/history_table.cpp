#include "ui/history_table.hpp"

#include "ui/icons.hpp"

#include <algorithm>

namespace qn_app::ui {

HistoryColumnWidths history_fixed_widths(const HistoryColumnWidths& widest) {
  return {std::max(widest.tool, HISTORY_TOOL_MIN_WIDTH),
          std::max(widest.time, HISTORY_TIME_MIN_WIDTH),
          std::max(widest.size, HISTORY_SIZE_MIN_WIDTH),
          std::max(widest.actions, HISTORY_ACTIONS_MIN_WIDTH)};
}

bool begin_history_table(const char* id, const HistoryColumnWidths& widest) {
  const HistoryColumnWidths w = history_fixed_widths(widest);
  const ImGuiStyle& style = ImGui::GetStyle();
  // The framework has no least width for a column: the table's inner width leaves the title
  // column its 200 points and scrolls sideways when the area is narrower.
  const float cells = w.tool + HISTORY_TITLE_MIN_WIDTH + w.time + w.size + w.actions;
  const float chrome = 5.0f * style.CellPadding.x * 2.0f + style.ScrollbarSize;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float inner_width = std::max(avail.x, cells + chrome);
  const ImVec2 outer(0.0f, std::max(avail.y, HISTORY_TABLE_MIN_HEIGHT));
  constexpr ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_NoClip |
                                    ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX |
                                    ImGuiTableFlags_SizingFixedFit;
  if (!ImGui::BeginTable(id, 5, flags, outer, inner_width)) {
    return false;
  }
  constexpr ImGuiTableColumnFlags fixed =
      ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize;
  ImGui::TableSetupColumn("##tool", fixed, w.tool);
  ImGui::TableSetupColumn("##title",
                          ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_NoResize);
  ImGui::TableSetupColumn("##time", fixed, w.time);
  ImGui::TableSetupColumn("##size", fixed, w.size);
  ImGui::TableSetupColumn("##actions", fixed, w.actions);
  return true;
}

void history_clear_confirm_buttons(const qn_i18n::Catalog& catalog, bool& confirm,
                                   bool& confirmed) {
  const std::string yes = catalog.tr("desktop.history.confirm") + "###qn-history-confirm";
  if (ImGui::Button(yes.c_str())) {
    confirmed = true;
  }
  ImGui::SameLine();
  const std::string close =
      icon_label(Close, catalog.tr("actions.close")) + "###qn-history-confirm-close";
  if (ImGui::Button(close.c_str())) {
    confirm = false;
  }
}

} // namespace qn_app::ui
