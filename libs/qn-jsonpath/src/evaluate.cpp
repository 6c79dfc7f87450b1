/*
 * Evaluates a parsed query against a JSON document and returns the selected nodes with their
 * normalized paths. Evaluator::run carries a node list through the query's segments. Each node
 * holds an id into a shared vector of Steps (container, index in it, parent id) that grows as
 * children are selected. Matches::path later follows those parent ids back to step 0. Filters
 * recurse through test, value and the function calls without building paths. The node limit and
 * the cancel flag abort by throwing, and evaluate turns each throw into an error.
 */
#include "qn_jsonpath/evaluate.hpp"

#include "ast.hpp"
#include "pattern_cache.hpp"
#include "pattern_match.hpp"
#include "qn_json/unicode.hpp"
#include "value_compare.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

namespace qn_jsonpath {

namespace {

using detail::compare_numbers;
using detail::CompareOp;
using detail::Expr;
using detail::ExprKind;
using detail::Function;
using detail::Path;
using detail::Segment;
using detail::Selector;
using detail::SelectorKind;
using detail::values_equal;
using qn_json::JsonKind;
using qn_json::JsonValue;

// ---- evaluation ----

using detail::Node;
using detail::Step;

// Path of a node where paths are not wanted (inside filters), and of a node whose path is
// not built yet.
constexpr std::uint32_t NO_PATH = std::numeric_limits<std::uint32_t>::max();
// Both markers lie above every id add_step can hand out, since it stops before the vector reaches
// UNSET entries.
constexpr std::uint32_t UNSET = NO_PATH - 1;

// Empty tags thrown from deep in the walk or a filter and caught only in evaluate.
struct TooManyNodes {};
struct Cancelled {};

// Nodes visited between two looks at the cancel flag.
constexpr std::uint32_t NODES_BETWEEN_POLLS = 1024;

// A value of a filter expression: a reference into the document or the query, a computed
// number, or Nothing.
class Value {
public:
  Value() = default;
  explicit Value(const JsonValue* ref) : ref_(ref) {}
  // A count or length held as a JSON number built from its decimal text, so 3 becomes the number
  // "3" and compares like any number in the document.
  explicit Value(std::size_t number)
      : own_(JsonValue::number(std::to_string(number))), computed_(true) {}
  // The flag, not a stored pointer, picks own_, so a Value returned or copied out of a function
  // still points at its own number.
  const JsonValue* get() const { return computed_ ? &own_ : ref_; }

private:
  const JsonValue* ref_ = nullptr;
  JsonValue own_;
  bool computed_ = false;
};

class Evaluator {
public:
  Evaluator(const JsonValue& root, const EvaluateOptions& options, std::vector<Step>& steps)
      : root_(root), max_nodes_(options.max_nodes), cancel_(options.cancel), steps_(steps) {
    // Step 0 is the root: Matches::path stops at id 0 and evaluate starts the root node with that
    // id, so real steps begin at 1.
    steps_.push_back({nullptr, 0, 0});
  }

