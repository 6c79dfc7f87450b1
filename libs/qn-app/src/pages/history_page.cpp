#include "pages/history_page.hpp"

#include "model/tool_kind.hpp"
#include "pages/utility_codecs.hpp"
#include "theme/theme.hpp"
#include "ui/byte_size.hpp"
#include "ui/display_text.hpp"
#include "ui/editor_paint.hpp"
#include "ui/fit_text.hpp"
#include "ui/floating_window.hpp"
#include "ui/icons.hpp"
#include "ui/plain_text.hpp"
#include "ui/text_wrap.hpp"

#include <algorithm>
#include <bit>
#include <ctime>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>
#include <limits>
#include <string_view>
#include <utility>

namespace qn_app::pages::history {
namespace {

using qn_platform::HistoryEntry;
using utilities::MAX_DATE_TIME_SECONDS;
using utilities::MIN_DATE_TIME_SECONDS;

std::string tool_title(const qn_i18n::Catalog& catalog, std::string_view tool_id) {
  return catalog.tr(ToolKind::from_id(tool_id).title_key());
}

std::string restore_label(const qn_i18n::Catalog& catalog) {
  return ui::icon_label(ui::Restore, catalog.tr("actions.restore"));
}

std::string delete_label(const qn_i18n::Catalog& catalog) {
  return ui::icon_label(ui::Delete, catalog.tr("actions.delete"));
}

float button_width(const std::string& label) {
  return ImGui::CalcTextSize(label.c_str(), nullptr, true).x +
         ImGui::GetStyle().FramePadding.x * 2.0f;
}

// Moves the cursor down so that an item `height` tall sits in the middle of the row.
void centre_in_row(float height) {
  const float row = ROW_HEIGHT + ImGui::GetStyle().ItemSpacing.y;
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (row - height) * 0.5f));
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

// Changes whenever a measured width may: the rows (a record never changes under its id), the
// font, the language or the offset.
std::uint64_t measure_key(const std::vector<HistoryEntry>& rows, const qn_i18n::Catalog& catalog,
                          std::int64_t offset_seconds) {
  std::uint64_t h = mix(0, rows.size());
  for (const HistoryEntry& e : rows) {
    h = mix(h, static_cast<std::uint64_t>(e.id));
  }
  h = mix(h, std::bit_cast<std::uint32_t>(ImGui::GetFontSize()));
  h = mix(h, reinterpret_cast<std::uintptr_t>(ImGui::GetFont()));
  h = mix(h, std::bit_cast<std::uint32_t>(ImGui::GetStyle().FramePadding.x));
  h = mix(h, catalog.locale.index());
  return mix(h, static_cast<std::uint64_t>(offset_seconds));
}

} // namespace

std::string local_time_text(std::int64_t created_at, std::int64_t offset_seconds) {
  constexpr std::string_view NONE = "\u2014";
  if (created_at < MIN_DATE_TIME_SECONDS || created_at > MAX_DATE_TIME_SECONDS ||
      offset_seconds < MIN_DATE_TIME_SECONDS || offset_seconds > MAX_DATE_TIME_SECONDS) {
    return std::string(NONE);
  }
  const std::int64_t moved = created_at + offset_seconds;
  if (moved < MIN_DATE_TIME_SECONDS || moved > MAX_DATE_TIME_SECONDS) {
    return std::string(NONE);
  }
  const utilities::CivilDateTime t = utilities::civil_from_unix(moved);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute);
}

