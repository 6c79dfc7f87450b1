#pragma once
// Short one-line texts of JSON values and names for the result views: the start of a value's
// compact JSON text, and a long name cut for display. Both cost in proportion to what they
// give back, never to the size of the value, so that a string of megabytes or an array of
// millions of elements is previewed in every frame without a pause.

#include <cstddef>
#include <qn_json/value.hpp>
#include <string>
#include <string_view>

namespace qn_app::ui {

// The mark appended to a cut text (U+2026).
inline constexpr std::string_view ELLIPSIS = "…";

// The value's compact JSON text (as the compact writer writes it) when it has at most
// `max_chars` characters (Unicode scalar values); otherwise its first `max_chars` characters
// followed by "…". Only the first max_chars + 1 characters are ever written.
std::string json_preview(const qn_json::JsonValue& value, std::size_t max_chars);

// The first `max_chars` characters of a UTF-8 text, as a view into it, and whether anything
// was left out.
struct CutText {
  std::string_view head;
  bool cut = false;
};
CutText cut_chars(std::string_view text, std::size_t max_chars) noexcept;

} // namespace qn_app::ui
