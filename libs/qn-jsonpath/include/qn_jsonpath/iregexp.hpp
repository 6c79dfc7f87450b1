#pragma once
// I-Regexp (RFC 9485), the interoperable regular expressions of the match and search
// functions, translated to the syntax of the RE2 engine.

#include "qn_jsonpath/error.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace qn_jsonpath {

// The RE2 form of an I-Regexp pattern, not anchored, or an error when the pattern is not an
// I-Regexp. "." matches any character but LF and CR; an unescaped "^" or "$" outside a
// character class anchors at the start or the end of the text (a literal one is written "\^"
// or "[$]"); every literal character is written as a hexadecimal escape so that nothing in it
// means more to RE2 than it did in the pattern.
std::expected<std::string, JsonPathError> iregexp_to_re2(std::string_view pattern);

} // namespace qn_jsonpath
