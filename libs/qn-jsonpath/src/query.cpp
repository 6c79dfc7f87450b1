/*
 * Parses a JSONPath query text into a `Path` tree, or reports the first error with a byte offset
 * into the text. `Parser` is a recursive-descent parser over a view of the text, holding a
 * position and a nesting depth. A failure is thrown as `Failure` and turned into a `JsonPathError`
 * by `parse`. Filter expressions descend through `parse_logical`, `parse_or`, `parse_and`,
 * `parse_basic` and `parse_primary`. Each returns an `Operand` whose `bare` flag lets the
 * surrounding context (a test, a comparison or a function argument) decide whether the operand is
 * allowed there. A literal pattern given to match or search is compiled while parsing, so an
 * oversized pattern fails the parse.
 */
#include "qn_jsonpath/query.hpp"

#include "ast.hpp"
#include "functions.hpp"
#include "qn_json/unicode.hpp"
#include "string_literal.hpp"

#include <new>
#include <string>
#include <utility>

namespace qn_jsonpath {

namespace {

using detail::CompareOp;
using detail::Expr;
using detail::ExprKind;
using detail::find_function;
using detail::Function;
using detail::function_info;
using detail::FunctionInfo;
using detail::Path;
using detail::read_string_literal;
using detail::Segment;
using detail::Selector;
using detail::SelectorKind;
using detail::Type;

// Thrown inside the parser only; `parse` turns it into a JsonPathError.
struct Failure {
  // The byte offset into the query text where the error is reported; `parse` hands it to
  // `error_at` together with `reason`.
  std::string reason;
  std::size_t offset;
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// Any byte of a non-ASCII character: the text is valid UTF-8, so these are whole characters
// outside the surrogate range, which member names allow.
bool is_name_first(char c) {
  return is_alpha(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool is_name_char(char c) {
  return is_name_first(c) || is_digit(c);
}

// A filter-expression operand before its context decides what it must be: an expression of
// its own (comparison, logical operator, parentheses) or a bare query, function call or
// literal.
struct Operand {
  // Null only before a parse function fills it; every returned `Operand` owns a built expression.
  std::unique_ptr<Expr> expr;
  // Where the operand began, so an error about its kind points at its start rather than at the
  // current position.
  std::size_t offset = 0;
  // True only for what `parse_primary` returns (a query, a literal or a call); a comparison, a
  // logical operator, '!' or parentheses give false.
  bool bare = false;
};

class Parser {
public:
  // The parser keeps a view of `text`, so the text must outlive it.
  explicit Parser(std::string_view text) : s_(text) {}

  std::unique_ptr<Path> parse_query() {
    // UTF-8 is checked before anything else, so `unexpected` can decode characters and
    // `is_name_first` can take any byte of 0x80 or more as part of a whole character.
    if (std::size_t bad = qn_json::find_invalid_utf8(s_); bad != std::string_view::npos) {
      fail("invalid UTF-8", bad);
    }
    if (!at('$')) {
      fail(pos_ < s_.size() && is_blank(s_[pos_]) ? "white space is not allowed before '$'"
                                                  : "expected '$'",
           pos_);
    }
    ++pos_;
    auto path = std::make_unique<Path>();
    parse_segments(*path);
    // `parse_segments` leaves trailing blanks unread. For "$.a " it stops at offset 3,
    // `skip_blank` then reaches the end, and the white-space error is reported at offset 3.
    if (pos_ < s_.size()) {
      std::size_t blank = pos_;
      skip_blank();
      if (pos_ == s_.size()) {
        fail("white space is not allowed at the end of the query", blank);
      }
      fail(unexpected(), pos_);
    }
    return path;
  }

private:
  // Keeps the recursion of the parser (and later of the evaluator) within MAX_NESTING.
  class Nest {
  public:
    // Counts the `parse_logical` and `parse_call` frames currently open; the destructor gives the
    // level back when the frame returns.
    Nest(Parser& p, std::size_t offset) : p_(p) {
      if (++p_.depth_ > MAX_NESTING) {
        p_.fail("query nested too deeply (at most " + std::to_string(MAX_NESTING) + " levels)",
                offset);
      }
    }
    ~Nest() { --p_.depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;

  private:
    Parser& p_;
  };

  // Marked noreturn so callers such as `parse_primary` may end on a call to it without a return.
  [[noreturn]] void fail(std::string reason, std::size_t offset) {
    throw Failure{std::move(reason), offset};
  }

  bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  bool at_digit() const { return pos_ < s_.size() && is_digit(s_[pos_]); }
  void skip_blank() {
    while (pos_ < s_.size() && is_blank(s_[pos_])) {
      ++pos_;
    }
  }
  void expect(char c) {
    if (!at(c)) {
      fail(std::string("expected '") + c + "'", pos_);
    }
    ++pos_;
  }

  // Describes the character at the current position for an error.
  std::string unexpected() const {
    if (pos_ >= s_.size()) {
      return "unexpected end of query";
    }
    std::size_t i = pos_;
    char32_t c = qn_json::decode_utf8(s_, i);
    // A control character is shown by its code. For a tab (0x09) the result is "U+0009"; 0x7F
    // gives "U+007F". Only two hex digits are written, which is enough for values below 0x80.
    if (c < 0x20 || c == 0x7F) {
      static const char digits[] = "0123456789ABCDEF";
      std::string out = "unexpected character U+00";
      out += digits[(c >> 4) & 0xF];
      out += digits[c & 0xF];
      return out;
    }
    // Otherwise the whole UTF-8 character is quoted. Callers strip the first 11 bytes ("unexpected
    // ") to write "…, not character 'x'"; they handle the end of the text before doing so.
    return "unexpected character '" + std::string(s_.substr(pos_, i - pos_)) + "'";
  }

  // ---- segments and selectors ----

  void parse_segments(Path& path) {
    for (;;) {
      // Saved so that blanks not followed by a segment stay unread. For example, in "@.a == 1" the
      // blank before "==" is left for the comparison.
      std::size_t before = pos_;
      skip_blank();
      Segment segment;
      if (at('[')) {
        parse_bracketed(segment);
      } else if (at('.')) {
        ++pos_;
        if (at('.')) {
          ++pos_;
          segment.descendant = true;
          if (at('[')) {
            parse_bracketed(segment);
          } else if (!parse_dot_selector(segment)) {
            fail("expected a member name, '*' or '[' after '..'", pos_);
          }
        } else if (!parse_dot_selector(segment)) {
          fail("expected a member name or '*' after '.'", pos_);
        }
      } else {
        pos_ = before;
        return;
      }
      // A path stays singular only while every segment is a single name or index. "$.a[0]" is
      // singular; "$..a", "$[*]" and "$['a','b']" are not.
      if (segment.descendant || segment.selectors.size() != 1 ||
          (segment.selectors[0].kind != SelectorKind::Name &&
           segment.selectors[0].kind != SelectorKind::Index)) {
        path.singular = false;
      }
      path.segments.push_back(std::move(segment));
    }
  }

  // "*" or a member-name shorthand after "." or "..".
  bool parse_dot_selector(Segment& segment) {
    Selector selector;
    if (at('*')) {
      ++pos_;
      selector.kind = SelectorKind::Wildcard;
    } else if (pos_ < s_.size() && is_name_first(s_[pos_])) {
      std::size_t begin = pos_;
      while (pos_ < s_.size() && is_name_char(s_[pos_])) {
        ++pos_;
      }
      selector.kind = SelectorKind::Name;
      selector.name = std::string(s_.substr(begin, pos_ - begin));
    } else {
      return false;
    }
    segment.selectors.push_back(std::move(selector));
    return true;
  }

  void parse_bracketed(Segment& segment) {
    // Callers have checked the '['. "[]" fails in `parse_selector` with "expected a selector".
    ++pos_; // '['
    skip_blank();
    for (;;) {
      segment.selectors.push_back(parse_selector());
      skip_blank();
      if (at(',')) {
        ++pos_;
        skip_blank();
        continue;
      }
      if (at(']')) {
        ++pos_;
        return;
      }
      fail(pos_ >= s_.size() ? "expected ']'" : "expected ',' or ']'", pos_);
    }
  }

  Selector parse_selector() {
    Selector selector;
    if (at('\'') || at('"')) {
      selector.kind = SelectorKind::Name;
      selector.name = parse_string();
    } else if (at('*')) {
      ++pos_;
      selector.kind = SelectorKind::Wildcard;
    } else if (at('?')) {
      // The offset of '?' is where a nesting error for this filter is reported.
      std::size_t question = pos_;
      ++pos_;
      skip_blank();
      selector.kind = SelectorKind::Filter;
      selector.filter = parse_logical(question);
    } else if (at(':') || at('-') || at_digit()) {
      parse_index_or_slice(selector);
    } else {
      fail(pos_ >= s_.size() ? "expected a selector"
                             : "expected a selector, not " + unexpected().substr(11),
           pos_);
    }
    return selector;
  }

  void parse_index_or_slice(Selector& selector) {
    std::optional<std::int64_t> start;
    // A slice may omit its start (":"); an index cannot. When ':' comes first, `start` stays empty
    // and the slice branch below is certain to be taken.
    if (!at(':')) {
      start = parse_int();
    }
    std::size_t after = pos_;
    skip_blank();
    // No ':' follows, so this is an index and `start` was parsed. The position goes back before
    // the blanks so the caller reads them.
    if (!at(':')) {
      pos_ = after;
      selector.kind = SelectorKind::Index;
      selector.index = *start;
      return;
    }
    // For example, "1:5:2" gives start 1, end 5 and step 2. "::-1" gives only a step, and "1:"
    // gives only a start; the missing parts stay empty.
    selector.kind = SelectorKind::Slice;
    selector.start = start;
    ++pos_;
    skip_blank();
    if (at('-') || at_digit()) {
      selector.end = parse_int();
      skip_blank();
    }
    if (at(':')) {
      ++pos_;
      skip_blank();
      if (at('-') || at_digit()) {
        selector.step = parse_int();
      }
    }
  }

  std::int64_t parse_int() {
    std::size_t begin = pos_;
    bool negative = at('-');
    if (negative) {
      ++pos_;
    }
    if (!at_digit()) {
      fail("expected a digit", pos_);
    }
    // Only a lone "0" is allowed to start with zero. "-0" and "01" both fail at the integer's
    // start.
    if (at('0')) {
      ++pos_;
      if (negative) {
        fail("-0 is not a valid integer here", begin);
      }
      if (at_digit()) {
        fail("leading zeros are not allowed", begin);
      }
      return 0;
    }
    std::int64_t value = 0;
    while (at_digit()) {
      value = value * 10 + (s_[pos_] - '0');
      // The bound is checked after each digit, so an integer that is too long fails as soon as it
      // passes the limit, reported at its start.
      if (value > MAX_QUERY_INTEGER) {
        fail("integer out of range (-9007199254740991 to 9007199254740991)", begin);
      }
      ++pos_;
    }
    return negative ? -value : value;
  }

  // A string literal in single or double quotes, decoded.
  std::string parse_string() {
    auto text = read_string_literal(s_, pos_);
    if (!text) {
      // The error keeps the reason and offset that the string reader gives.
      fail(std::move(text.error().reason), text.error().offset);
    }
    return std::move(*text);
  }

  // ---- filter expressions ----

  // A logical expression where one is required (a filter selector, parentheses).
  std::unique_ptr<Expr> parse_logical(std::size_t offset) {
    // Each filter and each parenthesised expression adds one nesting level.
    Nest nest(*this, offset);
    Operand operand = parse_or();
    // An operand standing alone as the whole expression must be a test; "?1" fails here.
    if (operand.bare) {
      check_test(*operand.expr, operand.offset);
    }
    return std::move(operand.expr);
  }

  Operand parse_or() {
    Operand first = parse_and();
    std::size_t after = pos_;
    skip_blank();
    // Without "||" the position goes back before the blanks, so the caller sees them.
    if (!(at('|') && pos_ + 1 < s_.size() && s_[pos_ + 1] == '|')) {
      pos_ = after;
      return first;
    }
    auto expr = std::make_unique<Expr>();
    expr->kind = ExprKind::Or;
    // The whole "||" chain reports errors at its first operand's offset.
    std::size_t offset = first.offset;
    add_logical_operand(*expr, std::move(first));
    // Operands gather under one `Or` node: "@.a || @.b || @.c" gives one node with three operands,
    // not nested pairs. `after` is reset after each operand so trailing blanks stay unread.
    while (at('|') && pos_ + 1 < s_.size() && s_[pos_ + 1] == '|') {
      pos_ += 2;
      skip_blank();
      add_logical_operand(*expr, parse_and());
      after = pos_;
      skip_blank();
    }
    pos_ = after;
    return {std::move(expr), offset, false};
  }

  Operand parse_and() {
    Operand first = parse_basic();
    std::size_t after = pos_;
    skip_blank();
    if (!(at('&') && pos_ + 1 < s_.size() && s_[pos_ + 1] == '&')) {
      pos_ = after;
      return first;
    }
    auto expr = std::make_unique<Expr>();
    expr->kind = ExprKind::And;
    // Built the same way as `parse_or`, so "&&" binds tighter: each `parse_and` result is one
    // operand of an `Or`.
    std::size_t offset = first.offset;
    add_logical_operand(*expr, std::move(first));
    while (at('&') && pos_ + 1 < s_.size() && s_[pos_ + 1] == '&') {
      pos_ += 2;
      skip_blank();
      add_logical_operand(*expr, parse_basic());
      after = pos_;
      skip_blank();
    }
    pos_ = after;
    return {std::move(expr), offset, false};
  }

  void add_logical_operand(Expr& parent, Operand operand) {
    if (operand.bare) {
      check_test(*operand.expr, operand.offset);
    }
    parent.operands.push_back(std::move(operand.expr));
  }

  Operand parse_basic() {
    std::size_t begin = pos_;
    // '!' applies either to a parenthesised expression or to one primary that must be a test.
    // "!@.a == 1" is rejected rather than read as "(!@.a) == 1".
    if (at('!')) {
      ++pos_;
      skip_blank();
      auto expr = std::make_unique<Expr>();
      expr->kind = ExprKind::Not;
      if (at('(')) {
        expr->operands.push_back(parse_paren());
      } else {
        Operand inner = parse_primary();
        check_test(*inner.expr, inner.offset);
        std::size_t after = pos_;
        skip_blank();
        if (comparison_ahead()) {
          fail("'!' cannot apply to a comparison without parentheses", begin);
        }
        pos_ = after;
        expr->operands.push_back(std::move(inner.expr));
      }
      return {std::move(expr), begin, false};
    }
    if (at('(')) {
      return {parse_paren(), begin, false};
    }
    Operand left = parse_primary();
    std::size_t after = pos_;
    skip_blank();
    // Each side of a comparison is a single primary. In "1 < 2 < 3", the second '<' is left
    // unread, and the enclosing bracket or parenthesis then fails on it.
    std::optional<CompareOp> op = comparison_op();
    if (!op) {
      pos_ = after;
      return left;
    }
    check_comparable(*left.expr, left.offset);
    skip_blank();
    Operand right = parse_primary();
    check_comparable(*right.expr, right.offset);
    auto expr = std::make_unique<Expr>();
    expr->kind = ExprKind::Compare;
    expr->op = *op;
    expr->operands.push_back(std::move(left.expr));
    expr->operands.push_back(std::move(right.expr));
    return {std::move(expr), begin, false};
  }

  std::unique_ptr<Expr> parse_paren() {
    std::size_t open = pos_;
    ++pos_; // '('
    skip_blank();
    auto expr = parse_logical(open);
    skip_blank();
    expect(')');
    return expr;
  }

  bool comparison_ahead() const {
    if (pos_ >= s_.size()) {
      return false;
    }
    char c = s_[pos_];
    char next = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
    // '<' and '>' are operators on their own, while '=' and '!' count only when a '=' follows. So
    // "!=" is a comparison, but "!@" is not.
    return c == '<' || c == '>' || ((c == '=' || c == '!') && next == '=');
  }

  std::optional<CompareOp> comparison_op() {
    if (!comparison_ahead()) {
      // A lone '=' would otherwise end the operand silently, so it gets its own error.
      if (at('=')) {
        fail("expected '==' (a single '=' is not an operator)", pos_);
      }
      return std::nullopt;
    }
    char c = s_[pos_];
    bool equals = pos_ + 1 < s_.size() && s_[pos_ + 1] == '=';
    // For example, "<=" consumes two bytes and gives `Le`, while "<" consumes one and gives `Lt`.
    pos_ += equals ? 2 : 1;
    switch (c) {
    case '=':
      return CompareOp::Eq;
    case '!':
      return CompareOp::Ne;
    case '<':
      return equals ? CompareOp::Le : CompareOp::Lt;
    // Only '>' reaches this branch, because `comparison_ahead` admitted just the four leading
    // characters.
    default:
      return equals ? CompareOp::Ge : CompareOp::Gt;
    }
  }

  // A query, a function call or a literal.
  Operand parse_primary() {
    std::size_t begin = pos_;
    if (at('@') || at('$')) {
      auto expr = std::make_unique<Expr>();
      expr->kind = ExprKind::Query;
      expr->query = std::make_unique<Path>();
      // '$' starts an absolute query and '@' a query relative to the current node; the segments
      // then follow.
      expr->query->absolute = at('$');
      ++pos_;
      parse_segments(*expr->query);
      return {std::move(expr), begin, true};
    }
    if (at('\'') || at('"')) {
      auto expr = std::make_unique<Expr>();
      expr->literal = qn_json::JsonValue::string(parse_string());
      return {std::move(expr), begin, true};
    }
    if (at('-') || at_digit()) {
      auto expr = std::make_unique<Expr>();
      expr->literal = qn_json::JsonValue::number(parse_number());
      return {std::move(expr), begin, true};
    }
    // A lower-case word is either a function name, which must be followed directly by '(', or
    // true, false or null. "length (@)" therefore fails as an unknown name.
    if (pos_ < s_.size() && s_[pos_] >= 'a' && s_[pos_] <= 'z') {
      while (pos_ < s_.size() &&
             ((s_[pos_] >= 'a' && s_[pos_] <= 'z') || is_digit(s_[pos_]) || s_[pos_] == '_')) {
        ++pos_;
      }
      std::string_view word = s_.substr(begin, pos_ - begin);
      if (at('(')) {
        return {parse_call(word, begin), begin, true};
      }
      auto expr = std::make_unique<Expr>();
      if (word == "true" || word == "false") {
        expr->literal = qn_json::JsonValue::boolean(word == "true");
      } else if (word == "null") {
        expr->literal = qn_json::JsonValue::null();
      } else {
        fail("unknown name '" + std::string(word) +
                 "' (expected a query, a literal or a function call)",
             begin);
      }
      return {std::move(expr), begin, true};
    }
    if (pos_ >= s_.size()) {
      fail("unexpected end of query", pos_);
    }
    fail("expected a query, a literal or a function call, not " + unexpected().substr(11), pos_);
  }

  // The text of a number literal: (int / "-0") [frac] [exp].
  std::string_view parse_number() {
    std::size_t begin = pos_;
    if (at('-')) {
      ++pos_;
    }
    if (!at_digit()) {
      fail("expected a digit", pos_);
    }
    if (at('0')) {
      ++pos_;
      if (at_digit()) {
        fail("leading zeros are not allowed", begin);
      }
    } else {
      while (at_digit()) {
        ++pos_;
      }
    }
    if (at('.')) {
      ++pos_;
      if (!at_digit()) {
        fail("expected a digit after '.'", pos_);
      }
      while (at_digit()) {
        ++pos_;
      }
    }
    if (at('e') || at('E')) {
      ++pos_;
      if (at('+') || at('-')) {
        ++pos_;
      }
      if (!at_digit()) {
        fail("expected a digit in the exponent", pos_);
      }
      while (at_digit()) {
        ++pos_;
      }
    }
    return s_.substr(begin, pos_ - begin);
  }

  std::unique_ptr<Expr> parse_call(std::string_view name, std::size_t begin) {
    // The name is looked up before the nesting level is taken, so an unknown function is reported
    // at the start of its name.
    const FunctionInfo* fn = find_function(name);
    if (fn == nullptr) {
      fail("unknown function '" + std::string(name) + "'", begin);
    }
    Nest nest(*this, begin);
    ++pos_; // '('
    skip_blank();
    auto expr = std::make_unique<Expr>();
    expr->kind = ExprKind::Call;
    expr->function = fn->function;
    std::vector<Operand> arguments;
    if (!at(')')) {
      for (;;) {
        // Each argument is parsed at the `parse_or` level, so a logical argument may be a compound
        // expression. What each parameter allows is checked only after the arity is.
        arguments.push_back(parse_or());
        skip_blank();
        if (at(',')) {
          ++pos_;
          skip_blank();
          continue;
        }
        if (at(')')) {
          break;
        }
        fail("expected ',' or ')'", pos_);
      }
    }
    // Consumes the ')' that ended the loop, or the one seen right after '('.
    ++pos_; // ')'
    // For example, a one-parameter function called with two arguments fails with "takes 1
    // argument", pointing at the function name.
    if (arguments.size() != fn->arity) {
      fail("function '" + std::string(name) + "' takes " + std::to_string(fn->arity) +
               (fn->arity == 1 ? " argument" : " arguments"),
           begin);
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      check_argument(*fn, i, arguments[i]);
      expr->operands.push_back(std::move(arguments[i].expr));
    }
    if ((fn->function == Function::Match || fn->function == Function::Search) &&
        expr->operands[1]->kind == ExprKind::Literal) {
      // The call is marked whenever the pattern is a literal. The compiled regex is stored only
      // for a string literal, and an oversized pattern fails at the pattern's own offset.
      expr->literal_pattern = true;
      if (expr->operands[1]->literal.is_string()) {
        auto compiled = detail::compile_iregexp(expr->operands[1]->literal.as_string());
        if (compiled.too_large) {
          fail(std::move(*compiled.too_large), arguments[1].offset);
        }
        expr->regex = std::move(compiled.pattern);
      }
    }
    return expr;
  }

  void check_argument(const FunctionInfo& fn, std::size_t index, const Operand& argument) {
    std::string which =
        "argument " + std::to_string(index + 1) + " of '" + std::string(fn.name) + "'";
    const Expr& e = *argument.expr;
    // A Value parameter takes a bare singular query, a literal or a value-giving call. A Nodes
    // parameter takes only a bare query. A Logical parameter takes any expression, but a bare one
    // must be a test.
    switch (fn.parameters[index]) {
    case Type::Value:
      if (!argument.bare) {
        fail(which + " must be a value, not a logical expression", argument.offset);
      }
      if (e.kind == ExprKind::Query && !e.query->singular) {
        fail(which + " must be a singular query (names and indexes only)", argument.offset);
      }
      if (e.kind == ExprKind::Call && function_info(e.function).result != Type::Value) {
        fail(which + " must be a value, but '" + std::string(function_info(e.function).name) +
                 "' gives a logical result",
             argument.offset);
      }
      break;
    case Type::Nodes:
      if (!argument.bare || e.kind != ExprKind::Query) {
        fail(which + " must be a query", argument.offset);
      }
      break;
    case Type::Logical:
      if (argument.bare) {
        check_test(e, argument.offset);
      }
      break;
    }
  }

  // A bare operand standing as a test: an existence test or a logical function.
  void check_test(const Expr& e, std::size_t offset) {
    // "?true" fails here, as does "?length(@)", since a value-giving call must be compared.
    if (e.kind == ExprKind::Literal) {
      fail("a literal cannot stand alone in a filter (compare it with something)", offset);
    }
    if (e.kind == ExprKind::Call && function_info(e.function).result == Type::Value) {
      fail("the result of '" + std::string(function_info(e.function).name) + "' must be compared",
           offset);
    }
  }

  void check_comparable(const Expr& e, std::size_t offset) {
    // "$.a[*] == 1" fails here because a wildcard makes the query non-singular.
    if (e.kind == ExprKind::Query && !e.query->singular) {
      fail("only a singular query (names and indexes only) can be compared", offset);
    }
    if (e.kind == ExprKind::Call && function_info(e.function).result != Type::Value) {
      fail("the logical result of '" + std::string(function_info(e.function).name) +
               "' cannot be compared",
           offset);
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  // Open nesting levels, counted by `Nest`.
  std::size_t depth_ = 0;
};

} // namespace

bool Query::is_singular() const noexcept {
  return path_->singular;
}

std::expected<Query, JsonPathError> parse(std::string_view text) {
  try {
    Parser parser(text);
    std::shared_ptr<const Path> path = parser.parse_query();
    // The parsed tree is held by a shared pointer to const, so the `Query` can be shared and never
    // changes once parsed.
    return Query(std::move(path));
  } catch (const Failure& failure) {
    // `error_at` turns the byte offset into the reported error.
    return std::unexpected(error_at(text, failure.offset, failure.reason));
  } catch (const std::bad_alloc&) {
    // Running out of memory has no position in the text, so this error carries no offset.
    return std::unexpected(JsonPathError{"not enough memory to parse the query", std::nullopt});
  }
}

} // namespace qn_jsonpath
