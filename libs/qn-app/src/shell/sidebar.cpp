// The two ways to reach a tool by pointing at it: the sidebar's grouped, filtered list and the
// Home page's buttons. Both open the tool after their widgets are drawn.
#include "app/app.hpp"
#include "model/tool_filter.hpp"
#include "pages/home_page.hpp"
#include "shell/areas.hpp"
#include "shell/page_bodies.hpp"
#include "ui/editor_paint.hpp"
#include "ui/tool_card.hpp"

#include <imgui.h>
#include <optional>
#include <string>

namespace qn_app::shell {

namespace {

// Above each group's heading.
constexpr float GROUP_SPACE = 8.0f;

// The card of a tool, selected while the active tab shows it; true when clicked.
bool tool_card(const App& app, ToolKind kind) {
  const Tab* active = app.tabs.active_tab();
  const std::string description =
      kind == ToolKind::Home ? std::string() : app.i18n.tr(kind.description_key());
  ImGui::PushID(static_cast<int>(kind.value()));
  const bool clicked = ui::tool_card(kind.icon(), app.i18n.tr(kind.title_key()), description,
                                     active != nullptr && active->tool == kind);
  ImGui::PopID();
  return clicked;
}

// A group's heading: the small text style, in the theme's strongest text colour.
void group_heading(gui::Gui& gui, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, editor::strong_text_color(gui));
  editor::small_label(gui, text);
  ImGui::PopStyleColor();
}

} // namespace

void sidebar(App& app, gui::Gui& gui) {
  std::optional<ToolKind> chosen;
  if (tool_card(app, ToolKind::Home)) {
    chosen = ToolKind::Home;
  }
  const std::string query = tool_query(app.tool_search);
  for (const std::string_view group : TOOL_GROUP_KEYS) {
    ToolFilter filter(group, app.i18n, query);
    std::optional<ToolKind> kind = filter.next();
    if (!kind) {
      continue; // a group without a match shows nothing at all
    }
    ImGui::Dummy(ImVec2(0.0f, GROUP_SPACE));
    group_heading(gui, app.i18n.tr(group));
    for (; kind; kind = filter.next()) {
      if (tool_card(app, *kind)) {
        chosen = *kind;
      }
    }
  }
  if (chosen) {
    app.open_tool(*chosen);
  }
}

void home_header(App& app, gui::Gui& gui) {
  if (const std::optional<ToolKind> chosen = pages::home::show(gui, app.i18n)) {
    app.open_tool(*chosen);
  }
}

} // namespace qn_app::shell
