#include "ui/diff_toolbar.hpp"

#include "ui/display_text.hpp"
#include "ui/editor_paint.hpp"
#include "ui/icons.hpp"

#include <imgui.h>
#include <string>

namespace qn_app::ui {
namespace {

void text(std::string_view s) {
  ImGui::TextUnformatted(s.data(), s.data() + s.size());
}

bool button(IconId icon, std::string_view label) {
  return ImGui::Button(icon_label(icon, label).c_str());
}

} // namespace

void diff_toolbar(gui::Gui& gui, const DiffToolbarTexts& texts, std::size_t entry_count,
                  DiffToolbarRequests& requests) {
  // Titles are plain text: never a format, "##" shown as written.
  const std::string title = shown_text(texts.title);
  gui.fonts().cover_text(title);
  ImGui::PushFont(editor::style_font(gui, theme::TextStyle::Heading));
  text(title);
  ImGui::PopFont();

  ImGui::SameLine();
  requests.compare |= button(Run, texts.compare);
  if (entry_count == 0) {
    return;
  }
  ImGui::SameLine();
  requests.previous |= button(Previous, texts.previous);
  ImGui::SameLine();
  requests.next |= button(Next, texts.next);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  text(texts.position);
  ImGui::SameLine();
  text(texts.summary);
  ImGui::SameLine();
  requests.copy |= button(Copy, texts.copy);
}

} // namespace qn_app::ui
