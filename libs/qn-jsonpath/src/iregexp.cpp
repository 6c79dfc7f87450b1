#include "qn_jsonpath/iregexp.hpp"

#include "ast.hpp"
#include "pattern_program.hpp"
#include "qn_json/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <re2/re2.h>
#include <string>
#include <vector>

namespace qn_jsonpath {

namespace {

// RE2 knows no unassigned category (Cn), and its C leaves unassigned characters out, so both
// are written as the complement of every category RE2 does know.
constexpr std::string_view ASSIGNED_BUT_C = "\\pL\\pM\\pN\\pP\\pS\\pZ";
constexpr std::string_view ASSIGNED = "\\pL\\pM\\pN\\pP\\pS\\pZ\\pC";

using detail::RegexTree;
using Kind = RegexTree::Kind;

// Groups and alternatives cost nothing in the expansion bound, so the structure kept for the
// stepping matcher has a bound of its own.
constexpr std::size_t MAX_TREE_NODES = 20'000;

const std::string STEPS_TOO_LARGE_REASON =
    "regular expression too large: too many groups and alternatives for a repetition without "
    "an upper bound";

struct Failure {
  std::string reason;
  std::size_t offset;
};

// A category escape stands for hundreds of UTF-8 byte ranges in the compiled program, so it
// weighs more than a plain character in the expansion bound.
constexpr std::uint64_t CATEGORY_WEIGHT = 10;

const std::string TOO_LARGE_REASON =
    "regular expression too large: its repetitions expand it past " +
    std::to_string(MAX_REGEX_EXPANSION) + " characters";

struct Translation {
  std::string pattern;
  // Where the pattern first passed MAX_REGEX_EXPANSION, when it did.
  std::optional<std::size_t> too_large_at;
  // The most bytes of text a match can span; none when a repetition is unbounded.
  std::optional<std::uint64_t> max_match_bytes;
  // The pattern's structure for the stepping matcher; none when the pattern is too large.
  std::optional<detail::RegexTree> tree;
};

// Bytes of text one atom can match: a literal character its own UTF-8 length, anything that
// stands for several characters (".", a class, a category) the longest UTF-8 sequence.
constexpr std::uint64_t ANY_CHARACTER_BYTES = 4;

void append_literal(std::string& out, char32_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    out += static_cast<char>(c);
    return;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(c));
  out += buf;
}

// A category escape \p{..} or \P{..} translated for RE2. `inside` is the form that can go
// between brackets; when `outside_only` is set the escape has no such form (it needs a
// complement) and `outside` holds a whole bracket expression instead.
struct Category {
  std::string inside;
  std::string outside;
  bool complement_only = false;
};

class Translator {
public:
  explicit Translator(std::string_view p) : p_(p) {}

