#pragma once
// One line of text cut to a width with "…", so that what follows it on the row keeps its place.

#include <string>
#include <string_view>

namespace qn_app::ui {

inline constexpr std::string_view CUT_MARK = "…";

// `text` when it fits into `width` in the current font; otherwise its longest head (whole
// characters) followed by "…" that fits, or "…" alone (also when even that is too wide).
std::string fit_to_width(std::string_view text, float width);

} // namespace qn_app::ui
