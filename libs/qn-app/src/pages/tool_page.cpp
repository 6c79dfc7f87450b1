#include "pages/tool_page.hpp"

#include "pages/convert_panel.hpp"
#include "pages/input_editor.hpp"
#include "pages/table_view.hpp"
#include "pages/tree_view.hpp"
#include "ui/byte_size.hpp"
#include "ui/display_text.hpp"
#include "ui/editor_paint.hpp"
#include "ui/fit_text.hpp"
#include "ui/icons.hpp"
#include "ui/selectable.hpp"
#include "ui/virtual_view.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <fmt/format.h>
#include <imgui.h>
#include <limits>

namespace qn_app::pages {
namespace {

constexpr std::array<std::string_view, 3> VIEW_KEYS = {"desktop.views.text", "desktop.views.tree",
                                                       "desktop.views.table"};

std::string byte_size(std::uint64_t bytes) {
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return ui::format_byte_size(static_cast<std::int64_t>(std::min(bytes, max)));
}

// Tab ids are 64 bits; the framework's id stack takes ints.
void push_tab_id(std::uint64_t id) {
  ImGui::PushID(static_cast<int>(id & 0x7FFFFFFF));
  ImGui::PushID(static_cast<int>(id >> 31));
}
void pop_tab_id() {
  ImGui::PopID();
  ImGui::PopID();
}

// The title and the description of a header row, vertically centred in a row of `height`
// that starts at `origin`, cut with "…" at `right`: the description gives way first.
void header_texts(gui::Gui& gui, std::string_view title, std::string_view description,
                  ImVec2 origin, float height, float right) {
  // Titles are plain text: never a format, "##" shown as written.
  const std::string whole_title = ui::shown_line(title);
  gui.fonts().cover_text(whole_title);
  ImFont* heading = editor::style_font(gui, theme::TextStyle::Heading);
  ImFont* small = editor::style_font(gui, theme::TextStyle::Small);
  const ImGuiStyle& style = ImGui::GetStyle();
  const ui::TextPair shown = ui::fit_pair_to_width(whole_title, heading, description, small,
                                                   style.ItemSpacing.x, right - origin.x);

  // Only the right end is held back: a glyph reaching left of its pen (the hook of a "J") is
  // drawn whole.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImGui::PushClipRect(draw->GetClipRectMin(), ImVec2(right, draw->GetClipRectMax().y), true);
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + (height - heading->FontSize) * 0.5f));
  ImGui::PushFont(heading);
  ImGui::TextUnformatted(shown.first.data(), shown.first.data() + shown.first.size());
  ImGui::PopFont();
  if (!shown.second.empty()) {
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetItemRectMax().x + style.ItemSpacing.x,
                                     origin.y + (height - small->FontSize) * 0.5f));
    editor::small_label(gui, shown.second);
  }
  ImGui::PopClipRect();
}

float header_height(gui::Gui& gui) {
  return std::max({ImGui::GetFrameHeight(),
                   editor::style_font(gui, theme::TextStyle::Heading)->FontSize,
                   editor::style_font(gui, theme::TextStyle::Small)->FontSize});
}

// Takes the header row's place in the layout once its pieces are drawn.
void end_header(ImVec2 origin, float width, float height) {
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(std::max(width, 1.0f), height));
}

void record(ui::ToolAction action, ToolPageRequests& requests) {
  switch (action) {
  case ui::ToolAction::None:
    break;
  case ui::ToolAction::Format:
    requests.format = true;
    break;
  case ui::ToolAction::Json5:
    requests.json5 = true;
    break;
  case ui::ToolAction::Minify:
    requests.minify = true;
    break;
  case ui::ToolAction::CopyResult:
    requests.copy_result = true;
    break;
  }
}

} // namespace

float pane_width(float available_width) noexcept {
  return std::max((available_width - PANE_GAP) * 0.5f, MIN_PANE_WIDTH);
}

ui::ToolAction tool_action_bar_row(gui::Gui& gui, std::string_view title,
                                   std::string_view description, const qn_i18n::Catalog& catalog,
                                   ToolKind tool) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float height = header_height(gui);
  const ui::ActionBarKind kind =
      tool == ToolKind::Json5 ? ui::ActionBarKind::WithJson5Convert : ui::ActionBarKind::Plain;
  const float right = origin.x + width;
  const float bar_left = right - ui::tool_action_bar_width(catalog, kind);
  header_texts(gui, title, description, origin, height, bar_left - ImGui::GetStyle().ItemSpacing.x);
  const ui::ToolAction action = ui::tool_action_bar(
      catalog, kind, right, origin.y + (height - ImGui::GetFrameHeight()) * 0.5f);
  end_header(origin, width, height);
  return action;
}