  Translation run() {
    if (std::size_t bad = qn_json::find_invalid_utf8(p_); bad != std::string_view::npos) {
      fail("invalid UTF-8", bad);
    }
    std::size_t depth = 0;
    // Whether the last thing written is an atom that a quantifier may follow.
    bool quantifiable = false;
    while (pos_ < p_.size()) {
      char c = p_[pos_];
      switch (c) {
      case '(':
        ++pos_;
        ++depth;
        open_group_node();
        out_ += "(?:";
        open_groups_.push_back(0);
        spans_.push_back({});
        quantifiable = false;
        break;
      case ')':
        if (depth == 0) {
          fail("unbalanced ')'", pos_);
        }
        ++pos_;
        --depth;
        group_nodes_.pop_back();
        out_ += ')';
        group_closed();
        quantifiable = true;
        break;
      case '|':
        ++pos_;
        out_ += '|';
        alternative_node();
        spans_.back().longest = std::max(spans_.back().longest, spans_.back().current);
        spans_.back().current = 0;
        quantifiable = false;
        break;
      case '^':
      case '$':
        // Anchors at the start and the end of the whole text, as the RFC 9485 mappings to
        // PCRE and ECMAScript treat them; nothing may repeat them.
        grow(1, pos_);
        ++pos_;
        out_ += c == '^' ? "\\A" : "\\z";
        leaf_node({.kind = c == '^' ? Kind::Begin : Kind::End});
        quantifiable = false;
        break;
      case '*':
      case '+':
      case '?':
      case '{':
        if (!quantifiable) {
          fail("quantifier without anything to repeat", pos_);
        }
        quantifier();
        quantifiable = false;
        break;
      case '.':
        atom_written(1, pos_, ANY_CHARACTER_BYTES);
        ++pos_;
        atom_node_of([&] { out_ += "[^\\n\\r]"; });
        quantifiable = true;
        break;
      case '[': {
        std::size_t open = pos_;
        const std::size_t written = out_.size();
        atom_written(char_class() ? CATEGORY_WEIGHT : 1, open, ANY_CHARACTER_BYTES);
        atom_node(written);
        quantifiable = true;
        break;
      }
      case '\\': {
        std::size_t escape = pos_;
        const std::size_t written = out_.size();
        const bool category = escape_outside();
        atom_written(category ? CATEGORY_WEIGHT : 1, escape, category ? ANY_CHARACTER_BYTES : 1);
        atom_node(written);
        quantifiable = true;
        break;
      }
      case ']':
      case '}':
        fail(std::string("unescaped '") + c + "'", pos_);
      default: {
        const std::size_t start = pos_;
        char32_t ch = qn_json::decode_utf8(p_, pos_);
        atom_written(1, start, pos_ - start);
        const std::size_t written = out_.size();
        append_literal(out_, ch);
        atom_node(written);
        quantifiable = true;
      }
      }
    }
    if (depth != 0) {
      fail("missing ')'", pos_);
    }
    std::optional<std::uint64_t> max_match_bytes;
    if (!unbounded_) {
      max_match_bytes = std::max(spans_.back().longest, spans_.back().current);
    }
    if (too_large_at_) {
      tree_.reset();
    }
    return {std::move(out_), too_large_at_, max_match_bytes, std::move(tree_)};
  }

private:
  [[noreturn]] void fail(std::string reason, std::size_t offset) {
    throw Failure{std::move(reason), offset};
  }

  bool at(char c) const { return pos_ < p_.size() && p_[pos_] == c; }

  // ---- the structure for the stepping matcher ----
  // Kept only while the pattern stays within the bounds; a pattern past them is refused and
  // its structure would only cost memory.
  bool building() {
    if (tree_ && (too_large_at_ || tree_->nodes.size() > MAX_TREE_NODES)) {
      tree_.reset();
    }
    return tree_.has_value();
  }
  std::uint32_t current_concat() const { return tree_->nodes[group_nodes_.back()].last; }
  void leaf_node(RegexTree::Node node) {
    if (building()) {
      tree_->append(current_concat(), tree_->add(node));
    }
  }
  template <class Write> void atom_node_of(Write&& write) {
    const std::size_t written = out_.size();
    write();
    atom_node(written);
  }
  // The atom just written to the output from `written` on.
  void atom_node(std::size_t written) {
    if (building()) {
      leaf_node({.kind = Kind::Atom,
                 .atom = tree_->atom(std::string_view(out_).substr(written))});
    }
  }
  void open_group_node() {
    if (building()) {
      const std::uint32_t group = tree_->add({.kind = Kind::Alt});
      tree_->append(current_concat(), group);
      tree_->append(group, tree_->add({.kind = Kind::Concat}));
      group_nodes_.push_back(group);
    } else {
      group_nodes_.push_back(RegexTree::NONE);
    }
  }
  void alternative_node() {
    if (building()) {
      tree_->append(group_nodes_.back(), tree_->add({.kind = Kind::Concat}));
    }
  }
  void repeat_node(std::uint32_t min, std::uint32_t max) {
    if (building()) {
      tree_->repeat_last(current_concat(), min, max);
    }
  }
  bool at_digit() const { return pos_ < p_.size() && p_[pos_] >= '0' && p_[pos_] <= '9'; }

  // The size of the pattern with its counted repetitions written out, which bounds the size
  // of the compiled program and of the sets of positions the matcher tracks: the total, the
  // part of it inside each group still open, and the size of what a quantifier would repeat.
  void grow(std::uint64_t size, std::size_t at) {
    if (too_large_at_) {
      return;
    }
    expansion_ += size;
    if (!open_groups_.empty()) {
      open_groups_.back() += size;
    }
    if (expansion_ > MAX_REGEX_EXPANSION) {
      too_large_at_ = at;
    }
  }

