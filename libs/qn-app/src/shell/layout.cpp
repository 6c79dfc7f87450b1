#include "shell/layout.hpp"

#include "app/app.hpp"
#include "shell/areas.hpp"
#include "ui/floating_window.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <imgui.h>
#include <imgui_internal.h>
#include <string>

namespace qn_app::shell {

bool sidebar_shown(float window_width, bool focus_mode) {
  // NaN compares false, so it hides the sidebar too.
  return !focus_mode && window_width >= SIDEBAR_MIN_WINDOW_WIDTH;
}

namespace {

constexpr ImGuiWindowFlags PANEL_FLAGS =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

// A panel across the window at `pos` (its corner given by `pivot`) that takes the height of its
// content, at least EDGE_PANEL_MIN_HEIGHT; returns that height. The framework sizes it from the
// content of the frame before, so when the content's height changed another frame is asked for
// at once: the window settles without waiting for input.
template <class Content>
float edge_panel(gui::Gui& gui, const char* id, ImVec2 pos, ImVec2 pivot, float width,
                 Content&& content) {
  ImGui::SetNextWindowPos(pos, ImGuiCond_Always, pivot);
  ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Always); // 0: fit the content
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, EDGE_PANEL_MIN_HEIGHT), ImVec2(width, FLT_MAX));
  // No padding above and below: the panel holds exactly its rows and the space they ask for.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ImGui::GetStyle().WindowPadding.x, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize,
                      ImVec2(EDGE_PANEL_MIN_HEIGHT, EDGE_PANEL_MIN_HEIGHT));
  ImGui::Begin(id, nullptr, PANEL_FLAGS);
  ImGui::PopStyleVar(2);
  content();
  const ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float content_height =
      std::floor(std::max(w->DC.CursorMaxPos.y, w->DC.IdealMaxPos.y) - w->DC.CursorStartPos.y);
  const float wanted = std::max(content_height + w->WindowPadding.y * 2.0f, EDGE_PANEL_MIN_HEIGHT);
  if (std::fabs(wanted - w->Size.y) > 0.5f) {
    gui.request_repaint();
  }
  const float height = w->Size.y;
  ImGui::End();
  return height;
}

} // namespace

} // namespace qn_app::shell

namespace qn_app {

void App::layout(gui::Gui& gui) {
  const ImVec2 area = ImGui::GetMainViewport()->Size;
  const float width = area.x;
  float top = 0.0f;
  if (!focus_mode) {
    top += shell::edge_panel(
        gui, shell::TOP_BAR_ID, ImVec2(0.0f, top), ImVec2(0.0f, 0.0f), width, [&] {
          // The space, one row one control tall, the space: no item spacing between them.
          ImGui::SetCursorPosY(shell::TOP_BAR_SPACE);
          const float row_bottom = shell::TOP_BAR_SPACE + ImGui::GetFrameHeight();
          shell::top_bar(*this, gui, width);
          ImGui::SetCursorPosY(row_bottom);
          ImGui::Dummy(ImVec2(0.0f, shell::TOP_BAR_SPACE));
        });
  }
  top += shell::edge_panel(gui, shell::TAB_STRIP_ID, ImVec2(0.0f, top), ImVec2(0.0f, 0.0f), width,
                           [&] { shell::tab_strip(*this, gui); });
  const float bottom_height =
      shell::edge_panel(gui, shell::STATUS_BAR_ID, ImVec2(0.0f, area.y), ImVec2(0.0f, 1.0f), width,
                        [&] { shell::status_bar(*this, gui); });
  const float bottom = std::max(area.y - bottom_height, top);

  float left = 0.0f;
  if (shell::sidebar_shown(width, focus_mode)) {
    const float height = std::max(bottom - top, 1.0f);
    ImGui::SetNextWindowPos(ImVec2(0.0f, top), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(shell::SIDEBAR_DEFAULT_WIDTH, height), ImGuiCond_Always);
    ImGui::SetNextWindowSizeConstraints(ImVec2(shell::SIDEBAR_MIN_WIDTH, height),
                                        ImVec2(FLT_MAX, height));
    ImGui::Begin(shell::SIDEBAR_ID, nullptr, shell::PANEL_FLAGS);
    ImGui::BeginChild("qn-sidebar-scroll");
    shell::sidebar(*this, gui);
    ImGui::EndChild();
    left = ImGui::GetWindowWidth();
    ImGui::End();
  }

  ImGui::SetNextWindowPos(ImVec2(left, top), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(std::max(width - left, 1.0f), std::max(bottom - top, 1.0f)),
                           ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                      ImVec2(shell::CENTRAL_MARGIN, shell::CENTRAL_MARGIN));
  ImGui::Begin(shell::CENTRAL_ID, nullptr, shell::PANEL_FLAGS);
  ImGui::PopStyleVar();
  central_page(gui);
  ImGui::End();

  // Each window first opens over the page, at its own place, so that none hides another.
  const ImVec2 page_centre((left + width) * 0.5f, (top + bottom) * 0.5f);
  const auto place = [&](float steps) {
    const float step = shell::FLOATING_WINDOW_STEP * ImGui::GetFontSize();
    return ui::FloatingPlace{area,
                             ImVec2(page_centre.x + steps * step, page_centre.y + steps * step)};
  };
  ui::floating_window(i18n.tr("desktop.commands.shortcuts"), shell::SHORTCUTS_WINDOW_ID,
                      shortcuts_open, ImGuiWindowFlags_None, place(-1.0f),
                      [&] { shell::shortcuts_window(*this, gui); });
  ui::floating_window(i18n.tr("desktop.settings.title"), shell::SETTINGS_WINDOW_ID, settings_open,
                      ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize, place(0.0f),
                      [&] { shell::settings_window(*this, gui); });
  // Sized to what it holds: only its help scrolls.
  ui::floating_window(i18n.tr("desktop.about.title"), shell::ABOUT_WINDOW_ID, about_open,
                      ImGuiWindowFlags_NoScrollbar, place(1.0f),
                      [&] { shell::about_window(*this, gui); });
}

} // namespace qn_app
