/*
 * Reads and writes JSON for the converters. parse_input rejects blank or too deeply nested text
 * before handing it to the reader. The writers share one templated body per job, while a sink
 * chooses between an OutputBuffer and a std::string. value_to walks a JsonValue with an explicit
 * stack instead of recursion. Numbers are written from their source text: number_text keeps a
 * plain decimal text when that is exact and otherwise goes through read_number and format_number,
 * which produce the ECMAScript number form.
 */
#include "qn_convert/json.hpp"

#include "qn_convert/text.hpp"
#include "qn_json/reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace qn_convert::json {

namespace {

// The writers share one body for both kinds of buffer.
struct BufferSink {
  // Sinks are passed by value; each holds only a reference, so every copy writes to the same
  // buffer.
  OutputBuffer& out;
  void append(std::string_view s) { out.append(s); }
  void push(char c) { out.push_back(c); }
  void repeat(std::size_t n, char c) { out.append_repeat(n, c); }
};
struct StringSink {
  std::string& out;
  void append(std::string_view s) { out.append(s); }
  void push(char c) { out.push_back(c); }
  void repeat(std::size_t n, char c) { out.append(n, c); }
};

constexpr char HEX[] = "0123456789abcdef";

// Copies runs of ordinary bytes whole and cuts a run only at a control byte, a quote or a
// backslash; bytes of 0x80 and above pass through, so UTF-8 text is kept as written. For a\tb it
// writes "a", then \t, then "b".
template <class Sink> void string_to(std::string_view text, Sink sink) {
  sink.push('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') {
      continue;
    }
    sink.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
    case '"':
      sink.append("\\\"");
      break;
    case '\\':
      sink.append("\\\\");
      break;
    case 0x08:
      sink.append("\\b");
      break;
    case '\t':
      sink.append("\\t");
      break;
    case '\n':
      sink.append("\\n");
      break;
    case 0x0C:
      sink.append("\\f");
      break;
    case '\r':
      sink.append("\\r");
      break;
    default: {
      char esc[6] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
      sink.append(std::string_view(esc, 6));
      break;
    }
    }
  }
  sink.append(text.substr(run));
  sink.push('"');
}

// Compact output writes nothing between tokens; pretty output starts a new line indented by depth
// times width spaces.
template <class Sink> void indent_to(std::size_t depth, bool pretty, std::size_t width, Sink sink) {
  if (pretty) {
    sink.push('\n');
    sink.repeat(depth * width, ' ');
  }
}

// Each frame holds a container, the index of its next child and its own depth. root_depth lets a
// caller embed the value at an existing indentation, and a closing bracket goes at the depth of
// its container.
template <class Sink>
void value_to(const JsonValue& root, std::size_t root_depth, bool pretty, std::size_t width,
              Sink sink) {
  struct Frame {
    const JsonValue* container;
    std::size_t next;
    std::size_t depth;
  };
  std::vector<Frame> stack;

  // Writes a scalar or an empty container whole; opens a non-empty container.
  auto begin = [&](const JsonValue& v, std::size_t depth) {
    switch (v.kind()) {
    case qn_json::JsonKind::Null:
      sink.append("null");
      return;
    case qn_json::JsonKind::Bool:
      sink.append(v.as_bool() ? "true" : "false");
      return;
    case qn_json::JsonKind::Number:
      // Numbers come from their source text through number_text rather than from a double, so the
      // digits of short plain decimals are kept exactly.
      sink.append(number_text(v.number_text()));
      return;
    case qn_json::JsonKind::String:
      string_to(v.as_string(), sink);
      return;
    case qn_json::JsonKind::Array:
      if (v.as_array().empty()) {
        sink.append("[]");
        return;
      }
      sink.push('[');
      break;
    case qn_json::JsonKind::Object:
      if (v.as_object().empty()) {
        sink.append("{}");
        return;
      }
      sink.push('{');
      break;
    }
    // Only non-empty containers get a frame; empty ones were already written whole, so the loop
    // never sees a count of zero on its first visit.
    stack.push_back(Frame{&v, 0, depth});
  };

  begin(root, root_depth);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const JsonValue& c = *top.container;
    bool is_array = c.is_array();
    std::size_t count = is_array ? c.as_array().size() : c.as_object().size();
    // Once all children are written the frame is popped and the bracket goes on its own line at
    // the container's depth. For a pretty [1] with width 2 this writes "[", then a newline with
    // two spaces and "1", then a newline and "]".
    if (top.next == count) {
      std::size_t depth = top.depth;
      stack.pop_back();
      indent_to(depth, pretty, width, sink);
      sink.push(is_array ? ']' : '}');
      continue;
    }
    // A comma goes before every child except the first.
    if (top.next > 0) {
      sink.push(',');
    }
    std::size_t child_depth = top.depth + 1;
    indent_to(child_depth, pretty, width, sink);
    const JsonValue* child;
    if (is_array) {
      child = &c.as_array()[top.next];
    } else {
      const qn_json::JsonMember& member = c.as_object().at(top.next);
      string_to(member.key(), sink);
      sink.push(':');
      if (pretty) {
        sink.push(' ');
      }
      child = &member.value;
    }
    ++top.next; // `top` may dangle once begin() pushes
    begin(*child, child_depth);
  }
}

