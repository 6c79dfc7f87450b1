#pragma once
// Keys as the active keyboard layout names them: a shortcut follows the character a key types,
// Shift included, not the key's place on a US keyboard.

#include <optional>
#include <string>
#include <string_view>

namespace qn_app::gui {

// What a key types in the active layout (UTF-8; none for a key that types nothing): alone, and
// with Shift.
struct KeyCharacters {
  std::optional<std::string_view> plain;
  std::optional<std::string_view> shifted;
};

// The key code (GLFW) a press of `key` stands for in the layout:
// - with Shift held, the character the key types with Shift when it has a key code of its own
//   (a German layout's Shift+0 types "=" and counts as the equals key, its Shift+7 as "/");
// - otherwise the character the key types alone when it has a key code of its own (a German
//   layout's key right of "." types "-" and counts as the minus key; its Z and Y trade places);
// - otherwise the key's own code: a key typing a character that has no code (Cyrillic or Greek
//   letters, ß, à, or ")" on a US Shift+0) or nothing keeps its place, so Ctrl+S still saves
//   under a Cyrillic layout and Ctrl+0 still resets the zoom on a French one.
// Keys outside the printable block keep their code whatever they type.
int layout_key(int key, const KeyCharacters& typed, bool shift);

// What the key of that scan code types with Shift in the window system's current layout and
// group; none when it types nothing with Shift or the window system cannot say.
std::optional<std::string> shifted_character(int scancode);

} // namespace qn_app::gui
