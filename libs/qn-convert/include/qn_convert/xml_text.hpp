#pragma once
// The XML side of names and texts: the check of the element names the options give, and the
// escaping and unescaping of the five predefined entities.

#include "qn_convert/convert.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace qn_convert::xml {

// An ASCII letter or "_", then ASCII letters, digits, "-", "." or "_"; otherwise InvalidOption
// for `key`.
std::expected<void, ConvertError> check_name(std::string_view name, std::string_view key);

std::string escape(std::string_view text);
// Replaces &amp; &lt; &gt; &quot; &apos;; every other "&" stays as written.
std::string unescape(std::string_view text);

// Appends the escaped text to anything with append(std::string_view).
template <class Out> void escape_to(std::string_view s, Out& out) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::string_view entity;
    switch (s[i]) {
    case '&':
      entity = "&amp;";
      break;
    case '<':
      entity = "&lt;";
      break;
    case '>':
      entity = "&gt;";
      break;
    case '"':
      entity = "&quot;";
      break;
    case '\'':
      entity = "&apos;";
      break;
    default:
      continue;
    }
    out.append(s.substr(run, i - run));
    out.append(entity);
    run = i + 1;
  }
  out.append(s.substr(run));
}

} // namespace qn_convert::xml