// Decimal exponent of the first non-zero digit of a well-formed decimal text (no sign), used to
// tell overflow from underflow when the reading is out of range.
bool magnitude_is_positive(std::string_view s) {
  // Returns whether lead plus the written exponent is above zero, meaning the value is at least
  // 10. For "1e400" lead is 0 and exp is 400, so it is true and the reading becomes infinity; for
  // "0.01e-400" lead is -2 and exp is -400, so it is false and the reading becomes 0. Digits that
  // are all zero give false.
  std::size_t i = 0;
  std::int64_t lead = 0; // exponent of the first non-zero digit before the written exponent
  bool found = false;
  std::size_t int_digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    ++int_digits;
    ++i;
  }
  // Lead is the place of the first non-zero integer digit: for "0120" it is found at k = 1, so
  // lead is 2, as in 1.2e2.
  for (std::size_t k = 0; k < int_digits; ++k) {
    if (s[k] != '0') {
      lead = static_cast<std::int64_t>(int_digits - k - 1);
      found = true;
      break;
    }
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    // The first digit after the point has place -1, and each later digit one less.
    std::int64_t pos = -1;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (!found && s[i] != '0') {
        lead = pos;
        found = true;
      }
      --pos;
      ++i;
    }
  }
  if (!found) {
    return false;
  }
  std::int64_t exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      neg = s[i] == '-';
      ++i;
    }
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // The exponent stops growing past one billion, so a long run of digits cannot overflow and
      // still compares as huge.
      if (exp < 1'000'000'000) {
        exp = exp * 10 + (s[i] - '0');
      }
      ++i;
    }
    if (neg) {
      exp = -exp;
    }
  }
  return lead + exp > 0;
}

} // namespace

// The depth scan runs before the reader, so nesting deeper than CONVERT_MAX_DEPTH is refused
// without building a tree; reader errors are passed on with their line and column.
std::expected<JsonValue, ConvertError> parse_input(std::string_view text) {
  if (text::is_blank(text)) {
    return std::unexpected(ConvertError::empty_input(DataFormat::Json));
  }
  std::uint64_t depth = bracket_depth(text);
  if (depth > CONVERT_MAX_DEPTH) {
    return std::unexpected(ConvertError::too_deep(depth, CONVERT_MAX_DEPTH));
  }
  auto value = qn_json::read(text);
  if (!value) {
    const qn_json::ReadError& e = value.error();
    return std::unexpected(ConvertError::json(e.line, e.column, e.to_string()));
  }
  return std::move(*value);
}

