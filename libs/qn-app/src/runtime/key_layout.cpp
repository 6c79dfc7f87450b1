#include "runtime/key_layout.hpp"

#include "qn_json/unicode.hpp"

#include <GLFW/glfw3.h>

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

} // namespace

int layout_key(int key, std::optional<std::string_view> name) {
  if (!in_printable_block(key) || !name || name->empty()) {
    return key;
  }
  std::size_t at = 0;
  const char32_t c = qn_json::decode_utf8(*name, at);
  if (at != name->size()) {
    return key; // more than one character: not a plain key name
  }
  const std::optional<int> code = code_of(c);
  return code ? *code : key;
}

} // namespace qn_app::gui
