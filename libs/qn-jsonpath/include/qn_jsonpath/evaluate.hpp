#pragma once
// Evaluating a parsed query against a document: the selected nodes in the engine's order
// (document order, descendants before their own descendants), each with its normalized path.

#include "qn_json/value.hpp"
#include "qn_jsonpath/error.hpp"
#include "qn_jsonpath/query.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qn_jsonpath {

// The most nodes that one list of nodes may hold while a query runs (the result and every
// list between segments), so that "$..*" over a large document fails clearly instead of
// exhausting memory.
inline constexpr std::size_t kMaxResultNodes = 1'000'000;

struct EvaluateOptions {
  std::size_t max_nodes = kMaxResultNodes;
};

struct Match {
  // The normalized path, such as $['store']['book'][0].
  std::string path;
  // The selected value inside the document given to `evaluate`; never null, valid while that
  // document lives unchanged.
  const qn_json::JsonValue* value = nullptr;
};

// Runs the query with `root` as "$".
std::expected<std::vector<Match>, JsonPathError>
evaluate(const Query& query, const qn_json::JsonValue& root, EvaluateOptions options = {});

// Appends a member name in the quoted form of normalized paths: ['name'] with the
// apostrophe, the backslash and control characters escaped.
void append_normalized_name(std::string& out, std::string_view name);

} // namespace qn_jsonpath
