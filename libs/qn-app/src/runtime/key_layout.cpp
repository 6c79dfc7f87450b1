#include "runtime/key_layout.hpp"

#include "qn_json/unicode.hpp"

#include <GLFW/glfw3.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

// GLFW's native access to its X connection (see clipboard.cpp).
extern "C" Display* glfwGetX11Display(void);

namespace qn_app::gui {

namespace {

bool in_printable_block(int key) {
  return (key >= GLFW_KEY_SPACE && key <= GLFW_KEY_GRAVE_ACCENT) || key == GLFW_KEY_WORLD_1 ||
         key == GLFW_KEY_WORLD_2;
}

// The key code of a printable ASCII character, when GLFW has one for it.
std::optional<int> code_of(char32_t c) {
  if (c >= 'a' && c <= 'z') {
    c = c - 'a' + 'A';
  }
  switch (c) {
  case ' ':
  case '\'':
  case ',':
  case '-':
  case '.':
  case '/':
  case ';':
  case '=':
  case '[':
  case '\\':
  case ']':
  case '`':
    return static_cast<int>(c);
  default:
    break;
  }
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
    return static_cast<int>(c);
  }
  return std::nullopt;
}

// The code of a key name that is one character with a code of its own.
std::optional<int> code_of(std::optional<std::string_view> name) {
  if (!name || name->empty()) {
    return std::nullopt;
  }
  std::size_t at = 0;
  const char32_t c = qn_json::decode_utf8(*name, at);
  if (at != name->size()) {
    return std::nullopt; // more than one character: not a plain key name
  }
  return code_of(c);
}

// The character of a keysym: Latin-1 keysyms are their code point, Unicode keysyms carry it
// above 0x1000000. Older keysyms of other scripts have no code of their own anyway.
std::optional<char32_t> keysym_character(KeySym keysym) {
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
    return static_cast<char32_t>(keysym);
  }
  if (keysym >= 0x1000100 && keysym <= 0x110FFFF) {
    return static_cast<char32_t>(keysym - 0x1000000);
  }
  return std::nullopt;
}

} // namespace

int layout_key(int key, const KeyCharacters& typed, bool shift) {
  if (!in_printable_block(key)) {
    return key;
  }
  if (shift) {
    if (const std::optional<int> code = code_of(typed.shifted)) {
      return *code;
    }
  }
  return code_of(typed.plain).value_or(key);
}

std::optional<std::string> shifted_character(int scancode) {
  Display* display = glfwGetX11Display();
  glfwGetError(nullptr); // not on X11: the key's own name is all there is
  if (display == nullptr || scancode < 8 || scancode > 255) {
    return std::nullopt;
  }
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
    return std::nullopt;
  }
  // The key type of the key decides which level Shift selects in the current group.
  unsigned int unused = 0;
  KeySym keysym = NoSymbol;
  const unsigned int modifiers = XkbBuildCoreState(ShiftMask, state.group);
  if (!XkbLookupKeySym(display, static_cast<KeyCode>(scancode), modifiers, &unused, &keysym) ||
      keysym == NoSymbol) {
    return std::nullopt;
  }
  const std::optional<char32_t> c = keysym_character(keysym);
  if (!c) {
    return std::nullopt;
  }
  std::string out;
  qn_json::append_utf8(out, *c);
  return out;
}

} // namespace qn_app::gui
