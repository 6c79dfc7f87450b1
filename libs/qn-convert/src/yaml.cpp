/*
 * Converts JSON text to block-style YAML, and exposes its string-styling decisions as separate
 * helpers. One scan of each string records line breaks, controls, special Unicode characters and
 * ": " or " #" pairs. plain_allowed, block_header and append_scalar use that scan to pick a plain
 * scalar, a double-quoted escaped scalar or a literal block. Writer walks the parsed value
 * recursively: n is the column of the current collection's entries, and dash_first lets a nested
 * collection begin on its parent's "- " line. Writer reuses key_ and header_ as scratch buffers
 * across calls. json_to_yaml parses the input, clamps the indent width and writes into a
 * size-capped, cancellable OutputBuffer.
 */
#include "qn_convert/yaml.hpp"

#include "qn_convert/json.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/text.hpp"
#include "qn_json/unicode.hpp"

#include <cmath>

namespace qn_convert::yaml {

using qn_json::JsonKind;

// Rounds the "indent" option (default 2) and clamps it, so later code can rely on a width of 1 to
// 8, a single digit in a block header.
std::size_t indent_width(const ConvertOptions& options) {
  const double rounded = std::round(options.number("indent", 2));
  // Below 1 falls back to the default rather than to 1: 0.4 rounds to 0 and yields 2, while 9.6
  // rounds to 10 and yields 8.
  if (rounded < 1) {
    return 2;
  }
  if (rounded > 8) {
    return 8;
  }
  return static_cast<std::size_t>(rounded);
}

namespace {

bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}
bool is_blank(char c) noexcept {
  return c == ' ' || c == '\t';
}

// Only a is folded to lower case, so b must already be lower case: ("TRUE", "true") matches, but
// ("true", "TRUE") does not.
bool equals_ascii_nocase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != b[i]) {
      return false;
    }
  }
  return true;
}

// An empty string gives false, so a bare prefix such as "0x" does not count as a typed number.
bool all_of(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) {
    return false;
  }
  for (char c : s) {
    if (!pred(c)) {
      return false;
    }
  }
  return true;
}

// Characters a YAML reader takes as line breaks or refuses when they stand unescaped: C1
// controls (NEL among them), U+2028, U+2029, the byte-order mark U+FEFF, U+FFFE and U+FFFF.
// Returns the length of such a character at s[i], or 0.
std::size_t special_at(std::string_view s, std::size_t i) noexcept {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  // The caller keeps i < s.size(); each left test comes before b(1) or b(2), so the lambda never
  // reads past s.
  const std::size_t left = s.size() - i;
  // C2 80 to C2 9F is the UTF-8 form of U+0080 to U+009F, the C1 controls.
  if (b(0) == 0xC2 && left >= 2 && b(1) >= 0x80 && b(1) <= 0x9F) {
    return 2;
  }
  if (b(0) == 0xE2 && left >= 3 && b(1) == 0x80 && (b(2) == 0xA8 || b(2) == 0xA9)) {
    return 3;
  }
  if (b(0) == 0xEF && left >= 3 &&
      ((b(1) == 0xBB && b(2) == 0xBF) || (b(1) == 0xBF && (b(2) == 0xBE || b(2) == 0xBF)))) {
    return 3;
  }
  return 0;
}

// One pass over a string: what decides between plain, quoted and block.
struct Scan {
  bool lf = false;
  bool cr = false;
  bool tab = false;
  bool other_control = false; // below U+0020 other than TAB, LF, CR; or DEL
  bool special = false;       // see special_at
  bool colon_blank = false;   // ": " or ":" TAB
  bool blank_hash = false;    // " #" or TAB "#"
};

// The flags are set independently: "a: b#c" sets colon_blank but not blank_hash, because that '#'
// follows 'b'.
Scan scan(std::string_view s) {
  Scan r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) {
      if (c == '\n') {
        r.lf = true;
      } else if (c == '\r') {
        r.cr = true;
      } else if (c == '\t') {
        r.tab = true;
      } else {
        r.other_control = true;
      }
    } else if (c == ':') {
      if (i + 1 < s.size() && is_blank(s[i + 1])) {
        r.colon_blank = true;
      }
    } else if (c == '#') {
      if (i > 0 && is_blank(s[i - 1])) {
        r.blank_hash = true;
      }
    } else if (c >= 0xC2 && special_at(s, i) != 0) {
      r.special = true;
    }
  }
  return r;
}