  // The nodes a path selects from `start`.
  void run(const Path& path, Node start, bool track, std::vector<Node>& result) {
    // Each segment maps the whole current list to the next, keeping the order of input nodes and
    // selectors; an empty list ends the loop early, since later segments could only select from
    // nothing.
    std::vector<Node> current{start};
    std::vector<Node> next;
    for (const Segment& segment : path.segments) {
      next.clear();
      if (segment.descendant) {
        descendants(segment, current, track, next);
      } else {
        for (const Node& node : current) {
          poll();
          for (const Selector& selector : segment.selectors) {
            // A child segment's nodes already carry their path id, which is handed over as is.
            select(
                selector, *node.value, [&] { return node.path; }, track, next);
          }
        }
      }
      std::swap(current, next);
      if (current.empty()) {
        break;
      }
    }
    result = std::move(current);
  }

private:
  template <class ParentPath>
  void select(const Selector& selector, const JsonValue& value, ParentPath&& parent_path,
              bool track, std::vector<Node>& out) {
    // With tracking, adds a Step naming the container, the child's index and the parent's id;
    // otherwise the child gets NO_PATH. The count is checked after the push, so holding max_nodes
    // + 1 nodes is what throws. Filter node lists count against the same limit.
    auto emit = [&](const JsonValue& child, std::size_t index) {
      std::uint32_t id = NO_PATH;
      if (track) {
        // Asked only when tracking, so the descendant walk gives a container an id only once one
        // of its children is selected.
        std::uint32_t parent = parent_path();
        id = add_step({&value, index, parent});
      }
      out.push_back({&child, id});
      if (out.size() > max_nodes_) {
        throw TooManyNodes{};
      }
      poll();
    };
    switch (selector.kind) {
    case SelectorKind::Name:
      if (value.is_object()) {
        const auto& object = value.as_object();
        // The member's position, not its key, goes into the step; Matches::path reads the key back
        // from that position.
        std::size_t i = object.index_of(selector.name);
        if (i != qn_json::JsonObject::npos) {
          emit(object.at(i).value, i);
        }
      }
      break;
    case SelectorKind::Wildcard:
      if (value.is_array()) {
        const auto& array = value.as_array();
        for (std::size_t i = 0; i < array.size(); ++i) {
          emit(array[i], i);
        }
      } else if (value.is_object()) {
        const auto& object = value.as_object();
        for (std::size_t i = 0; i < object.size(); ++i) {
          emit(object.at(i).value, i);
        }
      }
      break;
    case SelectorKind::Index:
      if (value.is_array()) {
        const auto& array = value.as_array();
        auto length = static_cast<std::int64_t>(array.size());
        // A negative index counts from the end: -1 on 3 elements is 2, while -4 gives -1 and
        // selects nothing.
        std::int64_t i = selector.index < 0 ? length + selector.index : selector.index;
        if (i >= 0 && i < length) {
          emit(array[static_cast<std::size_t>(i)], static_cast<std::size_t>(i));
        }
      }
      break;
    case SelectorKind::Slice:
      if (value.is_array()) {
        slice(selector, value.as_array(), emit);
      }
      break;
    case SelectorKind::Filter:
      // Each child in turn is "@" for the filter; poll runs before every test, since a filter may
      // do much work and still select nothing.
      if (value.is_array()) {
        const auto& array = value.as_array();
        for (std::size_t i = 0; i < array.size(); ++i) {
          poll();
          if (test(*selector.filter, array[i])) {
            emit(array[i], i);
          }
        }
      } else if (value.is_object()) {
        const auto& object = value.as_object();
        for (std::size_t i = 0; i < object.size(); ++i) {
          poll();
          if (test(*selector.filter, object.at(i).value)) {
            emit(object.at(i).value, i);
          }
        }
      }
      break;
    }
  }

  template <class Emit>
  static void slice(const Selector& selector, const qn_json::JsonArray& array, Emit& emit) {
    std::int64_t step = selector.step;
    if (step == 0) {
      return;
    }
    auto length = static_cast<std::int64_t>(array.size());
    auto normalize = [length](std::int64_t i) { return i >= 0 ? i : length + i; };
    // Bounds normalize like indexes, then clamp to [0, len] going forward and to [-1, len-1] going
    // backward, so the loops never index outside the array.
    std::int64_t start = selector.start ? normalize(*selector.start) : (step > 0 ? 0 : length - 1);
    // The default end of a backward slice is -len-1, which normalizes to -1.
    std::int64_t end = selector.end ? normalize(*selector.end) : (step > 0 ? length : -1);
    // For [1:-1:2] on 5 elements, start 1 and end 4 give 1 and 3; for [::-1] on 3 elements, start
    // 2 and end -1 give 2, 1, 0.
    if (step > 0) {
      std::int64_t lower = std::min(std::max(start, std::int64_t{0}), length);
      std::int64_t upper = std::min(std::max(end, std::int64_t{0}), length);
      for (std::int64_t i = lower; i < upper; i += step) {
        emit(array[static_cast<std::size_t>(i)], static_cast<std::size_t>(i));
      }
    } else {
      std::int64_t upper = std::min(std::max(start, std::int64_t{-1}), length - 1);
      std::int64_t lower = std::min(std::max(end, std::int64_t{-1}), length - 1);
      for (std::int64_t i = upper; lower < i; i += step) {
        emit(array[static_cast<std::size_t>(i)], static_cast<std::size_t>(i));
      }
    }
  }