// Counts the deepest bracket nesting without parsing, so it also runs on malformed text. String
// contents are skipped, so brackets inside strings do not count, and closing brackets never take
// the depth below zero. For {"a":[1,"]"]} it returns 2.
std::uint64_t bracket_depth(std::string_view text) noexcept {
  std::uint64_t depth = 0;
  std::uint64_t deepest = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    char c = *p++;
    switch (c) {
    case '"':
      // Skip the string: a backslash takes the next character with it.
      while (p < end) {
        char s = *p++;
        if (s == '\\') {
          if (p < end) {
            ++p;
          }
        } else if (s == '"') {
          break;
        }
      }
      break;
    case '[':
    case '{':
      ++depth;
      deepest = std::max(deepest, depth);
      break;
    case ']':
    case '}':
      if (depth > 0) {
        --depth;
      }
      break;
    default:
      break;
    }
  }
  return deepest;
}

// Counts container levels of a value already read: a scalar root gives 0, {} gives 1 and {"a":[1]}
// gives 2. Scalars are never pushed, and an explicit stack replaces recursion.
std::uint64_t value_depth(const JsonValue& value) noexcept {
  std::uint64_t deepest = 0;
  std::vector<std::pair<const JsonValue*, std::uint64_t>> stack;
  stack.emplace_back(&value, 1);
  while (!stack.empty()) {
    auto [v, level] = stack.back();
    stack.pop_back();
    if (v->is_array()) {
      deepest = std::max(deepest, level);
      for (const JsonValue& child : v->as_array()) {
        if (child.is_array() || child.is_object()) {
          stack.emplace_back(&child, level + 1);
        }
      }
    } else if (v->is_object()) {
      deepest = std::max(deepest, level);
      for (const qn_json::JsonMember& member : v->as_object()) {
        if (member.value.is_array() || member.value.is_object()) {
          stack.emplace_back(&member.value, level + 1);
        }
      }
    }
  }
  return deepest;
}

// Each writer has one overload per buffer type, and both run the same template.
void write_value(const JsonValue& value, std::size_t depth, bool pretty, std::size_t width,
                 OutputBuffer& out) {
  value_to(value, depth, pretty, width, BufferSink{out});
}
void write_value(const JsonValue& value, std::size_t depth, bool pretty, std::size_t width,
                 std::string& out) {
  value_to(value, depth, pretty, width, StringSink{out});
}

void write_string(std::string_view text, OutputBuffer& out) {
  string_to(text, BufferSink{out});
}
void write_string(std::string_view text, std::string& out) {
  string_to(text, StringSink{out});
}

void newline_indent(std::size_t depth, bool pretty, std::size_t width, OutputBuffer& out) {
  indent_to(depth, pretty, width, BufferSink{out});
}
void newline_indent(std::size_t depth, bool pretty, std::size_t width, std::string& out) {
  indent_to(depth, pretty, width, StringSink{out});
}

// NaN and infinities become "null" because JSON has no literal for them, and both zeros give "0".
// Otherwise to_chars in scientific form gives the shortest digits that read back to the same
// double; after the point and trailing zeros are removed, k counts the digits and n = exponent + 1
// is the place of the decimal point.
std::string format_number(double x) {
  if (std::isnan(x) || std::isinf(x)) {
    return "null";
  }
  if (x == 0) {
    return "0";
  }
  // Shortest round-trip digits in exponential form: "-d.ddde+NN".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  bool negative = false;
  if (!sci.empty() && sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') {
      digits.push_back(c);
    }
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  if (!exp_text.empty() && exp_text.front() == '+') {
    exp_text.remove_prefix(1);
  }
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
  }

  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;
  std::string out;
  if (negative) {
    out.push_back('-');
  }
  // The branches place the point. 1.5e3 has digits "15", k 2 and n 4, giving "1500"; 12.5 has n 2,
  // giving "12.5"; 0.001 has n -2, giving "0.001"; 1e21 has n 22 and 1.5e-7 has n -6, giving
  // "1e+21" and "1.5e-7".
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(n - 1 < 0 ? '-' : '+');
    out += std::to_string(n - 1 < 0 ? -(n - 1) : n - 1);
  }
  return out;
}