ui::HistoryColumnWidths measure_columns(gui::Gui& gui, const std::vector<HistoryEntry>& rows,
                                        const qn_i18n::Catalog& catalog,
                                        std::int64_t offset_seconds) {
  ui::HistoryColumnWidths w;
  // Tool titles, in the monospace style: few distinct ids, measured once each.
  ImGui::PushFont(editor::style_font(gui, theme::TextStyle::Monospace));
  std::vector<std::string_view> seen;
  for (const HistoryEntry& e : rows) {
    if (std::find(seen.begin(), seen.end(), e.tool) != seen.end()) {
      continue;
    }
    seen.push_back(e.tool);
    w.tool = std::max(w.tool, ImGui::CalcTextSize(tool_title(catalog, e.tool).c_str()).x);
    if (seen.size() > 64) {
      seen.clear(); // many odd ids: measure again rather than search a long list
    }
  }
  ImGui::PopFont();
  for (const HistoryEntry& e : rows) {
    w.time = std::max(w.time,
                      ImGui::CalcTextSize(local_time_text(e.created_at, offset_seconds).c_str()).x);
    const std::string size = ui::format_byte_size(static_cast<std::int64_t>(
        std::min<std::uint64_t>(e.byte_len, std::numeric_limits<std::int64_t>::max())));
    w.size = std::max(w.size, ImGui::CalcTextSize(size.c_str()).x);
  }
  w.actions = button_width(restore_label(catalog)) + ImGui::GetStyle().ItemSpacing.x +
              button_width(delete_label(catalog));
  return w;
}

void history_search_bar(const qn_i18n::Catalog& catalog, std::string& search, bool& confirm_clear,
                        bool& query) {
  const std::string hint = catalog.tr("desktop.history.searchPlaceholder");
  ImGui::SetNextItemWidth(SEARCH_WIDTH);
  // Typing does not filter and Enter does not search: only Query does.
  ImGui::InputTextWithHint("##qn-history-search", hint.c_str(), &search);
  ImGui::SameLine();
  const std::string query_label =
      ui::icon_label(ui::Search, catalog.tr("actions.query")) + "###qn-history-query";
  if (ImGui::Button(query_label.c_str())) {
    query = true;
  }
  ImGui::SameLine();
  const std::string clear_label =
      ui::icon_label(ui::ClearAll, catalog.tr("actions.clearAll")) + "###qn-history-clear-all";
  if (ImGui::Button(clear_label.c_str())) {
    confirm_clear = true;
  }
}

void show_row(gui::Gui& gui, const HistoryEntry& entry, const qn_i18n::Catalog& catalog,
              std::int64_t offset_seconds, TableRequests& requests) {
  // Rows with equal titles must not share their buttons' ids.
  ImGui::PushID(reinterpret_cast<const void*>(static_cast<std::intptr_t>(entry.id)));
  const float text_height = ImGui::GetTextLineHeight();

  ImGui::TableNextColumn();
  ImFont* mono = editor::style_font(gui, theme::TextStyle::Monospace);
  ImGui::PushFont(mono);
  centre_in_row(ImGui::GetTextLineHeight());
  // The tool, time and size cells give way before the title: cut them with the mark too.
  ui::plain_text(
      ui::fit_to_width(tool_title(catalog, entry.tool), ImGui::GetContentRegionAvail().x));
  ImGui::PopFont();

  ImGui::TableNextColumn();
  centre_in_row(text_height);
  // On one line and cut to its cell: a long title never runs under the next cells.
  // Measured with the title's own glyphs, so they are asked for first.
  const std::string line = ui::shown_line(entry.title);
  gui.fonts().cover_text(line);
  ui::plain_text(ui::fit_to_width(line, ImGui::GetContentRegionAvail().x));

  ImGui::TableNextColumn();
  centre_in_row(text_height);
  editor::weak_label(ui::fit_to_width(local_time_text(entry.created_at, offset_seconds),
                                      ImGui::GetContentRegionAvail().x));

  ImGui::TableNextColumn();
  centre_in_row(text_height);
  const std::string size = ui::format_byte_size(static_cast<std::int64_t>(
      std::min<std::uint64_t>(entry.byte_len, std::numeric_limits<std::int64_t>::max())));
  editor::weak_label(ui::fit_to_width(size, ImGui::GetContentRegionAvail().x));

  ImGui::TableNextColumn();
  centre_in_row(ImGui::GetFrameHeight());
  if (ImGui::Button(restore_label(catalog).c_str())) {
    requests.restore = entry;
  }
  ImGui::SameLine();
  if (ImGui::Button(delete_label(catalog).c_str())) {
    requests.delete_id = entry.id;
  }
  ImGui::PopID();
}

