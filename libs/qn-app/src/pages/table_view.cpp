#include "pages/table_view.hpp"

#include "pages/tree_view.hpp"
#include "theme/theme.hpp"
#include "ui/display_text.hpp"
#include "ui/editor_paint.hpp"
#include "ui/fit_text.hpp"
#include "ui/json_preview.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <new>
#include <optional>

namespace qn_app::pages {

namespace {

using qn_json::JsonValue;

// A row as it points into the value: no copy of a long member name.
struct RowSource {
  std::optional<std::size_t> index; // an array element
  std::string_view name;            // a member name, or "$" for a scalar root
  const JsonValue* value = nullptr;
};

RowSource row_source(const JsonValue& root, std::size_t i) {
  if (root.is_array()) {
    return {i, {}, &root.as_array()[i]};
  }
  if (root.is_object()) {
    const qn_json::JsonMember& m = root.as_object().at(i);
    return {std::nullopt, m.key(), &m.value};
  }
  return {std::nullopt, "$", &root};
}

// Makes the cell's content at least `width` wide, so that the column's automatic width, which
// the table measures from the drawn cells, does not fall below it.
void reserve_cell_width(float cell_x, float width) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CursorMaxPos.x = std::max(window->DC.CursorMaxPos.x, cell_x + width);
}

// Draws `text` in the current cell cut with "…" to the cell's width less `gap`, so that it
// never runs into the next column or the table's edge. Allocates nothing, so that memory
// running out never leaves a row half drawn. Returns the whole text's width.
float cut_cell_text(std::string_view text, float gap) {
  return ui::cut_text(text, std::max(0.0f, ImGui::GetContentRegionAvail().x - gap));
}

struct ColumnWidths {
  float label = TABLE_LABEL_MIN_WIDTH;
  float type = TABLE_TYPE_MIN_WIDTH;
};

// The widths the fixed columns ask for, from the cells the table measured when it was last
// drawn; none before its first frame.
std::optional<ColumnWidths> measured_widths(ImGuiID id) {
  ImGuiTable* table = ImGui::TableFindByID(id);
  if (table == nullptr || table->ColumnsCount != 3) {
    return std::nullopt;
  }
  return ColumnWidths{
      std::max(TABLE_LABEL_MIN_WIDTH, ImGui::TableGetColumnWidthAuto(table, &table->Columns[0])),
      std::max(TABLE_TYPE_MIN_WIDTH, ImGui::TableGetColumnWidthAuto(table, &table->Columns[2]))};
}

} // namespace

std::string_view json_type_name(const JsonValue& value) noexcept {
  switch (value.kind()) {
  case qn_json::JsonKind::Null:
    return "null";
  case qn_json::JsonKind::Bool:
    return "boolean";
  case qn_json::JsonKind::Number:
    return "number";
  case qn_json::JsonKind::String:
    return "string";
  case qn_json::JsonKind::Array:
    return "array";
  case qn_json::JsonKind::Object:
    return "object";
  }
  return "null";
}

std::string table_view_value_preview(const JsonValue& value) {
  return ui::json_preview(value, TABLE_PREVIEW_CHARS);
}

std::string value_preview(const JsonValue& value) {
  return table_view_value_preview(value);
}

std::size_t table_row_count(const std::optional<JsonValue>& parsed) noexcept {
  if (!parsed) {
    return 0;
  }
  if (parsed->is_array()) {
    return std::min(parsed->as_array().size(), TABLE_ROW_LIMIT);
  }
  if (parsed->is_object()) {
    return std::min(parsed->as_object().size(), TABLE_ROW_LIMIT);
  }
  return 1;
}

TableRow table_row(const JsonValue& root, std::size_t index) {
  const RowSource source = row_source(root, index);
  TableRow row;
  row.label = source.index ? fmt::format("[{}]", *source.index) : std::string(source.name);
  row.preview = table_view_value_preview(*source.value);
  row.type_name = json_type_name(*source.value);
  return row;
}

std::vector<TableRow> table_rows(const std::optional<JsonValue>& parsed) {
  std::vector<TableRow> rows;
  const std::size_t count = table_row_count(parsed);
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    rows.push_back(table_row(*parsed, i));
  }
  return rows;
}

float table_column_gap() {
  return ImGui::GetStyle().ItemSpacing.x;
}

std::uint32_t table_id(std::uint64_t tab_id) noexcept {
  return ImHashData(&tab_id, sizeof(tab_id), ImHashStr("qn-table"));
}