  // Applies the segment's selectors to every input node and to all its descendants, each
  // node before its descendants, children in order. Iterative; primitive children need no
  // visit since no selector selects anything from them.
  void descendants(const Segment& segment, const std::vector<Node>& input, bool track,
                   std::vector<Node>& out) {
    struct Frame {
      const JsonValue* value;
      std::size_t next;
      std::size_t index;  // in the parent
      std::uint32_t path; // UNSET until a selected child needs it
    };
    std::vector<Frame> stack;
    // Applies the selectors to the container at stack[k]; its path is built only if a selected
    // child asks for it.
    auto visit = [&](std::size_t k) {
      auto parent_path = [&] { return materialize(stack, k); };
      for (const Selector& selector : segment.selectors) {
        select(selector, *stack[k].value, parent_path, track, out);
      }
    };
    for (const Node& node : input) {
      if (!node.value->is_array() && !node.value->is_object()) {
        continue;
      }
      stack.clear();
      // The input's own id seeds the chain, so materialize always finds a known id at the bottom
      // of the stack.
      stack.push_back({node.value, 0, 0, node.path});
      visit(0);
      while (!stack.empty()) {
        Frame& top = stack.back();
        const JsonValue& value = *top.value;
        std::size_t size = value.is_array() ? value.as_array().size() : value.as_object().size();
        if (top.next >= size) {
          stack.pop_back();
          continue;
        }
        std::size_t i = top.next++;
        poll();
        const JsonValue& child =
            value.is_array() ? value.as_array()[i] : value.as_object().at(i).value;
        // A container is visited as soon as it is pushed, before its own children, so each node's
        // selections precede those of its descendants, in document order.
        if (child.is_array() || child.is_object()) {
          stack.push_back({&child, 0, i, UNSET});
          visit(stack.size() - 1);
        }
      }
    }
  }

  // Walks down from frame k to the nearest frame with a known id, then adds one step per frame
  // back up to k and stores each id in its frame. With only frame 0 known, a selection under frame
  // 3 adds steps for frames 1, 2 and 3; a later selection there adds none.
  template <class Frame> std::uint32_t materialize(std::vector<Frame>& stack, std::size_t k) {
    std::size_t j = k;
    while (stack[j].path == UNSET) {
      --j;
    }
    for (std::size_t m = j + 1; m <= k; ++m) {
      stack[m].path = add_step({stack[m - 1].value, stack[m].index, stack[m - 1].path});
    }
    return stack[k].path;
  }

  // Between nodes: a look at the flag every NODES_BETWEEN_POLLS nodes.
  void poll() {
    // 2^32 is a multiple of 1024, so ticks_ wrapping keeps the one-in-1024 cadence; without a flag
    // nothing is counted.
    if (cancel_ != nullptr && ++ticks_ % NODES_BETWEEN_POLLS == 0) {
      check_cancel();
    }
  }

  void check_cancel() const {
    if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
      throw Cancelled{};
    }
  }

  std::uint32_t add_step(const Step& step) {
    // Ids must stay below UNSET so they never equal either marker; running out is reported as too
    // many nodes.
    if (steps_.size() >= UNSET) {
      throw TooManyNodes{};
    }
    steps_.push_back(step);
    return static_cast<std::uint32_t>(steps_.size() - 1);
  }

  // ---- filter expressions ----

  bool test(const Expr& e, const JsonValue& current) {
    // Or and And stop at the first operand that decides the result, leaving later operands
    // unevaluated.
    switch (e.kind) {
    case ExprKind::Or:
      for (const auto& operand : e.operands) {
        if (test(*operand, current)) {
          return true;
        }
      }
      return false;
    case ExprKind::And:
      for (const auto& operand : e.operands) {
        if (!test(*operand, current)) {
          return false;
        }
      }
      return true;
    case ExprKind::Not:
      return !test(*e.operands[0], current);
    case ExprKind::Compare:
      return compare(e.op, value(*e.operands[0], current).get(),
                     value(*e.operands[1], current).get());
    case ExprKind::Query:
      // True when the query selects any node, even one whose value is JSON null.
      return nodes(*e.query, current).count > 0;
    case ExprKind::Call:
      return call_logical(e, current);
    case ExprKind::Literal:
      break;
    }
    return false;
  }

