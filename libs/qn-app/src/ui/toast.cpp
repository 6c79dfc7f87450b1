#include "ui/toast.hpp"

#include "theme/theme.hpp"
#include "ui/text_wrap.hpp"

#include <algorithm>
#include <imgui.h>
#include <imgui_internal.h>
#include <vector>

namespace qn_app::ui {

namespace {

ImU32 color(Rgb c) {
  return IM_COL32(c.r, c.g, c.b, 255);
}

} // namespace

void Toasts::push(gui::Gui& gui, ToastKind kind, std::string message) {
  if (toasts_.size() >= MAX_TOASTS) {
    toasts_.pop_front();
  }
  // Aged from the push itself: the frame may have started long before (a file dialog held it),
  // and the notice must still be seen for its full time.
  toasts_.push_back(Toast{std::move(message), gui.read_clock(), kind});
  // Drawn even when nothing else would redraw the window.
  gui.request_repaint();
}

void Toasts::show(gui::Gui& gui) {
  if (toasts_.empty()) {
    return;
  }
  const gui::TimePoint now = gui.now();
  std::erase_if(toasts_, [&](const Toast& t) {
    // A clock that reads earlier than the push cannot age the toast.
    return now >= t.created &&
           std::chrono::duration_cast<std::chrono::seconds>(now - t.created) >= TOAST_LIFETIME;
  });
  if (toasts_.empty()) {
    return;
  }

  const bool light = !theme::dark_in_use(gui);
  const ImU32 fill = color(light ? TOAST_FILL_LIGHT : TOAST_FILL_DARK);
  const ImU32 stroke = color(light ? TOAST_STROKE_LIGHT : TOAST_STROKE_DARK);
  const auto& text_colours = light ? TOAST_TEXT_LIGHT : TOAST_TEXT_DARK;

  // Measure first, so the area gets its size in the frame it appears.
  const float wrap = TOAST_MAX_WIDTH - 2 * TOAST_MARGIN_X;
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  struct Laid {
    std::string label;
    ImVec2 size;
  };
  std::vector<Laid> laid;
  laid.reserve(toasts_.size());
  ImVec2 area(0, 0);
  for (const Toast& t : toasts_) {
    std::string label = icon_label(TOAST_GLYPHS[static_cast<std::size_t>(t.kind)], t.message);
    const ImVec2 text = wrapped_text_size(ImGui::GetFont(), ImGui::GetFontSize(), label, wrap);
    const ImVec2 size(std::min(text.x, wrap) + 2 * TOAST_MARGIN_X, text.y + 2 * TOAST_MARGIN_Y);
    area.x = std::max(area.x, size.x);
    area.y += size.y + (laid.empty() ? 0.0f : spacing);
    laid.push_back({std::move(label), size});
  }

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 corner(viewport->WorkPos.x + viewport->WorkSize.x - TOAST_OFFSET,
                      viewport->WorkPos.y + viewport->WorkSize.y - TOAST_OFFSET);
  ImGui::SetNextWindowPos(corner, ImGuiCond_Always, ImVec2(1.0f, 1.0f));
  ImGui::SetNextWindowSize(area, ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  // Not movable and not interactive: the pointer reaches the page below.
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                     ImGuiWindowFlags_NoBackground;
  if (ImGui::Begin("##qn-toasts", nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImFont* font = ImGui::GetFont();
    const float font_size = ImGui::GetFontSize();
    std::size_t i = 0;
    for (const Toast& t : toasts_) {
      const Laid& l = laid[i++];
      const ImVec2 p = ImGui::GetCursorScreenPos();
      const ImVec2 q(p.x + l.size.x, p.y + l.size.y);
      draw->AddRectFilled(p, q, fill, TOAST_ROUNDING);
      draw->AddRect(p, q, stroke, TOAST_ROUNDING, 0, TOAST_STROKE_WIDTH);
      draw_wrapped_text(draw, font, font_size, ImVec2(p.x + TOAST_MARGIN_X, p.y + TOAST_MARGIN_Y),
                        color(text_colours[static_cast<std::size_t>(t.kind)]), l.label, wrap);
      ImGui::Dummy(l.size);
    }
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
  // Expired toasts disappear without user input.
  gui.request_repaint_after(TOAST_REPAINT_INTERVAL);
}

} // namespace qn_app::ui
