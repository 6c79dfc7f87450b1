#include "qn_i18n/lowercase.hpp"

#include "qn_json/unicode.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace qn_i18n {

namespace {

struct LowerMapping {
  char32_t code_point;
  std::array<char32_t, 3> lower; // unused places are 0
};

struct CodeRange {
  char32_t first;
  char32_t last;
};

#include "lowercase_table.inc"

constexpr char32_t CAPITAL_SIGMA = 0x3A3;
constexpr char32_t FINAL_SIGMA = 0x3C2;
constexpr char32_t SMALL_SIGMA = 0x3C3;

template <std::size_t N> bool in_ranges(const CodeRange (&ranges)[N], char32_t c) {
  const auto* it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                    [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != std::begin(ranges) && c <= std::prev(it)->last;
}

bool cased(char32_t c) {
  return in_ranges(CASED, c);
}
bool case_ignorable(char32_t c) {
  return in_ranges(CASE_IGNORABLE, c);
}

const LowerMapping* find_mapping(char32_t c) {
  const auto* it =
      std::lower_bound(std::begin(LOWER_MAPPINGS), std::end(LOWER_MAPPINGS), c,
                       [](const LowerMapping& m, char32_t v) { return m.code_point < v; });
  return it != std::end(LOWER_MAPPINGS) && it->code_point == c ? it : nullptr;
}

// The code point at `i` when it is well formed; `length` is its byte count, 0 for a stray byte.
char32_t code_point_at(std::string_view text, std::size_t i, std::size_t& length) {
  length = qn_json::valid_utf8_sequence(text, i);
  if (length == 0) {
    return 0xFFFFFFFF;
  }
  std::size_t at = i;
  return qn_json::decode_utf8(text, at);
}

// Whether a cased letter follows `i`, past case-ignorable characters only.
bool cased_letter_follows(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    std::size_t length = 0;
    const char32_t c = code_point_at(text, i, length);
    if (length == 0) {
      return false;
    }
    if (cased(c)) {
      return true;
    }
    if (!case_ignorable(c)) {
      return false;
    }
    i += length;
  }
  return false;
}

} // namespace

std::string lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The final-sigma rule needs to know what comes before a capital sigma; texts without one
  // (nearly all) skip that bookkeeping.
  const bool has_sigma = text.find("\xCE\xA3") != std::string_view::npos;
  // Whether a cased letter comes before, past case-ignorable characters only.
  bool after_cased = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      const bool upper = b >= 'A' && b <= 'Z';
      out.push_back(static_cast<char>(upper ? b + ('a' - 'A') : b));
      if (has_sigma) {
        after_cased = upper || (b >= 'a' && b <= 'z') || (after_cased && case_ignorable(b));
      }
      ++i;
      continue;
    }
    std::size_t length = 0;
    const char32_t c = code_point_at(text, i, length);
    if (length == 0) {
      out.push_back(text[i]);
      after_cased = false;
      ++i;
      continue;
    }
    if (c == CAPITAL_SIGMA) {
      const bool final_form = after_cased && !cased_letter_follows(text, i + length);
      qn_json::append_utf8(out, final_form ? FINAL_SIGMA : SMALL_SIGMA);
    } else if (const LowerMapping* m = find_mapping(c)) {
      for (char32_t l : m->lower) {
        if (l != 0) {
          qn_json::append_utf8(out, l);
        }
      }
    } else {
      out.append(text.substr(i, length));
    }
    if (has_sigma) {
      after_cased = cased(c) || (after_cased && case_ignorable(c));
    }
    i += length;
  }
  return out;
}

} // namespace qn_i18n
