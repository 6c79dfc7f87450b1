#pragma once
// The items of the status bar's indent menu.

#include <optional>
#include <qn_core/format.hpp>

namespace qn_app::ui {

// "2", "4" and "Tab" for two spaces, four spaces and a tab: the menu's items and the face of
// its combo box.
const char* indent_face(qn_core::IndentStyle indent);

// Three selectable items in a column, the current one selected; a click (also on the current
// one) stores its style in `chosen`, which the caller applies after the menu.
void indent_menu(qn_core::IndentStyle current, std::optional<qn_core::IndentStyle>& chosen);

} // namespace qn_app::ui