void tool_page_header(gui::Gui& gui, std::string_view title, std::string_view description) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float height = header_height(gui);
  header_texts(gui, title, description, origin, height, origin.x + std::max(width, 1.0f));
  end_header(origin, width, height);
}

void result_view_switch(const qn_i18n::Catalog& catalog, ResultView& view) {
  ImGui::PushID("qn-view-switch");
  for (std::size_t i = 0; i < VIEW_KEYS.size(); ++i) {
    if (i > 0) {
      ImGui::SameLine();
    }
    const auto icon = static_cast<ui::IconId>(ui::ViewText + i);
    const std::string label = ui::icon_label(icon, catalog.tr(VIEW_KEYS[i]));
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 size = ImGui::CalcTextSize(label.c_str(), nullptr, true);
    if (ui::selectable(label.c_str(), static_cast<std::size_t>(view) == i, 0, size)) {
      view = static_cast<ResultView>(i);
    }
    ImGui::PopID();
  }
  ImGui::PopID();
}

void two_pane(const ToolPageContext& page) {
  panes_in_rest("qn-two-pane",
                [&](float width, float height) { tool_page_panes(page, width, height); });
}

void tool_page_panes(const ToolPageContext& page, float pane_width, float height) {
  side_by_side(
      "qn-input-pane", "qn-result-pane", pane_width, height, [&] { tool_page_input_pane(page); },
      [&] { tool_page_result_pane(page); });
}

void tool_page_input_pane(const ToolPageContext& page) {
  editor::show(page.gui, page.tab, page.pages.editor, page.catalog, page.toasts);
}

std::string summary_text(const qn_i18n::Catalog& catalog, const ByteSummary& summary) {
  const std::string source = byte_size(summary.source_bytes);
  const std::string result = byte_size(summary.result_bytes);
  const std::string rate = fmt::format("{:.1f}", summary.rate);
  return catalog.tr("status.bytesSummary",
                    {{"source", source}, {"result", result}, {"rate", rate}});
}

void tool_page_result_pane(const ToolPageContext& page) {
  Tab& tab = page.tab;
  // An output kept from an older text (the job of the current one failed or has not run) is
  // shown dimmed, and the summary that described it goes.
  const bool stale = !tab.output.empty() && !tab.output_is_current();
  if (tab.summary && !stale) {
    editor::small_label(page.gui, summary_text(page.catalog, *tab.summary));
  }
  // The Convert page has no view buttons: its result is always text.
  const ResultView view = tab.tool == ToolKind::Convert ? ResultView::Text : tab.result_view;
  push_tab_id(tab.id);
  switch (view) {
  case ResultView::Text: {
    // The output's own line starts, renewed with every stored output. A result lands whole, up
    // to 128 MiB: its lines are found a part per frame so that no frame waits for the scan.
    LineIndex& lines = page.pages.output_lines;
    if (!lines.build_within(tab.output.view(), tab.output_version, OUTPUT_SCAN_BYTES_PER_FRAME)) {
      page.gui.request_repaint();
      break;
    }
    ImGui::PushID("qn-result-text");
    if (stale) {
      ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
    }
    editor::show_virtualized(page.gui, lines, tab.output.view(), std::nullopt, tab.output_version,
                             page.catalog.tr("desktop.messages.outOfMemory"));
    if (stale) {
      ImGui::PopStyleColor();
    }
    ImGui::PopID();
    break;
  }
  case ResultView::Tree:
    tree_view_pane(page.gui, tab, page.pages.tree, page.catalog, page.toasts, page.clipboard);
    break;
  case ResultView::Table:
    show_table_view(page.gui, tab, page.pages.table,
                    page.catalog.tr("desktop.messages.outOfMemory"));
    break;
  }
  pop_tab_id();
}

ToolPageRequests tool_page(const ToolPageContext& page) {
  Tab& tab = page.tab;
  ToolPageRequests requests;
  const std::string description = page.catalog.tr(tab.tool.description_key());
  if (tab.tool == ToolKind::Convert) {
    tool_page_header(page.gui, tab.title, description);
    // Options a converter gained are there before the editors draw them.
    tab.merge_converter_defaults();
    ImGui::BeginGroup();
    convert_panel(page.gui, page.catalog, tab, requests.convert);
    if (const qn_convert::ConverterSpec* spec = qn_convert::converter_by_id(tab.converter_id)) {
      convert_options(page.gui, *spec, tab.options, page.catalog);
    }
    ImGui::EndGroup();
  } else {
    record(tool_action_bar_row(page.gui, tab.title, description, page.catalog, tab.tool), requests);
    result_view_switch(page.catalog, tab.result_view);
  }
  ImGui::Separator();
  two_pane(page);
  return requests;
}

} // namespace qn_app::pages