void show_rows(gui::Gui& gui, const std::vector<HistoryEntry>& rows,
               const qn_i18n::Catalog& catalog, TableRequests& requests) {
  // The offset now, not at each record's date.
  const std::int64_t offset = utilities::local_offset_at(std::time(nullptr));
  const float row_height = ROW_HEIGHT + ImGui::GetStyle().ItemSpacing.y;
  ImGuiListClipper clipper;
  clipper.Begin(
      static_cast<int>(std::min<std::size_t>(rows.size(), std::numeric_limits<int>::max())),
      row_height);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      ImGui::TableNextRow(ImGuiTableRowFlags_None, row_height);
      show_row(gui, rows[static_cast<std::size_t>(i)], catalog, offset, requests);
    }
  }
}

void table_body(gui::Gui& gui, const std::vector<HistoryEntry>& rows,
                const qn_i18n::Catalog& catalog, TableRequests& requests) {
  show_rows(gui, rows, catalog, requests);
}

void history_clear_confirm(const qn_i18n::Catalog& catalog, bool& confirm, bool& confirmed) {
  ui::plain_text(catalog.tr("desktop.history.clearConfirm"));
  ui::history_clear_confirm_buttons(catalog, confirm, confirmed);
}

void show(gui::Gui& gui, HistoryPageState& state, const qn_i18n::Catalog& catalog,
          Actions& actions) {
  ImGui::PushID("qn-history");
  // 1. Heading, description, a little space.
  ImGui::PushFont(editor::style_font(gui, theme::TextStyle::Heading));
  ui::plain_text(catalog.tr("titles.history"));
  ImGui::PopFont();
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
  ui::wrapped_text(catalog.tr("tools.history.description"));
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0.0f, 4.0f));

  // 2. The first visit loads the list, also when recording a job has opened the store since
  // the start: the records written so far belong on it. A store that failed to open stays
  // silent (the failure was reported once).
  if (!state.visited) {
    state.visited = true;
    actions.reload();
  }
  // 3.
  ImGui::Separator();
  // 4, 5. The search row.
  bool query = false;
  history_search_bar(catalog, state.search, state.confirm_clear, query);
  if (query) {
    actions.reload();
  }

  // 6. The table, or the empty text.
  TableRequests requests;
  if (!state.rows.empty()) {
    ImGui::BeginChild("qn-history-scroll");
    const std::int64_t offset = utilities::local_offset_at(std::time(nullptr));
    const std::uint64_t key = measure_key(state.rows, catalog, offset);
    if (key != state.measured.key) {
      state.measured = {key, measure_columns(gui, state.rows, catalog, offset)};
    }
    ui::history_table(TABLE_ID, state.measured.widest,
                      [&] { table_body(gui, state.rows, catalog, requests); });
    ImGui::EndChild();
  } else {
    editor::weak_label(catalog.tr("desktop.history.empty"));
  }
  // 7, 8.
  if (requests.restore) {
    actions.restore(std::move(*requests.restore));
  }
  if (requests.delete_id) {
    actions.delete_entry(*requests.delete_id);
  }

  // 9. The clear-all question.
  if (state.confirm_clear) {
    bool confirmed = false;
    // Over the middle of the page.
    const ImVec2 page_centre(ImGui::GetWindowPos().x + ImGui::GetWindowWidth() * 0.5f,
                             ImGui::GetWindowPos().y + ImGui::GetWindowHeight() * 0.5f);
    ui::floating_window(catalog.tr("actions.clearAll"), CLEAR_CONFIRM_WINDOW_ID,
                        state.confirm_clear,
                        ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize,
                        ui::FloatingPlace{ImGui::GetMainViewport()->Size, page_centre},
                        [&] { history_clear_confirm(catalog, state.confirm_clear, confirmed); });
    if (confirmed) {
      actions.clear();
    }
  }
  ImGui::PopID();
}

} // namespace qn_app::pages::history
