#include "app/app.hpp"
#include "shell/page_bodies.hpp"

#include <algorithm>
#include <imgui.h>
#include <string>

namespace qn_app {

namespace {

const qn_convert::ConverterSpec* known_converter(std::string_view id) {
  for (const qn_convert::ConverterSpec& spec : qn_convert::CONVERTERS) {
    if (spec.id == id) {
      return &spec;
    }
  }
  return nullptr;
}

// Centred both ways in what is left of the current window.
void centred_label(const std::string& text) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 size = ImGui::CalcTextSize(text.c_str());
  const ImVec2 at = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(at.x + std::max((avail.x - size.x) * 0.5f, 0.0f),
                             at.y + std::max((avail.y - size.y) * 0.5f, 0.0f)));
  ImGui::TextUnformatted(text.c_str());
}

} // namespace

void App::central_page(gui::Gui& gui) {
  Tab* tab = tabs.active_tab();
  if (tab == nullptr) {
    centred_label(i18n.tr("desktop.messages.noActiveTab"));
    return;
  }
  const std::string description =
      tab->tool.description_key().empty() ? std::string() : i18n.tr(tab->tool.description_key());
  switch (tab->tool) {
  case ToolKind::Home:
    ImGui::BeginChild("qn-home-scroll");
    shell::home_header(*this, gui);
    ImGui::EndChild();
    break;
  case ToolKind::Parse:
  case ToolKind::Minify:
  case ToolKind::Editor:
  case ToolKind::Json5:
    shell::tool_action_bar_row(*this, gui, *tab, description);
    shell::result_view_switch(*this, gui, *tab);
    ImGui::Separator();
    shell::two_pane(*this, gui, *tab);
    break;
  case ToolKind::Convert: {
    shell::tool_page_header(*this, gui, *tab, description);
    // Options a converter gained are there before the panel draws them.
    tab->merge_converter_defaults();
    bool convert_requested = false;
    ImGui::BeginGroup();
    shell::convert_panel(*this, gui, *tab, convert_requested);
    if (const qn_convert::ConverterSpec* spec = known_converter(tab->converter_id)) {
      shell::convert_options(*this, gui, *tab, *spec);
    }
    ImGui::EndGroup();
    if (convert_requested) {
      start_convert();
    }
    ImGui::Separator();
    shell::two_pane(*this, gui, *tab);
    break;
  }
  case ToolKind::Diff:
    shell::diff_page(*this, gui, *tab);
    break;
  case ToolKind::JsonPath:
    shell::jsonpath_page(*this, gui, *tab);
    break;
  case ToolKind::History:
    shell::history_page(*this, gui);
    break;
  case ToolKind::Utilities:
    ImGui::BeginChild("qn-utilities-scroll");
    shell::utilities_page(*this, gui);
    ImGui::EndChild();
    break;
  }
}

} // namespace qn_app
