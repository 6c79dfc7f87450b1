#pragma once
// One line of text cut to a width with "…", so that what follows it on the row keeps its place.

#include <cstddef>
#include <string>
#include <string_view>

struct ImFont;

namespace qn_app::ui {

inline constexpr std::string_view CUT_MARK = "…";

// `text` when it fits into `width` in the current font; otherwise its longest head (whole
// characters) followed by "…" that fits, or "…" alone (also when even that is too wide).
std::string fit_to_width(std::string_view text, float width);
// The byte length of the head that fit_to_width keeps: the whole text's length when it fits.
// Allocates nothing.
std::size_t fitting_head(std::string_view text, float width);
// Draws fit_to_width(text, width) as a label without copying the text. Returns the whole
// text's width in the current font, measured on the way.
float cut_text(std::string_view text, float width);

// Two texts on one line, each in its own font, the second `gap` after the first.
struct TextPair {
  std::string first;
  std::string second;
};
// The pair cut to `width`: the second gives way first and is cut with "…"; where not even its
// "…" finds room, it is left out and the first ends with "…" instead, so that a row missing
// anything always shows the mark.
TextPair fit_pair_to_width(std::string_view first, ImFont* first_font, std::string_view second,
                           ImFont* second_font, float gap, float width);

} // namespace qn_app::ui