  void atom_written(std::uint64_t size, std::size_t at, std::uint64_t bytes) {
    grow(size, at);
    last_atom_ = size;
    spans_.back().current = saturating_add(spans_.back().current, bytes);
    last_span_ = bytes;
  }

  void group_closed() {
    std::uint64_t size = open_groups_.back();
    open_groups_.pop_back();
    if (!open_groups_.empty()) {
      open_groups_.back() += size;
    }
    last_atom_ = size;
    const Span group = spans_.back();
    spans_.pop_back();
    last_span_ = std::max(group.longest, group.current);
    spans_.back().current = saturating_add(spans_.back().current, last_span_);
  }

  // The last atom may occur up to `times` times instead of once; none: without end.
  void spanned(std::optional<unsigned long> times) {
    if (!times) {
      unbounded_ = true;
      return;
    }
    Span& span = spans_.back();
    span.current = saturating_add(span.current - last_span_, saturating_mul(last_span_, *times));
  }

  // Lengths far past anything RE2 would compile stay at this ceiling instead of wrapping.
  static constexpr std::uint64_t SPAN_CEILING = std::uint64_t{1} << 48;
  static std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return std::min(a + b, SPAN_CEILING);
  }
  static std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > SPAN_CEILING / b ? SPAN_CEILING : std::min(a * b, SPAN_CEILING);
  }

  // Within the bound the sizes stay at most MAX_REGEX_EXPANSION and counts at most a
  // million, so the product cannot overflow.
  void repeated(unsigned long times, std::size_t at) {
    if (times > 1 && !too_large_at_) {
      grow(last_atom_ * (times - 1), at);
    }
  }

  void quantifier() {
    char c = p_[pos_++];
    if (c != '{') {
      out_ += c;
      spanned(c == '?' ? std::optional<unsigned long>(1) : std::nullopt);
      repeat_node(c == '+' ? 1 : 0, c == '?' ? 1 : RegexTree::UNBOUNDED);
      return;
    }
    std::size_t open = pos_ - 1;
    unsigned long min = count(open);
    unsigned long times = min;
    bool open_ended = false;
    out_ += '{' + std::to_string(min);
    if (at(',')) {
      ++pos_;
      out_ += ',';
      if (at_digit()) {
        unsigned long max = count(open);
        if (max < min) {
          fail("repetition range with its maximum below its minimum", open);
        }
        out_ += std::to_string(max);
        times = max;
      } else {
        open_ended = true;
      }
    }
    if (!at('}')) {
      fail("expected '}'", pos_);
    }
    ++pos_;
    out_ += '}';
    repeated(times, open);
    spanned(open_ended ? std::nullopt : std::optional<unsigned long>(times));
    repeat_node(static_cast<std::uint32_t>(min),
                open_ended ? RegexTree::UNBOUNDED : static_cast<std::uint32_t>(times));
  }

  // Decimal digits of a repetition count; very large counts are kept large (the expansion
  // bound refuses them).
  unsigned long count(std::size_t open) {
    if (!at_digit()) {
      fail("expected a repetition count", pos_);
    }
    unsigned long value = 0;
    while (at_digit()) {
      value = value * 10 + static_cast<unsigned long>(p_[pos_] - '0');
      if (value > 1'000'000) {
        value = 1'000'000;
      }
      ++pos_;
    }
    (void)open;
    return value;
  }

  // A single-character escape: \n \r \t or one of the metacharacters.
  bool single_char_escape(char e, char32_t& out) {
    switch (e) {
    case 'n':
      out = '\n';
      return true;
    case 'r':
      out = '\r';
      return true;
    case 't':
      out = '\t';
      return true;
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '.':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '{':
    case '|':
    case '}':
      out = static_cast<unsigned char>(e);
      return true;
    default:
      return false;
    }
  }

  // After "\p" or "\P": "{" category "}".
  Category category(bool negated, std::size_t escape) {
    if (!at('{')) {
      fail("expected '{' after \\p", pos_);
    }
    ++pos_;
    std::size_t begin = pos_;
    while (pos_ < p_.size() && p_[pos_] != '}') {
      ++pos_;
    }
    if (pos_ >= p_.size()) {
      fail("expected '}'", pos_);
    }
    std::string_view name = p_.substr(begin, pos_ - begin);
    ++pos_;
    static constexpr std::string_view KNOWN[] = {
        "L",  "Ll", "Lm", "Lo", "Lt", "Lu", "M",  "Mc", "Me", "Mn", "N",  "Nd",
        "Nl", "No", "P",  "Pc", "Pd", "Pe", "Pf", "Pi", "Po", "Ps", "Z",  "Zl",
        "Zp", "Zs", "S",  "Sc", "Sk", "Sm", "So", "C",  "Cc", "Cf", "Cn", "Co"};
    bool known = false;
    for (auto k : KNOWN) {
      known = known || k == name;
    }
    if (!known) {
      fail("unknown character category '" + std::string(name) + "'", escape);
    }
    Category result;
    if (name == "C" || name == "Cn") {
      std::string_view others = name == "C" ? ASSIGNED_BUT_C : ASSIGNED;
      if (negated) {
        result.inside = std::string(others);
        result.outside = "[" + result.inside + "]";
      } else {
        result.complement_only = true;
        result.outside = "[^" + std::string(others) + "]";
      }
      return result;
    }
    result.inside = std::string(negated ? "\\P{" : "\\p{") + std::string(name) + "}";
    result.outside = result.inside;
    return result;
  }

  // Returns whether the escape is a category.
  bool escape_outside() {
    std::size_t escape = pos_;
    ++pos_;
    if (pos_ >= p_.size()) {
      fail("pattern ends with '\\'", escape);
    }
    char e = p_[pos_++];
    if (e == 'p' || e == 'P') {
      out_ += category(e == 'P', escape).outside;
      return true;
    }
    char32_t c;
    if (!single_char_escape(e, c)) {
      fail(std::string("invalid escape '\\") + e + "'", escape);
    }
    append_literal(out_, c);
    return false;
  }

  // One character of a class range: a plain character or a single-character escape.
  // Returns false (consuming nothing) at a category escape.
  bool class_char(char32_t& c) {
    if (pos_ >= p_.size()) {
      fail("missing ']'", pos_);
    }
    if (at('\\')) {
      if (pos_ + 1 < p_.size() && (p_[pos_ + 1] == 'p' || p_[pos_ + 1] == 'P')) {
        return false;
      }
      std::size_t escape = pos_;
      pos_ += 1;
      if (pos_ >= p_.size()) {
        fail("pattern ends with '\\'", escape);
      }
      char e = p_[pos_++];
      if (!single_char_escape(e, c)) {
        fail(std::string("invalid escape '\\") + e + "'", escape);
      }
      return true;
    }
    if (at('[') || at(']') || at('-')) {
      fail(std::string("unescaped '") + p_[pos_] + "' in a character class", pos_);
    }
    c = qn_json::decode_utf8(p_, pos_);
    return true;
  }

  // Returns whether the class holds a category.
  bool char_class() {
    std::size_t open = pos_;
    ++pos_; // '['
    bool negated = at('^');
    if (negated) {
      ++pos_;
    }
    std::string items;
    std::string complements; // bracket expressions to add as alternatives
    bool first = true;
    bool has_category = false;
    for (;;) {
      if (pos_ >= p_.size()) {
        fail("missing ']'", open);
      }
      if (at(']')) {
        if (first) {
          fail("empty character class", open);
        }
        ++pos_;
        break;
      }
      if (at('-')) {
        // A literal '-' only as the first or the last item.
        bool last = pos_ + 1 < p_.size() && p_[pos_ + 1] == ']';
        if (!first && !last) {
          fail("unescaped '-' in a character class", pos_);
        }
        ++pos_;
        append_literal(items, '-');
        first = false;
        continue;
      }
      std::size_t item = pos_;
      char32_t low;
      if (!class_char(low)) {
        pos_ += 2; // "\p" or "\P"
        Category cat = category(p_[pos_ - 1] == 'P', item);
        has_category = true;
        if (cat.complement_only) {
          if (negated) {
            fail("this category cannot appear in a negated class", item);
          }
          complements += '|' + cat.outside;
        } else {
          items += cat.inside;
        }
        first = false;
        continue;
      }
      append_literal(items, low);
      if (at('-') && !(pos_ + 1 < p_.size() && p_[pos_ + 1] == ']')) {
        ++pos_;
        char32_t high;
        std::size_t high_at = pos_;
        if (!class_char(high)) {
          fail("a category cannot end a range", high_at);
        }
        if (high < low) {
          fail("character range out of order", item);
        }
        items += '-';
        append_literal(items, high);
      }
      first = false;
    }
    std::string set;
    if (!items.empty()) {
      set = std::string(negated ? "[^" : "[") + items + "]";
    }
    if (complements.empty()) {
      out_ += set;
    } else if (set.empty()) {
      out_ += "(?:" + complements.substr(1) + ")";
    } else {
      out_ += "(?:" + set + complements + ")";
    }
    return has_category;
  }

  std::string_view p_;
  std::size_t pos_ = 0;
  std::string out_;
  std::uint64_t expansion_ = 0;
  std::vector<std::uint64_t> open_groups_;
  std::uint64_t last_atom_ = 0;
  std::optional<std::size_t> too_large_at_;
  // The most bytes a match spans: per open group (the whole pattern first), the longest
  // alternative finished and the current one.
  struct Span {
    std::uint64_t longest = 0;
    std::uint64_t current = 0;
  };
  std::vector<Span> spans_{Span{}};
  std::uint64_t last_span_ = 0;
  bool unbounded_ = false;
  std::optional<RegexTree> tree_ = root_tree();
  // The alternation node of each open group, the whole pattern's (node 0) first.
  std::vector<std::uint32_t> group_nodes_{0};

  static RegexTree root_tree() {
    RegexTree tree;
    tree.add({.kind = Kind::Alt});
    tree.append(0, tree.add({.kind = Kind::Concat}));
    return tree;
  }
};

