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
  case ToolKind::Home:
    break;
  }
  return {};
}

std::string tool_query(std::string_view search) {
  std::size_t begin = search.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < search.size();) {
    const std::size_t length = qn_json::valid_utf8_sequence(search, i);
    bool space = false;
    if (length != 0) {
      std::size_t at = i;
      space = qn_json::is_unicode_whitespace(qn_json::decode_utf8(search, at));
    }
    const std::size_t next = i + (length == 0 ? 1 : length);
    if (!space) {
      begin = std::min(begin, i);
      end = next;
    }
    i = next;
  }
  return begin < end ? qn_i18n::lowercase(search.substr(begin, end - begin)) : std::string();
}

std::optional<ToolKind> ToolFilter::next() {
  // The candidates are the nine tools after Home.
  while (cursor_ + 1 < ToolKind::COUNT) {
    const ToolKind kind = ToolKind::ALL[cursor_ + 1];
    ++cursor_;
    if (tool_group_key(kind) == group_key_ && matches(kind)) {
      return kind;
    }
  }
  return std::nullopt;
}

bool ToolFilter::matches(ToolKind kind) const {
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