bool is_indicator(char c) noexcept {
  switch (c) {
  case '!':
  case '#':
  case '%':
  case '&':
  case '\'':
  case '*':
  case ',':
  case '>':
  case '@':
  case '[':
  case ']':
  case '{':
  case '|':
  case '}':
  case '"':
  case '`':
    return true;
  default:
    return false;
  }
}

// A false result sends the string to double quotes; every test below names a text a YAML reader
// would read back differently as a plain scalar.
bool plain_allowed(std::string_view s, const Scan& sc) {
  if (s.empty() || is_blank(s.front()) || is_blank(s.back())) {
    return false;
  }
  // A trailing ':' or an inner ": " would read as a mapping key, and " #" would start a comment.
  if (sc.colon_blank || s.back() == ':' || sc.blank_hash) {
    return false;
  }
  if (sc.other_control || sc.lf || sc.cr || sc.special) {
    return false;
  }
  // Texts a reader would resolve to null, a bool or a number are quoted so they stay strings:
  // "123", "True", "0x1F" and "-.inf" are all quoted.
  if (yaml_looks_typed(s)) {
    return false;
  }
  const char first = s.front();
  if (is_indicator(first)) {
    return false;
  }
  // "-x" stays plain, but "-", "- x" and "-\tx" are quoted.
  if (first == '-' || first == ':' || first == '?') {
    // "- x" would open a sequence entry, "? x" a key, ": x" a value; a TAB counts as a space.
    if (s.size() == 1 || is_blank(s[1])) {
      return false;
    }
  }
  return true;
}

// A document marker ("---" or "...") when the text stands at the start of a line.
bool looks_like_marker(std::string_view s) noexcept {
  // "---" and "--- x" are markers, while "----" is not, because its fourth character is '-'.
  return (s.starts_with("---") || s.starts_with("...")) && (s.size() == 3 || is_blank(s[3]));
}