// Takes at most one leading sign and applies it after reading, so "-0" gives negative zero. The
// whole text must be consumed, and std::from_chars also takes "inf" and "nan". A value out of
// range becomes infinity or zero depending on the side of its magnitude; any other error gives no
// value.
std::optional<double> read_number(std::string_view text) noexcept {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // One sign only; no "nan(...)" payloads.
  if (text.empty() || text.front() == '+' || text.front() == '-' ||
      text.find('(') != std::string_view::npos) {
    return std::nullopt;
  }
  double value = 0;
  auto [ptr, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  if (ec == std::errc::result_out_of_range) {
    value = magnitude_is_positive(text) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

namespace {

// A decimal text without an exponent and with at most 15 significant digits reads as the
// double whose shortest form is those digits, so the ECMAScript form follows from the text
// alone: leading and trailing zeros dropped. None where that does not hold (more digits, an
// exponent, or a size that the ECMAScript form writes with an exponent).
std::optional<std::string> plain_number_text(std::string_view s) {
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  i += negative ? 1 : 0;
  const std::size_t int_begin = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    ++i;
  }
  std::string_view int_part = s.substr(int_begin, i - int_begin);
  std::string_view fraction;
  if (i < s.size() && s[i] == '.') {
    const std::size_t begin = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
    }
    fraction = s.substr(begin, i - begin);
  }
  // Only an optional '-', digits and an optional '.' followed by digits are accepted, so "1e5",
  // "+1" or a lone "." give no value.
  if (i != s.size() || (int_part.empty() && fraction.empty())) {
    return std::nullopt;
  }
  while (!int_part.empty() && int_part.front() == '0') {
    int_part.remove_prefix(1);
  }
  while (!fraction.empty() && fraction.back() == '0') {
    fraction.remove_suffix(1);
  }
  // Zeros right after the point, used only when there is no integer part: "0.000120" is trimmed to
  // fraction "00012", which has 3 leading zeros.
  const std::size_t fraction_zeros = std::min(fraction.find_first_not_of('0'), fraction.size());
  if (int_part.empty() && fraction.empty()) {
    // A zero value returns "0" without its sign, so "-0.00" also gives "0".
    return std::string("0");
  }
  std::size_t significant = 0;
  if (!int_part.empty()) {
    const std::size_t last = int_part.find_last_not_of('0');
    // With no fraction, trailing integer zeros are not significant, so "1200" counts 2; with a
    // fraction every kept digit counts, so "12.05" counts 4, and "0.00012" counts 5 - 3 = 2.
    significant = fraction.empty() ? last + 1 : int_part.size() + fraction.size();
  } else {
    significant = fraction.size() - fraction_zeros;
  }
  // These limits match the ones where format_number changes form: 21 integer digits at most, and
  // at most 5 zeros after the point. "0.000001" stays as written, while "0.0000001" falls back and
  // is formatted as "1e-7".
  if (significant > 15 || int_part.size() > 21 || (int_part.empty() && fraction_zeros > 5)) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(s.size());
  if (negative) {
    out.push_back('-');
  }
  if (int_part.empty()) {
    out.push_back('0');
  } else {
    out.append(int_part);
  }
  if (!fraction.empty()) {
    out.push_back('.');
    out.append(fraction);
  }
  return out;
}

} // namespace

// Uses the source digits when they are exact and otherwise reads and formats the value, so "1E2"
// becomes "100". Text that does not read, or reads as infinite like "1e400", becomes "0".
std::string number_text(std::string_view source) {
  if (auto plain = plain_number_text(source)) {
    return std::move(*plain);
  }
  std::optional<double> value = read_number(source);
  if (!value || !std::isfinite(*value)) {
    return "0";
  }
  return format_number(*value);
}

} // namespace qn_convert::json
