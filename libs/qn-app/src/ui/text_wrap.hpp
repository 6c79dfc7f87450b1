#pragma once
// Line breaking for mixed Chinese and Latin text: a line may break between two CJK
// characters, between CJK and Latin text and after spaces, never inside a Latin word, never
// before closing punctuation (，。；：！？）」』、 …) and never after opening punctuation
// (（「『“ …). A word wider than the whole line is the only thing cut where it stands.

#include <cstddef>
#include <functional>
#include <imgui.h>
#include <string_view>
#include <vector>

namespace qn_app::ui {

// One line of a wrapped text: bytes [begin, end) of it, without the spaces at the break.
struct LineSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const LineSpan&) const = default;
};

// The width a character takes.
using CharAdvance = std::function<float(char32_t)>;

// The character classes the break rules use.
bool is_cjk_character(char32_t c);
bool is_closing_punctuation(char32_t c); // never starts a line
bool is_opening_punctuation(char32_t c); // never ends a line

// The lines of `text` within `width`: a line feed always ends a line, spaces where a line
// breaks belong to neither line, and every line holds at least one character.
std::vector<LineSpan> wrap_text(std::string_view text, float width, const CharAdvance& advance);

// The size of `text` wrapped at `width` in `font` at `size` pixels.
ImVec2 wrapped_text_size(ImFont* font, float size, std::string_view text, float width);

// Draws `text` wrapped at `width` with its top left corner at `pos`.
void draw_wrapped_text(ImDrawList* draw, ImFont* font, float size, ImVec2 pos, ImU32 colour,
                       std::string_view text, float width);

// A label wrapped at `width`, or at the right edge of the available space when `width` is not
// positive, in the current font and text colour, laid out as one item as wide as its widest
// line.
void wrapped_text(std::string_view text, float width = 0.0f);

} // namespace qn_app::ui
