/*
 * Sizes and begins the history page's five-column table and draws the buttons of its clear-all
 * question. history_fixed_widths raises each measured column width to its least width,
 * history_fitted_widths shrinks those to fit the room for cells, and begin_history_table hands the
 * result to the column setup on every frame.
 */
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

HistoryColumnWidths history_fitted_widths(const HistoryColumnWidths& widest, float room) {
  HistoryColumnWidths w = history_fixed_widths(widest);
  // How far the fixed columns plus the title's least width exceed the room. For example, widest
  // cells of 90, 150, 50 and 130 give 120, 150, 80 and 130; adding 200 makes 680, so a room of 600
  // leaves 80 over. Tool then gives 30 and size gives 30, and the tool cut takes the last 20,
  // ending at 70.
  float over = w.tool + w.time + w.size + w.actions + HISTORY_TITLE_MIN_WIDTH - room;
  const auto give_back = [&](float& width, float down_to) {
    // Both sides are clamped at zero, so a column already at its floor, or no excess left, changes
    // nothing.
    const float spare = std::min(std::max(over, 0.0f), std::max(width - down_to, 0.0f));
    width -= spare;
    over -= spare;
  };
  give_back(w.tool, widest.tool);
  give_back(w.size, widest.size);
  give_back(w.time, widest.time);
  give_back(w.actions, widest.actions);
  // A title cut to a word or two says less than a cut tool name or date.
  give_back(w.tool, HISTORY_TOOL_CUT_WIDTH);
  give_back(w.time, HISTORY_TIME_CUT_WIDTH);
  give_back(w.size, HISTORY_SIZE_CUT_WIDTH);
  return w;
}

bool begin_history_table(const char* id, const HistoryColumnWidths& widest) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Room for the vertical scrollbar is kept whether it shows or not, so that a list that
  // grows long never pushes the buttons out.
  const float chrome = 5.0f * style.CellPadding.x * 2.0f + style.ScrollbarSize;
  const HistoryColumnWidths w = history_fitted_widths(widest, avail.x - chrome);
  // Width 0 takes the full available width; the height never drops below the least body height,
  // even when less space is left.
  const ImVec2 outer(0.0f, std::max(avail.y, HISTORY_TABLE_MIN_HEIGHT));
  constexpr ImGuiTableFlags flags =
      ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit;
  // When BeginTable fails, EndTable must not be called; history_table only ends a table that
  // began.
  if (!ImGui::BeginTable(id, 5, flags, outer)) {
    return false;
  }
  constexpr ImGuiTableColumnFlags fixed =
      ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize;
  // Only the title stretches; the others get the fitted widths, and no column can be resized.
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
  // Each button only ever sets its own flag, to true or to false; neither flag is reset here.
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
