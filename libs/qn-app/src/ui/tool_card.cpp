#include "ui/tool_card.hpp"
#include "ui/selectable.hpp"

#include "ui/icon_button.hpp"

#include <imgui.h>
#include <string>

namespace qn_app::ui {

bool tool_card(IconId icon, std::string_view title, std::string_view description, bool selected) {
  const std::string label = icon_label(icon, title);
  // The framework's selectable draws its frame only while hovered, held or selected.
  const bool clicked = selectable(label.c_str(), selected);
  item_hover_text(description);
  return clicked;
}

} // namespace qn_app::ui
