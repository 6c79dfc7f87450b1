#pragma once
// Formatting and minifying straight from the text, without building a value: the reader's
// checks and the writers' output in one pass. It gives up (nullopt) whenever only the value
// path can give the exact result: text that does not read (the value path then finds the
// error with its position), nesting beyond the parse limit, a repeated member name, members
// that member-order normalisation would move, or output beyond the writers' limit. When it
// gives a text, that text is byte for byte what parsing and writing the value gives.

#include <optional>
#include <string>
#include <string_view>

namespace qn_core {

// Pretty output with this indent unit, or compact output when `indent` is empty.
std::optional<std::string> write_direct(std::string_view text, std::string_view indent);

} // namespace qn_core
