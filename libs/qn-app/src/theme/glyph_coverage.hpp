#pragma once
// Which characters the font atlas holds: the program's own from the start, user text as it
// comes, and which of them the CJK fonts give up in a Latin interface.

#include <cstdint>
#include <span>
#include <vector>

namespace qn_app::theme::fonts {

inline constexpr char32_t MAX_CODE_POINT = 0x10FFFF;
// U+FFFD: what a character no loaded font can draw is shown as, never as a plain "?".
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The code points every atlas holds from the start: Basic Latin and Latin-1, every non-ASCII
// character of the program's texts (catalogs, error templates, views), the icon glyphs and the
// marks the views draw.
std::span<const char32_t> base_code_points();

// Punctuation that Latin and Chinese typography draw differently: a CJK font sets "…" as
// centred dots and “ ” as full-width quotes. In a Latin interface these come from the Latin
// fonts, in a Chinese one from the CJK fonts.
bool is_latin_punctuation(char32_t code_point);

// A set over all code points, one bit each.
class CodePointSet {
public:
  CodePointSet();
  bool contains(char32_t code_point) const;
  // Adds a code point (one beyond MAX_CODE_POINT is ignored).
  void insert(char32_t code_point);
  void clear();
  // The code points of this set that `other` does not hold.
  CodePointSet minus(const CodePointSet& other) const;
  // Adds every code point of `other`.
  void insert_all(const CodePointSet& other);
  // Inclusive runs of the set's code points, as pairs.
  std::vector<std::uint32_t> runs() const;
  bool operator==(const CodePointSet&) const = default;

private:
  std::vector<std::uint64_t> words_;
};

// The base code points as a set.
CodePointSet base_code_point_set();
// The Latin punctuation among the code points of `set`.
CodePointSet latin_punctuation_in(const CodePointSet& set);

} // namespace qn_app::theme::fonts