void append_escaped(std::string_view s, std::string& out) {
  static constexpr char HEX[] = "0123456789abcdef";
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
    case 0x00:
      out += "\\0";
      continue;
    case 0x07:
      out += "\\a";
      continue;
    case 0x08:
      out += "\\b";
      continue;
    case '\t':
      out += "\\t";
      continue;
    case '\n':
      out += "\\n";
      continue;
    case 0x0B:
      out += "\\v";
      continue;
    case 0x0C:
      out += "\\f";
      continue;
    case '\r':
      out += "\\r";
      continue;
    case 0x1B:
      out += "\\e";
      continue;
    case '"':
      out += "\\\"";
      continue;
    case '\\':
      out += "\\\\";
      continue;
    default:
      break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
      continue;
    }
    if (c >= 0xC2) {
      if (const std::size_t n = special_at(s, i)) {
        std::size_t j = i;
        const char32_t cp = qn_json::decode_utf8(s, j);
        if (cp <= 0xFF) {
          out += "\\x";
          out += HEX[cp >> 4];
          out += HEX[cp & 0xF];
        } else {
          out += "\\u";
          for (int shift = 12; shift >= 0; shift -= 4) {
            out += HEX[(cp >> shift) & 0xF];
          }
        }
        // Skips the character's remaining bytes; the -1 allows for the loop's own ++i.
        i += n - 1;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
}

// A string as a one-line scalar: quoted when plain is not allowed.
void append_scalar(std::string_view s, const Scan& sc, bool line_start, std::string& out) {
  // A lone double quote is written single-quoted as '"' instead of going through escaping.
  if (s == "\"") {
    out += "'\"'";
  } else if (plain_allowed(s, sc) && !(line_start && looks_like_marker(s))) {
    out += s;
  } else {
    out += '"';
    append_escaped(s, out);
    out += '"';
  }
}

// Whether the string goes into a literal block, and its header.
bool block_header(std::string_view s, const Scan& sc, std::size_t width, std::string& header) {
  // A literal block cannot carry escapes, so CR, TAB, other controls and special characters force
  // quoting. A string with no LF stays on one line.
  if (!sc.lf || sc.cr || sc.tab || sc.other_control || sc.special) {
    return false;
  }
  // The count of trailing LFs picks the chomping indicator: "a\nb" gets "|-", "a\nb\n" gets plain
  // "|", and "a\n\n" gets "|+".
  std::size_t trailing = 0;
  while (trailing < s.size() && s[s.size() - 1 - trailing] == '\n') {
    ++trailing;
  }
  if (trailing == s.size()) {
    // A lone line break would read back as the empty string, and the reader misjudges a
    // block of only empty lines inside a collection.
    return false;
  }
  // The reader drops the spaces of lines holding only spaces before the first text line.
  const std::size_t text = s.find_first_not_of(" \n");
  // text_line is the start of the line holding the first character that is neither a space nor LF.
  // For "\n  \nx", text is 4 and text_line is 4; the prefix "\n  \n" holds spaces, so the block is
  // refused. A text of only spaces and LFs checks the whole string.
  const std::size_t text_line = text == std::string_view::npos ? s.size() : s.rfind('\n', text) + 1;
  if (s.substr(0, text_line).find(' ') != std::string_view::npos) {
    return false;
  }
  header.assign(1, '|');
  // The reader guesses the indentation from the first line that is not empty; a leading
  // space there needs the indicator.
  std::size_t first = 0;
  while (first < s.size() && s[first] == '\n') {
    ++first;
  }
  // For example, " a\nb" with width 2 gets the header "|2-".
  if (first < s.size() && s[first] == ' ') {
    header.push_back(static_cast<char>('0' + width)); // the width is 1 to 8
  }
  if (trailing == 0) {
    header.push_back('-');
  } else if (trailing >= 2) {
    header.push_back('+');
  }
  return true;
}

// "a\n\nb\n" yields "a", "", "b"; writers emit each empty piece as a bare LF with no indentation.
template <class F> void for_each_line(std::string_view s, F&& f) {
  // Pieces split at LF, leaving out the last one when the text ends with LF.
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = s.find('\n', start);
    if (lf == std::string_view::npos) {
      if (start < s.size()) {
        f(s.substr(start));
      }
      return;
    }
    f(s.substr(start, lf - start));
    start = lf + 1;
  }
}

// Writes block YAML for a JSON value into out_. Each collection writes its own entries and the
// line break after every scalar.
class Writer {
public:
  Writer(OutputBuffer& out, std::size_t width) : out_(out), width_(width) {}

  void root(const JsonValue& v) {
    switch (v.kind()) {
    case JsonKind::String:
      // A root string is at line start, so a text like "---" gets quoted; a block's lines sit at
      // width_.
      string_value(v.as_string(), width_, true);
      break;
    case JsonKind::Array:
      if (v.as_array().empty()) {
        out_.append("[]\n");
      } else {
        // Block style cannot express an empty collection, so empty ones are written in flow form.
        sequence(v.as_array(), 0, false);
      }
      break;
    case JsonKind::Object:
      if (v.as_object().empty()) {
        out_.append("{}\n");
      } else {
        mapping(v.as_object(), 0, false);
      }
      break;
    default:
      scalar(v);
      out_.push_back('\n');
    }
  }

