#pragma once
// The parsed form of a query, shared by the parser and the evaluator. Nesting of filters in
// it is bounded by MAX_NESTING, so destroying it recurses no deeper than that.

#include "qn_json/value.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace re2 {
class RE2;
}

namespace qn_jsonpath::detail {

struct Expr;
class StepProgram;

// A compiled I-Regexp and the most bytes of text one of its matches can span (none when a
// repetition in it is unbounded), which lets a long text be searched piece by piece.
struct Pattern {
  std::shared_ptr<const re2::RE2> re;
  std::optional<std::size_t> max_match_bytes;
  // For a pattern without that bound: the program of the matcher that can stop midway.
  std::shared_ptr<const StepProgram> steps;
};

enum class SelectorKind : std::uint8_t { Name, Wildcard, Index, Slice, Filter };

struct Selector {
  SelectorKind kind = SelectorKind::Wildcard;
  std::string name;
  std::int64_t index = 0;
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> end;
  std::int64_t step = 1;
  std::unique_ptr<Expr> filter;
};

struct Segment {
  bool descendant = false;
  std::vector<Selector> selectors;
};

struct Path {
  // "$" or "@".
  bool absolute = true;
  // Child segments of one name or index selector each.
  bool singular = true;
  std::vector<Segment> segments;
};

enum class Function : std::uint8_t { Length, Count, Match, Search, Value };

// Query: a filter query, as an existence test, a singular value or a node list by context.
enum class ExprKind : std::uint8_t { Or, And, Not, Compare, Query, Call, Literal };

enum class CompareOp : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

struct Expr {
  ExprKind kind = ExprKind::Literal;
  CompareOp op = CompareOp::Eq;
  Function function = Function::Length;
  // Or and And: the operands; Not: the operand; Compare: left and right; Call: arguments.
  std::vector<std::unique_ptr<Expr>> operands;
  std::unique_ptr<Path> query;
  qn_json::JsonValue literal;
  // match and search with a literal pattern: compiled once while parsing. No program when
  // the pattern is not a valid I-Regexp, which makes the function false (a pattern over the
  // cost bounds fails the parse).
  bool literal_pattern = false;
  Pattern regex;
};

// A pattern ready for match and search: the compiled form, or none when the pattern is no
// I-Regexp (the functions are then false, as for any invalid pattern) or is one over the cost
// bounds of iregexp.hpp, which `too_large` then explains (a query that names such a pattern
// is refused).
struct CompiledPattern {
  Pattern pattern;
  std::optional<std::string> too_large;
};

CompiledPattern compile_iregexp(std::string_view pattern);

} // namespace qn_jsonpath::detail
