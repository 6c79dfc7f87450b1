/*
 * Turns theme colours into the framework's packed colours and draws the editor's text runs and
 * labels. The colour helpers pick a dark or light constant by whether the dark theme is in use.
 * Each label helper pushes a font, colour or wrap position, draws the text unformatted and pops in
 * reverse order, leaving the style stack as it found it.
 */
#include "ui/editor_paint.hpp"

namespace qn_app::editor {

ImU32 color(ui::Rgb c) {
  return IM_COL32(c.r, c.g, c.b, 255);
}

ImFont* style_font(gui::Gui& gui, theme::TextStyle style) {
  ImFont* font = gui.fonts().font(style);
  return font != nullptr ? font : ImGui::GetFont();
}

ImU32 error_color(const gui::Gui& gui) {
  return color(theme::dark_in_use(gui) ? ERROR_DARK : ERROR_LIGHT);
}
ImU32 line_number_color(const gui::Gui& gui) {
  return color(theme::dark_in_use(gui) ? LINE_NUMBER_DARK : LINE_NUMBER_LIGHT);
}

ImU32 strong_text_color(const gui::Gui& gui) {
  return color(theme::dark_in_use(gui) ? ui::Rgb{255, 255, 255} : ui::Rgb{0, 0, 0});
}

// Splits the range at each tab and carriage return: the stretch between them goes to AddText and
// is measured with the same advances, the control byte is skipped and x moves by its entry in
// adv.ascii. For "ab\tc", x grows by the width of "ab", then the tab's advance, then the width of
// "c".
float draw_run(ImDrawList* dl, ImFont* font, float x, float y, ImU32 col, std::string_view text,
               std::uint64_t begin, std::uint64_t end, const ui::GlyphAdvances& adv) {
  std::uint64_t i = begin;
  while (i < end) {
    std::uint64_t j = i;
    while (j < end && text[j] != '\t' && text[j] != '\r') {
      ++j;
    }
    if (j > i) {
      dl->AddText(font, font->FontSize, ImVec2(x, y), col, text.data() + i, text.data() + j);
      x += ui::measure(text, i, j, adv);
    }
    if (j < end) {
      x += adv.ascii[static_cast<unsigned char>(text[j])];
      ++j;
    }
    i = j;
  }
  return x;
}


void small_label(gui::Gui& gui, std::string_view text) {
  ImGui::PushFont(style_font(gui, theme::TextStyle::Small));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopFont();
}

void weak_label(std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(ImGuiCol_TextDisabled));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

void error_label(const gui::Gui& gui, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, error_color(gui));
  // A wrap position of 0 wraps at the right edge of the content region.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void strong_label(const gui::Gui& gui, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, strong_text_color(gui));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

std::string labelled(std::string_view text, std::string_view id) {
  std::string out(text);
  // The framework takes the widget id from the part after "###" only, so the shown text may change
  // without the widget losing its state.
  out += "###";
  out += id;
  return out;
}


} // namespace qn_app::editor