void table_view_rows(gui::Gui& gui, const JsonValue& root, std::size_t first, std::size_t last) {
  const float row_height = TABLE_ROW_HEIGHT + ImGui::GetStyle().ItemSpacing.y;
  ImFont* mono = editor::style_font(gui, theme::TextStyle::Monospace);
  const float gap = table_column_gap();
  for (std::size_t i = first; i < last; ++i) {
    const RowSource source = row_source(root, i);
    const std::string label =
        source.index ? fmt::format("[{}]", *source.index) : ui::shown_label(source.name);
    const std::string preview = table_view_value_preview(*source.value);
    gui.fonts().cover_text(label);
    gui.fonts().cover_text(preview);
    const std::string_view type = json_type_name(*source.value);
    ImGui::TableNextRow(ImGuiTableRowFlags_None, row_height);
    ImGui::PushFont(mono);
    // The label column grows to its widest label and the gap after it from the next frame on.
    ImGui::TableSetColumnIndex(0);
    const float label_x = ImGui::GetCursorScreenPos().x;
    const float label_width = cut_cell_text(label, gap);
    reserve_cell_width(label_x, std::max(TABLE_LABEL_MIN_WIDTH, label_width + gap));
    ImGui::TableSetColumnIndex(1);
    cut_cell_text(preview, gap);
    ImGui::PopFont();
    // The last column: the table's outer padding keeps it off the scrollbar.
    ImGui::TableSetColumnIndex(2);
    const float type_x = ImGui::GetCursorScreenPos().x;
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    const float type_width = cut_cell_text(type, 0.0f);
    ImGui::PopStyleColor();
    reserve_cell_width(type_x, std::max(TABLE_TYPE_MIN_WIDTH, type_width));
  }
}

bool table_view_body(gui::Gui& gui, std::uint64_t tab_id, const JsonValue& root,
                     std::size_t row_count) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImGuiID id = table_id(tab_id);
  ImVec2 size = ImGui::GetContentRegionAvail();
  size.x = std::max(size.x, 64.0f);
  size.y = std::max(size.y, 64.0f);
  // The fixed columns as wide as their content measured in the last frame, the preview column
  // at least its minimum: wider than the pane, the table scrolls sideways.
  const std::optional<ColumnWidths> before = measured_widths(id);
  const ColumnWidths widths = before.value_or(ColumnWidths{});
  const float label_width = widths.label;
  const float type_width = widths.type;
  const float visible = size.x - style.ScrollbarSize;
  const float fixed = label_width + type_width + 6.0f * style.CellPadding.x;
  // The preview column takes the rest of the pane, at least its minimum; in a narrow pane it
  // gives way down to its narrow width so that the type column stays in view. Where not even
  // that fits, the table scrolls sideways and the preview keeps its minimum.
  const float inner_width = visible - fixed >= TABLE_PREVIEW_NARROW_WIDTH
                                ? visible
                                : fixed + TABLE_PREVIEW_MIN_WIDTH;
  const ImGuiTableFlags flags =
      ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX | ImGuiTableFlags_PadOuterX;
  if (!ImGui::BeginTableEx("qn-table", id, 3, flags, size, inner_width)) {
    return true;
  }
  ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
  ImGui::TableSetupColumn("preview", ImGuiTableColumnFlags_WidthStretch);
  ImGui::TableSetupColumn("type", ImGuiTableColumnFlags_WidthFixed);
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(row_count), TABLE_ROW_HEIGHT + style.ItemSpacing.y);
  bool built = true;
  while (built && clipper.Step()) {
    try {
      table_view_rows(gui, root, static_cast<std::size_t>(clipper.DisplayStart),
                      static_cast<std::size_t>(clipper.DisplayEnd));
    } catch (const std::bad_alloc&) {
      built = false;
    }
  }
  clipper.End();
  ImGui::EndTable();
  if (!built) {
    return false;
  }
  // A new table fits its columns in its second frame, and rows that came into view may ask
  // for wider ones: the window, which sleeps while nothing happens, must draw that frame.
  const std::optional<ColumnWidths> after = measured_widths(id);
  if (!before || !after || std::fabs(after->label - before->label) > 0.5f ||
      std::fabs(after->type - before->type) > 0.5f) {
    gui.request_repaint();
  }
  return true;
}

void show_table_view(gui::Gui& gui, const Tab& tab, TableViewState& state,
                     std::string_view out_of_memory_text) {
  const std::size_t count = table_row_count(tab.parsed);
  if (count == 0) {
    editor::weak_label("—");
    return;
  }
  if (state.out_of_memory_at == tab.revision) {
    editor::error_label(gui, out_of_memory_text);
    return;
  }
  if (!table_view_body(gui, tab.id, *tab.parsed, count)) {
    state.out_of_memory_at = tab.revision;
    gui.request_repaint();
  }
}

} // namespace qn_app::pages
