#pragma once
// The sidebar's tool groups and the filter that picks the tools of one group matching the tool
// search text.

#include "model/tool_kind.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qn_i18n::catalog {
class Catalog;
}

namespace qn_app {

// The group keys in the order the sidebar shows them.
inline constexpr std::array<std::string_view, 4> TOOL_GROUP_KEYS = {
    "groups.core", "groups.enhance", "groups.convert", "groups.utility"};

// The catalog key of a tool's group; empty for Home, which belongs to none.
std::string_view tool_group_key(ToolKind kind);

// The search text as the filter takes it: Unicode white space removed at both ends, then
// lower-cased.
std::string tool_query(std::string_view search);

// The tools of one group, in ToolKind order, whose translated title or else description,
// lower-cased, contains the query (every member for an empty query). The catalog and the query
// are borrowed.
class ToolFilter {
public:
  ToolFilter(std::string_view group_key, const qn_i18n::catalog::Catalog& catalog,
             std::string_view query)
      : group_key_(group_key), catalog_(catalog), query_(query) {}

  // The next matching tool; none once the candidates are used up.
  std::optional<ToolKind> next();

private:
  bool matches(ToolKind kind) const;

  std::string_view group_key_;
  const qn_i18n::catalog::Catalog& catalog_;
  std::string_view query_;
  std::size_t cursor_ = 0; // into the nine tools Parse..Utilities
};

} // namespace qn_app
