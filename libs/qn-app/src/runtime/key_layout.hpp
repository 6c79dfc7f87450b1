#pragma once
// Keys as the active keyboard layout names them: a shortcut follows the character a key types,
// not the key's place on a US keyboard.

#include <optional>
#include <string_view>

namespace qn_app::gui {

// The key code (GLFW) a key stands for in the layout, given the name the window system gives
// the key (the character it types, UTF-8; none for keys that type nothing):
// - a letter, digit or sign that has a key code of its own gives that code (a German layout's
//   key right of "." types "-" and counts as the minus key; its Z and Y trade places);
// - a key without a name, or one typing a character that has no code (Cyrillic or Greek
//   letters, ß, à), keeps its own code, so Ctrl+S still saves under a Cyrillic layout and
//   Ctrl+0 still resets the zoom on a French one.
// Keys outside the printable block keep their code whatever their name.
int layout_key(int key, std::optional<std::string_view> name);

} // namespace qn_app::gui