  // `dash_first`: the caller has written the dash of a sequence entry, so the first line's
  // padding is left out.
  void mapping(const JsonObject& o, std::size_t n, bool dash_first) {
    bool first = true;
    for (const auto& m : o) {
      // When dash_first is set, the first entry follows a "- " the caller wrote, so it takes no
      // padding.
      if (!(first && dash_first)) {
        out_.append_repeat(n, ' ');
      }
      first = false;
      key_.clear();
      const Scan sc = scan(m.key());
      // Only keys at column 0 stand at a line start. A first key after "- " sits at n > 0, so it
      // is not treated as a marker.
      append_scalar(m.key(), sc, n == 0, key_);
      // A reader takes an implicit key of at most 1024 characters.
      const bool explicit_key = key_.size() > 1024 && qn_json::char_count(key_) > 1024;
      if (explicit_key) {
        // Explicit form: "? key" on its own line, then the ": value" that member_value writes, at
        // the same padding.
        out_.append("? ");
        out_.append(key_);
        out_.push_back('\n');
        out_.append_repeat(n, ' ');
      } else {
        out_.append(key_);
      }
      member_value(m.value, n);
    }
  }

  void sequence(const JsonArray& a, std::size_t n, bool dash_first) {
    bool first = true;
    for (const auto& e : a) {
      if (!(first && dash_first)) {
        out_.append_repeat(n, ' ');
      }
      first = false;
      out_.append("- ");
      switch (e.kind()) {
      case JsonKind::String:
        string_value(e.as_string(), n + width_, false);
        break;
      case JsonKind::Array:
        if (e.as_array().empty()) {
          out_.append("[]\n");
        } else {
          // Nested collections sit two columns in so they line up after "- ": [[1,2]] becomes "- -
          // 1" followed by "  - 2".
          sequence(e.as_array(), n + 2, true);
        }
        break;
      case JsonKind::Object:
        if (e.as_object().empty()) {
          out_.append("{}\n");
        } else {
          mapping(e.as_object(), n + 2, true);
        }
        break;
      default:
        scalar(e);
        out_.push_back('\n');
      }
    }
  }

private:
  // Scalars and strings follow ": " on the key's line; non-empty collections start on the next
  // line at n + width_.
  void member_value(const JsonValue& v, std::size_t n) {
    switch (v.kind()) {
    case JsonKind::String:
      out_.append(": ");
      string_value(v.as_string(), n + width_, false);
      break;
    case JsonKind::Array:
      if (v.as_array().empty()) {
        out_.append(": []\n");
      } else {
        out_.append(":\n");
        sequence(v.as_array(), n + width_, false);
      }
      break;
    case JsonKind::Object:
      if (v.as_object().empty()) {
        out_.append(": {}\n");
      } else {
        out_.append(":\n");
        mapping(v.as_object(), n + width_, false);
      }
      break;
    default:
      out_.append(": ");
      scalar(v);
      out_.push_back('\n');
    }
  }

  void scalar(const JsonValue& v) {
    switch (v.kind()) {
    case JsonKind::Null:
      out_.append("null");
      break;
    case JsonKind::Bool:
      out_.append(v.as_bool() ? "true" : "false");
      break;
    default:
      // Anything else that reaches here is written as its number text, reformatted by
      // json::number_text.
      out_.append(json::number_text(v.number_text()));
    }
  }

  // A string value followed by its line break; a block's lines at `block_indent`.
  void string_value(std::string_view s, std::size_t block_indent, bool line_start) {
    const Scan sc = scan(s);
    if (block_header(s, sc, width_, header_)) {
      out_.append(header_);
      out_.push_back('\n');
      for_each_line(s, [&](std::string_view line) {
        if (!line.empty()) {
          out_.append_repeat(block_indent, ' ');
          out_.append(line);
        }
        out_.push_back('\n');
      });
      return;
    }
    // This repeats the checks append_scalar makes so the usual plain string is written straight
    // from s, skipping the copy through key_.
    if (!sc.lf && !sc.cr && !sc.tab && !sc.other_control && !sc.special && s != "\"" &&
        plain_allowed(s, sc) && !(line_start && looks_like_marker(s))) {
      out_.append(s); // the common case, without a copy
    } else {
      // The pending key was already appended before member_value ran, so key_ can serve as scratch
      // here.
      key_.clear();
      append_scalar(s, sc, line_start, key_);
      out_.append(key_);
    }
    out_.push_back('\n');
  }

  OutputBuffer& out_;
  std::size_t width_;
  std::string key_;
  std::string header_;
};

} // namespace

// ---- the interfaces, each on its own ------------------------------------------------------

