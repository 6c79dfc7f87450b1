/*
 * Holds the XML text helpers that both converters share: escaping into a string, decoding of the
 * five named entities, and the check that an option value can serve as an element name.
 */
#include "qn_convert/xml_text.hpp"

namespace qn_convert::xml {

namespace {

bool is_ascii_letter(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// Adapts a std::string to the append interface that escape_to writes through, so escape and the
// writer share one escaping routine.
struct StringSink {
  std::string& s;
  void append(std::string_view t) { s.append(t); }
};

} // namespace

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  StringSink sink{out};
  escape_to(text, sink);
  return out;
}

// Any other '&' sequence, numeric references included, is kept literally, so "a&lt;b&#65;" gives
// "a<b&#65;". A tail without '&' is copied in one append.
std::string unescape(std::string_view text) {
  static constexpr std::pair<std::string_view, char> ENTITIES[] = {
      {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    i = amp + 1;
    char replacement = '&';
    for (const auto& [name, c] : ENTITIES) {
      if (text.substr(i).starts_with(name)) {
        replacement = c;
        i += name.size();
        break;
      }
    }
    out.push_back(replacement);
  }
  return out;
}

// A name must start with an ASCII letter or '_' and continue with letters, digits, '-', '.' or
// '_'. This rejects ':' and non-ASCII letters, so "a:b" fails. The error carries the option key.
std::expected<void, ConvertError> check_name(std::string_view name, std::string_view key) {
  bool ok = !name.empty() && (is_ascii_letter(name[0]) || name[0] == '_');
  for (std::size_t i = 1; ok && i < name.size(); ++i) {
    const char c = name[i];
    ok = is_ascii_letter(c) || is_digit(c) || c == '-' || c == '.' || c == '_';
  }
  if (ok) {
    return {};
  }
  std::string message(key);
  message += " 不是合法的 XML 节点名：";
  message += name;
  return std::unexpected(ConvertError::invalid_option(key, std::move(message)));
}

} // namespace qn_convert::xml
