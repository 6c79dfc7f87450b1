/*
 * Sorts tools into groups by catalog key, turns a search box's text into a query, and steps
 * through the tools of one group whose translated title or description contains that query.
 * `tool_query` trims white space from both ends, then lowercases. Each `ToolFilter::next` call
 * resumes after the tool it last looked at.
 */
#include "model/tool_filter.hpp"

#include <qn_i18n/catalog.hpp>
#include <qn_i18n/lowercase.hpp>
#include <qn_json/unicode.hpp>

namespace qn_app {

std::string_view tool_group_key(ToolKind kind) {
  switch (kind) {
  case ToolKind::Parse:
  case ToolKind::Minify:
  case ToolKind::Editor:
    return TOOL_GROUP_KEYS[0];
  case ToolKind::Json5:
  case ToolKind::Diff:
  case ToolKind::JsonPath:
    return TOOL_GROUP_KEYS[1];
  case ToolKind::Convert:
    return TOOL_GROUP_KEYS[2];
  case ToolKind::History:
  case ToolKind::Utilities:
    return TOOL_GROUP_KEYS[3];
  // Home belongs to no group: it gets an empty key.
  case ToolKind::Home:
    break;
  }
  return {};
}

namespace {

// Whether a well-formed white-space character starts at `i`; its length goes to `length`.
bool space_at(std::string_view text, std::size_t i, std::size_t& length) {
  length = qn_json::valid_utf8_sequence(text, i);
  if (length == 0) {
    return false;
  }
  std::size_t at = i;
  return qn_json::is_unicode_whitespace(qn_json::decode_utf8(text, at));
}

} // namespace

std::string tool_query(std::string_view search) {
  std::size_t begin = 0;
  std::size_t length = 0;
  // Stops at the first byte that does not begin a well-formed white-space character, malformed
  // bytes included.
  while (begin < search.size() && space_at(search, begin, length)) {
    begin += length;
  }
  std::size_t end = search.size();
  while (end > begin) {
    // The start of the last character: back over at most three continuation bytes.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           qn_json::is_continuation_byte(static_cast<unsigned char>(search[start]))) {
      --start;
    }
    // Example: for "a" followed by a three-byte space character, `start` backs over its two
    // continuation bytes, `length` is 3, and `start + length == end`, so `end` drops by 3.
    if (!space_at(search, start, length) || start + length != end) {
      break;
    }
    end = start;
  }
  return qn_i18n::lowercase(search.substr(begin, end - begin));
}

std::optional<ToolKind> ToolFilter::next() {
  // The candidates are the nine tools after Home.
  while (cursor_ + 1 < ToolKind::COUNT) {
    const ToolKind kind = ToolKind::ALL[cursor_ + 1];
    // Advancing before the check means the next call starts past a returned tool, and once past
    // the end every call returns none.
    ++cursor_;
    if (tool_group_key(kind) == group_key_ && matches(kind)) {
      return kind;
    }
  }
  return std::nullopt;
}

bool ToolFilter::matches(ToolKind kind) const {
  // An empty query lets every tool of the group through.
  if (query_.empty()) {
    return true;
  }
  if (qn_i18n::lowercase(catalog_.tr(kind.title_key())).find(query_) != std::string::npos) {
    return true;
  }
  return qn_i18n::lowercase(catalog_.tr(kind.description_key())).find(query_) !=
         std::string::npos;
}

} // namespace qn_app