// The compiled form of a translated pattern, or why it is refused as too large: the one rule
// that both the query parser and `iregexp_to_re2` follow.
detail::CompiledPattern compile_translation(const Translation& translation) {
  detail::CompiledPattern compiled;
  if (translation.too_large_at) {
    compiled.too_large = TOO_LARGE_REASON;
    return compiled;
  }
  RE2::Options options;
  options.set_log_errors(false);
  options.set_never_capture(true);
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_max_mem(MAX_REGEX_MEMORY);
  auto re = std::make_shared<const re2::RE2>(translation.pattern, options);
  if (re->ok() && re->ProgramSize() <= MAX_REGEX_PROGRAM) {
    compiled.pattern.re = std::move(re);
    compiled.pattern.max_match_bytes = translation.max_match_bytes;
    // A match without a bound in length can only be stopped midway in the stepping matcher,
    // so a pattern that it cannot take is refused rather than left to run unstoppably.
    if (!translation.max_match_bytes) {
      if (translation.tree) {
        compiled.pattern.steps = detail::StepProgram::build(*translation.tree);
      }
      if (compiled.pattern.steps == nullptr) {
        compiled.pattern = {};
        compiled.too_large = STEPS_TOO_LARGE_REASON;
      }
    }
  } else if (re->ok() || re->error_code() == RE2::ErrorPatternTooLarge) {
    compiled.too_large = "regular expression too large for the matcher's memory budget";
  }
  return compiled;
}

} // namespace

std::expected<std::string, JsonPathError> iregexp_to_re2(std::string_view pattern) {
  Translation translation;
  try {
    translation = Translator(pattern).run();
  } catch (const Failure& failure) {
    return std::unexpected(
        error_at(pattern, failure.offset, "invalid regular expression: " + failure.reason));
  }
  if (translation.too_large_at) {
    return std::unexpected(error_at(pattern, *translation.too_large_at, TOO_LARGE_REASON));
  }
  // Refused as the query parser refuses it: the whole pattern is at fault.
  if (auto compiled = compile_translation(translation); compiled.too_large) {
    return std::unexpected(error_at(pattern, 0, *compiled.too_large));
  }
  return std::move(translation.pattern);
}

namespace detail {

CompiledPattern compile_iregexp(std::string_view pattern) {
  Translation translation;
  try {
    translation = Translator(pattern).run();
  } catch (const Failure&) {
    return {};
  }
  return compile_translation(translation);
}

} // namespace detail

} // namespace qn_jsonpath
