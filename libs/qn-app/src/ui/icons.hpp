#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qn_app::ui {

// The program's icon set: glyphs of the embedded Phosphor icon font (family
// `qn-phosphor-icons`), addressed by a one-byte id named after its role.
enum IconId : std::uint8_t {
  Open = 0,
  Save = 1,
  SaveAs = 2,
  Settings = 3,
  Info = 4,
  Shortcuts = 5,
  RecentFiles = 6,
  Close = 7,
  NewTab = 8,
  Format = 9,
  Minify = 10,
  Copy = 11,
  Convert = 12,
  Search = 13,
  Previous = 14,
  Next = 15,
  ExpandAll = 16,
  CollapseAll = 17,
  ThemeLight = 18,
  ThemeDark = 19,
  ThemeSystem = 20,
  Language = 21,
  Run = 22,
  Delete = 23,
  Restore = 24,
  ClearAll = 25,
  Encode = 26,
  Decode = 27,
  CurrentTime = 28,
  GenerateUuids = 29,
  ToolHome = 30,
  ToolParse = 31,
  ToolEditor = 32,
  ToolJson5 = 33,
  ToolConvert = 34,
  ToolDiff = 35,
  ToolHistory = 36,
  ToolUtilities = 37,
  ViewText = 38,
  ViewTree = 39,
  ViewTable = 40,
  ToastSuccess = 41,
  ToastError = 42,
};

inline constexpr std::size_t ICON_COUNT = 43;

// Code points of the glyphs by icon id (Private Use Area of the icon font).
inline constexpr std::array<char32_t, ICON_COUNT> ICON_CODE_POINTS = {
    0xE256, 0xE248, 0xE232, 0xE270, 0xE2CE, 0xE2D8, 0xE1A0, 0xE4F6, 0xE3D4, 0xE6B6, 0xE09E,
    0xE1CA, 0xE094, 0xE30C, 0xE138, 0xE13A, 0xE136, 0xE13C, 0xE472, 0xE330, 0xE560, 0xE288,
    0xE3D0, 0xE4A6, 0xE038, 0xEC54, 0xE06C, 0xE058, 0xE19A, 0xE2A2, 0xE2C2, 0xE860, 0xE1BC,
    0xE914, 0xE0A0, 0xE27C, 0xE1A0, 0xE5D4, 0xE484, 0xE67C, 0xE476, 0xE184, 0xE4E2,
};

namespace detail {
// Three-byte UTF-8 form of a code point in U+0800..U+FFFF.
constexpr std::array<char, 4> utf8_3(char32_t cp) {
  return {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
          static_cast<char>(0x80 | (cp & 0x3F)), '\0'};
}
constexpr std::array<std::array<char, 4>, ICON_COUNT> make_icon_glyphs() {
  std::array<std::array<char, 4>, ICON_COUNT> out{};
  for (std::size_t i = 0; i < ICON_COUNT; ++i) {
    out[i] = utf8_3(ICON_CODE_POINTS[i]);
  }
  return out;
}
inline constexpr auto ICON_GLYPH_BYTES = make_icon_glyphs();
} // namespace detail

// The UTF-8 text of each glyph, by icon id.
inline constexpr std::array<std::string_view, ICON_COUNT> ICON_GLYPHS = [] {
  std::array<std::string_view, ICON_COUNT> out{};
  for (std::size_t i = 0; i < ICON_COUNT; ++i) {
    out[i] = std::string_view(detail::ICON_GLYPH_BYTES[i].data(), 3);
  }
  return out;
}();

// The glyph alone: the label of an icon-only button.
std::string icon_text(IconId id);

// The glyph, one space and the label: the text of a labelled button or entry.
std::string icon_label(IconId id, std::string_view label);

} // namespace qn_app::ui
