/*
 * Names the indentation styles for the status bar and lists them as a menu whose pick is only
 * recorded, not applied.
 */
#include "ui/indent_menu.hpp"
#include "ui/selectable.hpp"

#include <array>
#include <imgui.h>

namespace qn_app::ui {

const char* indent_face(qn_core::IndentStyle indent) {
  switch (indent) {
  case qn_core::IndentStyle::FourSpaces:
    return "4";
  case qn_core::IndentStyle::Tab:
    return "Tab";
  case qn_core::IndentStyle::TwoSpaces:
    break;
  }
  // TwoSpaces breaks out to here, as would any value outside the enum, so "2" is the fallback
  // face.
  return "2";
}

void indent_menu(qn_core::IndentStyle current, std::optional<qn_core::IndentStyle>& chosen) {
  constexpr std::array<qn_core::IndentStyle, 3> ITEMS = {
      qn_core::IndentStyle::TwoSpaces, qn_core::IndentStyle::FourSpaces, qn_core::IndentStyle::Tab};
  for (const qn_core::IndentStyle item : ITEMS) {
    if (selectable(indent_face(item), item == current)) {
      chosen = item;
    }
  }
}

} // namespace qn_app::ui