bool yaml_looks_typed(std::string_view s) {
  // Case is ignored: "tRuE" and "NULL" count as typed too.
  if (s == "~" || equals_ascii_nocase(s, "true") || equals_ascii_nocase(s, "false") ||
      equals_ascii_nocase(s, "null")) {
    return true;
  }
  std::string_view rest = s;
  // One sign may precede .inf, .nan, hex, octal and decimal forms, so "-0x1F" and "+.inf" count as
  // typed.
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    rest.remove_prefix(1);
  }
  if (rest.empty()) {
    return false;
  }
  if (equals_ascii_nocase(rest, ".inf") || equals_ascii_nocase(rest, ".nan")) {
    return true;
  }
  if (rest.starts_with("0x") && all_of(rest.substr(2), [](char c) {
        return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      })) {
    return true;
  }
  if (rest.starts_with("0o") &&
      all_of(rest.substr(2), [](char c) { return c >= '0' && c <= '7'; })) {
    return true;
  }
  return text::is_decimal_literal(rest, false);
}

bool yaml_plain_allowed(std::string_view s) {
  return plain_allowed(s, scan(s));
}

std::string yaml_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  append_escaped(s, out);
  return out;
}

// For a block, text holds the header and lines holds views into s, which must outlive the result.
// Otherwise text holds the one-line scalar, with line_start false.
YamlStringForm yaml_string_form(std::string_view s, std::size_t width) {
  YamlStringForm form;
  const Scan sc = scan(s);
  if (block_header(s, sc, width, form.text)) {
    form.kind = YamlStringForm::Kind::Block;
    for_each_line(s, [&](std::string_view line) { form.lines.push_back(line); });
    return form;
  }
  append_scalar(s, sc, false, form.text);
  return form;
}

std::string yaml_write_block(std::string_view header, const std::vector<std::string_view>& lines,
                             std::size_t indent) {
  std::string out(header);
  out += '\n';
  for (const auto line : lines) {
    if (!line.empty()) {
      out.append(indent, ' ');
      out += line;
    }
    out += '\n';
  }
  return out;
}

std::optional<std::string> yaml_scalar_text(const JsonValue& value) {
  switch (value.kind()) {
  case JsonKind::Null:
    return "null";
  case JsonKind::Bool:
    return value.as_bool() ? "true" : "false";
  case JsonKind::Number:
    return json::number_text(value.number_text());
  case JsonKind::String:
    return std::string(value.as_string());
  default:
    return std::nullopt;
  }
}

// If the first indent + 2 columns of text are spaces, they are replaced by indent spaces and "- ".
// With indent 2, "    a: 1" becomes "  - a: 1". Otherwise text is returned unchanged.
std::string yaml_dash_first_line(std::string_view text, std::size_t indent) {
  const std::size_t pad = indent + 2;
  if (text.size() >= pad && text.find_first_not_of(' ') >= pad) {
    std::string out(indent, ' ');
    out += "- ";
    out += text.substr(pad);
    return out;
  }
  return std::string(text);
}

std::string yaml_write_mapping(const JsonObject& object, std::size_t indent, std::size_t width) {
  OutputBuffer out;
  Writer(out, width).mapping(object, indent, false);
  return std::string(out.view());
}

std::string yaml_write_sequence(const JsonArray& array, std::size_t indent, std::size_t width) {
  OutputBuffer out;
  Writer(out, width).sequence(array, indent, false);
  return std::string(out.view());
}

std::expected<std::string, ConvertError>
json_to_yaml(std::string_view input, const ConvertOptions& options, const CancelCheck& cancel) {
  const std::size_t width = indent_width(options);
  (void)options.number("lineWidth", 0); // listed, but lines are never folded
  auto value = json::parse_input(input);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  OutputBuffer out(CONVERT_MAX_OUTPUT_BYTES, cancel);
  // Reserves one and a half times the input size as a first guess.
  out.reserve(input.size() + input.size() / 2);
  Writer(out, width).root(*value);
  return std::move(out).finish();
}

} // namespace qn_convert::yaml
