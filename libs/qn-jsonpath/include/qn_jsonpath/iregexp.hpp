#pragma once
// I-Regexp (RFC 9485), the interoperable regular expressions of the match and search
// functions, translated to the syntax of the RE2 engine.

#include "qn_jsonpath/error.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qn_jsonpath {

// Bounds on what one pattern may cost, far above patterns of ordinary size. RE2 matches in
// time linear in the text, with a factor that grows with the positions of the pattern it must
// track at once; these bounds cap that factor and the memory of its state cache.
// The pattern's size with its counted repetitions written out, a category escape (or a class
// holding one) counting 10 and any other character, class or escape 1 ("(a|b){1000}" is 2000).
inline constexpr std::uint64_t MAX_REGEX_EXPANSION = 1000;
// RE2's memory budget for one compiled pattern: its program and the cache of matching states.
inline constexpr std::int64_t MAX_REGEX_MEMORY = std::int64_t{64} << 20;
// Instructions of one compiled program.
inline constexpr int MAX_REGEX_PROGRAM = 200'000;

// The RE2 form of an I-Regexp pattern, not anchored, or an error when the pattern is not an
// I-Regexp or passes MAX_REGEX_EXPANSION. "." matches any character but LF and CR; an
// unescaped "^" or "$" outside a character class anchors at the start or the end of the text
// (a literal one is written "\^" or "[$]"); every literal character is written as a
// hexadecimal escape so that nothing in it means more to RE2 than it did in the pattern.
std::expected<std::string, JsonPathError> iregexp_to_re2(std::string_view pattern);

} // namespace qn_jsonpath
