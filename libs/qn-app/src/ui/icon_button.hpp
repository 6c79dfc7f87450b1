#pragma once
// An icon-only button with an optional hover text.

#include "ui/icons.hpp"

#include <string_view>

namespace qn_app::ui {

struct ButtonResponse {
  bool clicked = false;
  bool hovered = false;
};

// One framework button labelled with the glyph alone; the hover text, when not empty, shows as
// its tooltip (drawn as written, cut for display). Several in one window need ids of their own.
ButtonResponse icon_button(IconId icon, std::string_view hover_text);

// Shows the text as the last item's tooltip while it is hovered; nothing for an empty text.
void item_hover_text(std::string_view text);

} // namespace qn_app::ui
