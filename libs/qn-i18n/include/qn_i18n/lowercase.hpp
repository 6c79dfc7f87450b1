#pragma once
// Full Unicode lower-casing, the same in every interface language: the case mappings of the
// Unicode Character Database, expansions included (U+0130 becomes "i" and U+0307), and a
// capital sigma at the end of a word becomes the final form ς. Search texts and the texts they
// are matched against are lower-cased with it, so that matching follows the language shown.

#include <string>
#include <string_view>

namespace qn_i18n {

// The UTF-8 text lower-cased. Bytes that are not well-formed UTF-8 are kept as they are.
std::string lowercase(std::string_view text);

} // namespace qn_i18n
