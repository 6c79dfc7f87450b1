#pragma once
// JSONPath queries (RFC 9535): parsing a query text into an immutable query, with the
// well-typedness of filter expressions and function calls checked here rather than at
// evaluation.

#include "qn_jsonpath/error.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

namespace qn_jsonpath {

namespace detail {
struct Path;
}

// How deeply parentheses, filters and function calls may nest inside one another. The parser
// and the evaluator recurse over this nesting, so it bounds their stack use.
inline constexpr std::size_t MAX_NESTING = 64;

// Integers in queries (indexes and slice bounds) lie within the exact range of a double.
inline constexpr std::int64_t MAX_QUERY_INTEGER = (std::int64_t{1} << 53) - 1;

class Query {
public:
  // The parsed form, for the evaluator.
  const detail::Path& path() const noexcept { return *path_; }
  // Whether the query can select at most one node (only name and index selectors in child
  // segments).
  bool is_singular() const noexcept;

private:
  explicit Query(std::shared_ptr<const detail::Path> path) : path_(std::move(path)) {}
  std::shared_ptr<const detail::Path> path_;
  friend std::expected<Query, JsonPathError> parse(std::string_view text);
};

// Parses a whole query: it starts with "$" and allows no white space before or after.
std::expected<Query, JsonPathError> parse(std::string_view text);

} // namespace qn_jsonpath