  // Follows a singular query's one selector per segment without building node lists, so it neither
  // polls nor counts against the node limit. The first step that finds nothing makes the result
  // null, which stands for Nothing.
  const JsonValue* singular(const Path& path, const JsonValue& current) {
    const JsonValue* v = path.absolute ? &root_ : &current;
    for (const Segment& segment : path.segments) {
      const Selector& s = segment.selectors[0];
      if (s.kind == SelectorKind::Name) {
        v = v->find(s.name);
      } else if (v->is_array()) {
        const auto& array = v->as_array();
        auto length = static_cast<std::int64_t>(array.size());
        std::int64_t i = s.index < 0 ? length + s.index : s.index;
        v = i >= 0 && i < length ? &array[static_cast<std::size_t>(i)] : nullptr;
      } else {
        v = nullptr;
      }
      if (v == nullptr) {
        return nullptr;
      }
    }
    return v;
  }

  // What filters need of a node list: how many nodes, and the node when there is one.
  struct Summary {
    std::size_t count = 0;
    const JsonValue* single = nullptr;
  };

  // A query inside a filter. One from "$" gives the same nodes for every node the filter
  // tests, so it runs once per evaluation; otherwise "$[?count($..*) > 0]" would walk the
  // whole document once per element.
  Summary nodes(const Path& path, const JsonValue& current) {
    // Singular queries skip the walk. An absolute query's summary is cached by the address of its
    // Path, which the query keeps alive through the evaluation; a relative one runs again for each
    // current node, untracked, so it adds no steps.
    if (path.singular) {
      const JsonValue* v = singular(path, current);
      return {v != nullptr ? 1u : 0u, v};
    }
    if (path.absolute) {
      if (auto it = absolute_.find(&path); it != absolute_.end()) {
        return it->second;
      }
    }
    std::vector<Node> list;
    run(path, {path.absolute ? &root_ : &current, NO_PATH}, false, list);
    // single is set only for exactly one node, so value() of zero or several nodes is Nothing.
    Summary summary{list.size(), list.size() == 1 ? list[0].value : nullptr};
    if (path.absolute) {
      absolute_.emplace(&path, summary);
    }
    return summary;
  }

  Value value(const Expr& e, const JsonValue& current) {
    switch (e.kind) {
    case ExprKind::Literal:
      return Value(&e.literal);
    case ExprKind::Query:
      return Value(singular(*e.query, current));
    case ExprKind::Call:
      return call_value(e, current);
    default:
      return Value();
    }
  }

  Value call_value(const Expr& e, const JsonValue& current) {
    switch (e.function) {
    // Strings count by qn_json::char_count, arrays by elements, objects by members; Nothing or any
    // other kind gives Nothing.
    case Function::Length: {
      Value argument = value(*e.operands[0], current);
      const JsonValue* v = argument.get();
      if (v == nullptr) {
        return Value();
      }
      switch (v->kind()) {
      case JsonKind::String:
        return Value(qn_json::char_count(v->as_string()));
      case JsonKind::Array:
        return Value(v->as_array().size());
      case JsonKind::Object:
        return Value(v->as_object().size());
      default:
        return Value();
      }
    }
    // count is the number of nodes, 0 when none; value is the one node, or Nothing for zero or
    // several.
    case Function::Count:
      return Value(nodes(*e.operands[0]->query, current).count);
    case Function::Value:
      return Value(nodes(*e.operands[0]->query, current).single);
    default:
      return Value();
    }
  }

  bool call_logical(const Expr& e, const JsonValue& current) {
    Value subject = value(*e.operands[0], current);
    const JsonValue* text = subject.get();
    // A subject that is Nothing or not a string makes both match and search false.
    if (text == nullptr || !text->is_string()) {
      return false;
    }
    detail::Pattern from_document;
    const detail::Pattern* pattern = &e.regex;
    if (!e.literal_pattern) {
      Value operand = value(*e.operands[1], current);
      const JsonValue* p = operand.get();
      if (p == nullptr || !p->is_string()) {
        return false;
      }
      // Patterns taken from the document are compiled once per evaluation while they stay
      // in use; one over the cost bounds matches nothing, like an invalid one.
      check_cancel();
      // Held in from_document for the rest of the call, since pattern points at it; the flag is
      // checked first because this lookup may compile a pattern.
      from_document = patterns_.get(p->as_string());
      pattern = &from_document;
    }
    // No compiled program: the pattern is no I-Regexp or is over the cost bounds, so the function
    // is false.
    if (pattern->re == nullptr) {
      return false;
    }
    const std::string_view input = text->as_string();
    const auto look = [this] { check_cancel(); };
    // match must cover the whole string, search any part of it; look lets a long match be
    // cancelled midway.
    if (e.function == Function::Match) {
      return detail::full_match(*pattern, input, look);
    }
    return detail::partial_match(*pattern, input, look);
  }

