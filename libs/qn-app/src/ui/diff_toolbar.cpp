/*
 * Draws the diff page's first row on one line and ORs each click into its request flag, so a flag
 * already set stays set.
 */
#include "ui/diff_toolbar.hpp"

#include "ui/display_text.hpp"
#include "ui/editor_paint.hpp"
#include "ui/icons.hpp"
#include "ui/plain_text.hpp"

#include <imgui.h>
#include <string>

namespace qn_app::ui {
namespace {

bool button(IconId icon, std::string_view label) {
  return ImGui::Button(icon_label(icon, label).c_str());
}

} // namespace

void diff_toolbar(gui::Gui& gui, const DiffToolbarTexts& texts, std::size_t entry_count,
                  DiffToolbarRequests& requests) {
  // Titles are plain text: never a format, "##" shown as written.
  const std::string title = shown_line(texts.title);
  gui.fonts().cover_text(title);
  // The heading font is pushed for the title alone and popped before the buttons.
  ImGui::PushFont(editor::style_font(gui, theme::TextStyle::Heading));
  plain_text(title);
  ImGui::PopFont();

  ImGui::SameLine();
  requests.compare |= button(Run, texts.compare);
  // With no differences the row stops after Compare.
  if (entry_count == 0) {
    return;
  }
  ImGui::SameLine();
  requests.previous |= button(Previous, texts.previous);
  ImGui::SameLine();
  requests.next |= button(Next, texts.next);
  ImGui::SameLine();
  // Lines up the position and summary text with the framed buttons beside them.
  ImGui::AlignTextToFramePadding();
  plain_text(texts.position);
  ImGui::SameLine();
  plain_text(texts.summary);
  ImGui::SameLine();
  requests.copy |= button(Copy, texts.copy);
}

} // namespace qn_app::ui
