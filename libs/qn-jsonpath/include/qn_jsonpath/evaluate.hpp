#pragma once
// Evaluating a parsed query against a document: the selected nodes in the engine's order
// (document order, descendants before their own descendants), each with its normalized path.

#include "qn_json/value.hpp"
#include "qn_jsonpath/error.hpp"
#include "qn_jsonpath/query.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qn_jsonpath {

// The most nodes that one list of nodes may hold while a query runs (the result and every
// list between segments), so that "$..*" over a large document fails clearly instead of
// exhausting memory.
inline constexpr std::size_t MAX_RESULT_NODES = 1'000'000;

struct EvaluateOptions {
  std::size_t max_nodes = MAX_RESULT_NODES;
  // Set by another thread to stop the evaluation, which then fails with `cancelled` set. It is
  // looked at between nodes, before each pattern is compiled or matched, and while a long text
  // is matched (between its windows, or between the steps of the matcher that takes patterns
  // without a bound on their matches' length). Null: the evaluation runs to its end.
  const std::atomic<bool>* cancel = nullptr;
};

namespace detail {
// A selected node: its value and its path as an index into the step list (0 is "$").
struct Node {
  const qn_json::JsonValue* value;
  std::uint32_t path;
};
// One step of a path: member or element `index` of `container`, after the path `parent`.
struct Step {
  const qn_json::JsonValue* container;
  std::size_t index;
  std::uint32_t parent;
};
} // namespace detail

// The nodes a query selected, in order. Paths are built on demand: the normalized paths of
// deep nodes under long member names can be far larger than the document itself.
class Matches {
public:
  std::size_t size() const noexcept { return nodes_.size(); }
  bool empty() const noexcept { return nodes_.empty(); }
  // The selected value: a reference into the document given to `evaluate`, valid while that
  // document lives unchanged.
  const qn_json::JsonValue& value(std::size_t i) const noexcept { return *nodes_[i].value; }
  // The normalized path, such as $['store']['book'][0].
  std::string path(std::size_t i) const;

private:
  std::vector<detail::Step> steps_;
  std::vector<detail::Node> nodes_;
  friend std::expected<Matches, JsonPathError> evaluate(const Query&, const qn_json::JsonValue&,
                                                        EvaluateOptions);
};

// Runs the query with `root` as "$".
std::expected<Matches, JsonPathError> evaluate(const Query& query, const qn_json::JsonValue& root,
                                               EvaluateOptions options = {});

// Appends a member name in the quoted form of normalized paths: ['name'] with the
// apostrophe, the backslash and control characters escaped.
void append_normalized_name(std::string& out, std::string_view name);

} // namespace qn_jsonpath
