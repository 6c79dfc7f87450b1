#include "theme/glyph_coverage.hpp"

#include "ui/icons.hpp"

#include <algorithm>
#include <bit>
#include <iterator>

namespace qn_app::theme::fonts {
namespace {

// Every non-ASCII character of the program's own texts, gathered from the source tree at
// build time (catalogs, error templates, log and view texts).
constexpr char32_t PROGRAM_CODE_POINTS[] = {
#include "program_glyphs.inc"
};

// Marks the views draw besides their texts, control characters of labels among them, and the
// replacement character: the atlas's fallback glyph for every character no font can draw.
constexpr char32_t VIEW_MARKS[] = {U'▸', U'▾', U'…', U'•', U'·', U'—',
                                   U'→', U'↵', U'⇥', REPLACEMENT_CHARACTER};

constexpr std::size_t SET_WORDS = (MAX_CODE_POINT + 1 + 63) / 64;

// Inclusive ranges of Latin punctuation: Latin-1 punctuation and signs (¡ to ¿, ×, ÷), the
// dashes, quotes, ellipsis, per mille and primes of General Punctuation.
struct Range {
  char32_t first;
  char32_t last;
};
constexpr Range LATIN_PUNCTUATION[] = {
    {0x00A1, 0x00BF}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7}, {0x2010, 0x2027}, {0x2030, 0x203A}};

std::vector<char32_t> make_base_code_points() {
  std::vector<char32_t> out;
  for (char32_t c = 0x20; c <= 0x7E; ++c) {
    out.push_back(c);
  }
  for (char32_t c = 0xA0; c <= 0xFF; ++c) {
    out.push_back(c);
  }
  out.insert(out.end(), std::begin(PROGRAM_CODE_POINTS), std::end(PROGRAM_CODE_POINTS));
  out.insert(out.end(), ui::ICON_CODE_POINTS.begin(), ui::ICON_CODE_POINTS.end());
  out.insert(out.end(), std::begin(VIEW_MARKS), std::end(VIEW_MARKS));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

} // namespace

std::span<const char32_t> base_code_points() {
  static const std::vector<char32_t> set = make_base_code_points();
  return set;
}

bool is_latin_punctuation(char32_t code_point) {
  return std::any_of(std::begin(LATIN_PUNCTUATION), std::end(LATIN_PUNCTUATION),
                     [&](const Range& r) { return code_point >= r.first && code_point <= r.last; });
}

CodePointSet::CodePointSet() : words_(SET_WORDS, 0) {}

bool CodePointSet::contains(char32_t code_point) const {
  return code_point <= MAX_CODE_POINT && ((words_[code_point / 64] >> (code_point % 64)) & 1);
}

void CodePointSet::insert(char32_t code_point) {
  if (code_point <= MAX_CODE_POINT) {
    words_[code_point / 64] |= std::uint64_t{1} << (code_point % 64);
  }
}

void CodePointSet::clear() {
  std::fill(words_.begin(), words_.end(), 0);
}

CodePointSet CodePointSet::minus(const CodePointSet& other) const {
  CodePointSet out;
  for (std::size_t i = 0; i < SET_WORDS; ++i) {
    out.words_[i] = words_[i] & ~other.words_[i];
  }
  return out;
}

void CodePointSet::insert_all(const CodePointSet& other) {
  for (std::size_t i = 0; i < SET_WORDS; ++i) {
    words_[i] |= other.words_[i];
  }
}

std::vector<std::uint32_t> CodePointSet::runs() const {
  std::vector<std::uint32_t> out;
  for (std::uint32_t word = 0; word < words_.size(); ++word) {
    std::uint64_t bits = words_[word];
    while (bits != 0) {
      const int bit = std::countr_zero(bits);
      const std::uint32_t cp = word * 64 + static_cast<std::uint32_t>(bit);
      if (!out.empty() && out.back() + 1 == cp) {
        out.back() = cp;
      } else {
        out.push_back(cp);
        out.push_back(cp);
      }
      bits &= bits - 1;
    }
  }
  return out;
}

CodePointSet base_code_point_set() {
  CodePointSet set;
  for (char32_t c : base_code_points()) {
    set.insert(c);
  }
  return set;
}

CodePointSet latin_punctuation_in(const CodePointSet& set) {
  CodePointSet out;
  for (const Range& r : LATIN_PUNCTUATION) {
    for (char32_t c = r.first; c <= r.last; ++c) {
      if (set.contains(c)) {
        out.insert(c);
      }
    }
  }
  return out;
}

} // namespace qn_app::theme::fonts
