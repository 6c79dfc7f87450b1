#include "qn_convert/text.hpp"

#include "qn_json/unicode.hpp"

namespace qn_convert::text {

std::string_view trim(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    char32_t c = qn_json::decode_utf8(text, next);
    if (!qn_json::is_unicode_whitespace(c)) {
      break;
    }
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin &&
           qn_json::is_continuation_byte(static_cast<unsigned char>(text[start]))) {
      --start;
    }
    std::size_t next = start;
    char32_t c = qn_json::decode_utf8(text, next);
    if (next != end || !qn_json::is_unicode_whitespace(c)) {
      break;
    }
    end = start;
  }
  return text.substr(begin, end - begin);
}

} // namespace qn_convert::text
