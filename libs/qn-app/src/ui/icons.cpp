/*
 * Builds button texts from the icon table's UTF-8 glyphs; the reserve of 4 covers a three-byte
 * glyph and its space.
 */
#include "ui/icons.hpp"

namespace qn_app::ui {

std::string icon_text(IconId id) {
  return std::string(ICON_GLYPHS.at(id));
}

std::string icon_label(IconId id, std::string_view label) {
  std::string out;
  out.reserve(4 + label.size());
  out.append(ICON_GLYPHS.at(id));
  out.push_back(' ');
  out.append(label);
  return out;
}

} // namespace qn_app::ui