  // Only two numbers or two strings are ordered; any other pair, or Nothing on either side, is
  // never less, so mixed kinds make < and > false.
  static bool less(const JsonValue* a, const JsonValue* b) {
    if (a == nullptr || b == nullptr) {
      return false;
    }
    if (a->is_number() && b->is_number()) {
      auto c = compare_numbers(a->number_text(), b->number_text());
      return c && *c < 0;
    }
    if (a->is_string() && b->is_string()) {
      // UTF-8 byte order is code point order.
      return a->as_string() < b->as_string();
    }
    return false;
  }

  static bool equal(const JsonValue* a, const JsonValue* b) {
    // Nothing equals only Nothing: @.a == @.b holds when neither member exists.
    if (a == nullptr || b == nullptr) {
      return a == b;
    }
    return values_equal(*a, *b);
  }

  static bool compare(CompareOp op, const JsonValue* a, const JsonValue* b) {
    switch (op) {
    case CompareOp::Eq:
      return equal(a, b);
    case CompareOp::Ne:
      return !equal(a, b);
    case CompareOp::Lt:
      return less(a, b);
    case CompareOp::Le:
      // <= and >= also hold for equal values that less cannot order.
      return less(a, b) || equal(a, b);
    case CompareOp::Gt:
      return less(b, a);
    case CompareOp::Ge:
      return less(b, a) || equal(a, b);
    }
    return false;
  }

  const JsonValue& root_;
  std::size_t max_nodes_;
  const std::atomic<bool>* cancel_;
  std::uint32_t ticks_ = 0;
  std::vector<Step>& steps_;
  std::unordered_map<const Path*, Summary> absolute_;
  detail::PatternCache patterns_;
};

// A comma goes before each digit after the first that has a multiple of three digits left, so
// 1234567 becomes 1,234,567.
std::string group_thousands(std::size_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      out += ',';
    }
    out += digits[i];
  }
  return out;
}

} // namespace

void append_normalized_name(std::string& out, std::string_view name) {
  static const char hex[] = "0123456789abcdef";
  out += "['";
  for (char c : name) {
    switch (c) {
    case '\'':
      out += "\\'";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        out += "\\u00";
        out += hex[(c >> 4) & 0xF];
        out += hex[c & 0xF];
      } else {
        out += c;
      }
    }
  }
  out += "']";
}

// Collects step ids from the node up to the sentinel 0, then writes them root first: an array step
// as [index], an object step as the key at the recorded member position, as in $['a'][2].
std::string Matches::path(std::size_t i) const {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t id = nodes_[i].path; id != 0; id = steps_[id].parent) {
    chain.push_back(id);
  }
  std::string out = "$";
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Step& step = steps_[*it];
    if (step.container->is_array()) {
      char digits[24];
      auto end = std::to_chars(digits, digits + sizeof digits, step.index).ptr;
      out += '[';
      out.append(digits, end);
      out += ']';
    } else {
      append_normalized_name(out, step.container->as_object().at(step.index).key());
    }
  }
  return out;
}

// Runs the query from the root with tracking on. A cancel, the node limit or an allocation failure
// returns an error and drops what was selected so far.
std::expected<Matches, JsonPathError> evaluate(const Query& query, const JsonValue& root,
                                               EvaluateOptions options) {
  Matches matches;
  try {
    Evaluator evaluator(root, options, matches.steps_);
    evaluator.run(query.path(), {&root, 0}, true, matches.nodes_);
  } catch (const Cancelled&) {
    return std::unexpected(JsonPathError{"the query was cancelled", std::nullopt, true});
  } catch (const TooManyNodes&) {
    JsonPathError error;
    error.message = "the query selects more than " + group_thousands(options.max_nodes) +
                    " nodes; narrow it down";
    return std::unexpected(std::move(error));
  } catch (const std::bad_alloc&) {
    return std::unexpected(JsonPathError{"not enough memory to run the query", std::nullopt});
  }
  return matches;
}

} // namespace qn_jsonpath
