/*
 * Checks and rewrites YAML text around the event parser. check_characters reports the first
 * unprintable character or broken UTF-8 with its line and column. misread_block refuses two
 * block-scalar shapes, and single_quoted_value decodes a single-quoted scalar without the parser.
 * FlowLineBreaks::of inserts line breaks after commas of long one-line flow collections and
 * records each break so that original() can map positions back. opens_block is also what the line
 * scanner uses to find block scalar headers, so both treat block content alike.
 */
#include "yaml_guards.hpp"

#include "qn_json/unicode.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qn_convert::yaml::reader::detail {

namespace {

bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

bool is_printable(char32_t c) noexcept {
  return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E) || c == 0x85 ||
         (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(' ') == std::string_view::npos;
}

bool is_space(char c) noexcept {
  return c == ' ' || c == '\t';
}

// The indentation indicator of a block scalar's header line ("key: |2-  # c" gives 2), or 0.
int indentation_indicator(std::string_view header) {
  // Candidates are tried from the right, because an earlier "|" or ">" may sit inside a key. The
  // ternary stops at index 0 so that at - 1 never wraps.
  for (std::size_t at = header.find_last_of("|>"); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : header.find_last_of("|>", at - 1)) {
    std::size_t i = at + 1;
    int digit = 0;
    while (i < header.size() && (is_digit(header[i]) || header[i] == '+' || header[i] == '-')) {
      if (is_digit(header[i])) {
        digit = header[i] - '0';
      }
      ++i;
    }
    const std::size_t rest = header.find_first_not_of(" \t", i);
    // The rest of the header must be empty or a comment with blank space before its "#". For "key:
    // |2-  # c", the '|' at index 5 is followed by "2-", and rest points at '#', so the result is
    // 2.
    if (rest == std::string_view::npos || (rest > i && header[rest] == '#')) {
      return digit;
    }
  }
  return 0;
}

// Whether a node may start at line[i]: at the start of the line's content, after the block
// indicators that open a line ("- ", "? "), after a value indicator (": "), after "---", after
// a node property ("&a ", "!tag ") that may itself start there, and in flow context also right
// after "[", "{", "," or ":".
bool node_may_start(std::string_view line, std::size_t i, bool flow) {
  // k walks back over blanks to just after the previous non-blank character.
  std::size_t k = i;
  while (k > 0 && is_space(line[k - 1])) {
    --k;
  }
  if (k == 0) {
    return true;
  }
  const char prev = line[k - 1];
  if (flow && (prev == '[' || prev == '{' || prev == ',' || prev == ':')) {
    return true;
  }
  if (k == i) {
    return false; // directly after other text: inside a plain scalar
  }
  if (prev == ':') {
    return true;
  }
  // Everything before the '-' or '?' is spaces or more such indicators, as in "- - 'a'".
  if ((prev == '-' || prev == '?') &&
      line.substr(0, k - 1).find_first_not_of(" -?") == std::string_view::npos) {
    return true;
  }
  if (k == 3 && line.substr(0, 3) == "---") {
    return true;
  }
  // Goes back to the start of the previous word. If that word is an anchor or a tag, the node may
  // start where the word itself may, checked recursively. For "key: &a 'x'", the word "&a" follows
  // ": ", so the quote opens a node.
  std::size_t word = k - 1;
  while (word > 0 && !is_space(line[word - 1])) {
    --word;
  }
  return (line[word] == '&' || line[word] == '!') && node_may_start(line, word, flow);
}

// A flow collection this many bytes along its line is more than 1024 characters long.
constexpr std::size_t LONGEST_KEY_BYTES = 4 * 1024;

} // namespace

// Strips trailing white space first. Then the closest '|' or '>' among the last four characters is
// the indicator, and everything after it must be digits, or '+'/'-' in the last two positions.
// "key: |+2" passes, and "a >x" does not.
bool opens_block(std::string_view code) {
  while (!code.empty() && (is_space(code.back()) || code.back() == '\r' || code.back() == '\n' ||
                           code.back() == '\f' || code.back() == '\v')) {
    code.remove_suffix(1);
  }
  const std::size_t n = code.size();
  for (std::size_t k = 0; k <= 3 && k < n; ++k) {
    const char c = code[n - 1 - k];
    if (c == '|' || c == '>') {
      for (std::size_t j = n - k; j < n; ++j) {
        const bool last_two = j + 2 >= n;
        if (!is_digit(code[j]) && !(last_two && (code[j] == '+' || code[j] == '-'))) {
          return false;
        }
      }
      return true;
    }
  }
  return false;
}

std::optional<ReaderError> check_characters(std::string_view input) {
  // Printable ASCII, TAB, LF and CR pass at a table look-up each; the position is worked out
  // only for a character that does not.
  static constexpr auto PLAIN = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) {
      plain[static_cast<std::size_t>(c)] = true;
    }
    plain['\t'] = plain['\n'] = plain['\r'] = true;
    return plain;
  }();
  std::size_t i = 0;
  for (;;) {
    while (i < input.size() && PLAIN[static_cast<unsigned char>(input[i])]) {
      ++i;
    }
    if (i == input.size()) {
      return std::nullopt;
    }
    const auto byte = static_cast<unsigned char>(input[i]);
    char description[48];
    // A zero result from valid_utf8_sequence is reported as a broken byte.
    if (qn_json::valid_utf8_sequence(input, i) == 0) {
      std::snprintf(description, sizeof description, "invalid UTF-8 byte 0x%02X", byte);
    } else {
      std::size_t next = i;
      const char32_t c = qn_json::decode_utf8(input, next);
      // A printable multi-byte character is skipped whole and the scan continues after it.
      if (is_printable(c)) {
        i = next;
        continue;
      }
      std::snprintf(description, sizeof description, "character U+%04X is not allowed",
                    static_cast<unsigned>(c));
    }
    // Lines end at LF, at CR LF and at a lone CR.
    std::uint64_t line = 0;
    std::size_t line_start = 0;
    // Lines are counted only once an error is found, so the clean path stays a single pass. A CR
    // directly before an LF is not counted, so CR LF ends one line.
    for (std::size_t k = 0; k < i; ++k) {
      if (input[k] == '\n' ||
          (input[k] == '\r' && (k + 1 == input.size() || input[k + 1] != '\n'))) {
        ++line;
        line_start = k + 1;
      }
    }
    // The column is counted in characters, not bytes, from the start of the line.
    const std::uint64_t column = qn_json::char_count(input.substr(line_start, i - line_start));
    return ReaderError{description, std::make_pair(line, column)};
  }
}

const char* misread_block(std::string_view input, std::size_t begin, std::size_t end,
                          std::int64_t parent) {
  // Without a header line before begin, or with an out-of-range span, nothing is refused.
  if (begin == 0 || begin > end || end > input.size()) {
    return nullptr;
  }
  // For CR LF, header_end is moved back to the CR so the header text excludes both break
  // characters.
  std::size_t header_end = begin - 1; // the header's line break
  if (header_end > 0 && input[header_end] == '\n' && input[header_end - 1] == '\r') {
    --header_end;
  }
  std::size_t header_start = 0;
  if (header_end > 0) {
    const std::size_t previous = input.find_last_of("\n\r", header_end - 1);
    header_start = previous == std::string_view::npos ? 0 : previous + 1;
  }
  const int indicator =
      indentation_indicator(input.substr(header_start, header_end - header_start));

  std::vector<std::size_t> leading_blanks; // spaces of each blank line before the first text
  std::optional<std::size_t> first_text;
  std::size_t pos = begin;
  // Records the space count of each blank line up to the first line with text, whose leading
  // spaces become first_text. Only spaces count as blank, so a tab makes the line text.
  while (pos < end && !first_text) {
    std::size_t stop = input.find_first_of("\n\r", pos);
    if (stop == std::string_view::npos || stop > end) {
      stop = end;
    }
    const std::string_view line = input.substr(pos, stop - pos);
    if (is_blank_line(line)) {
      leading_blanks.push_back(line.size());
    } else {
      first_text = line.find_first_not_of(' ');
    }
    pos = stop;
    // Steps over a CR, an LF or a CR LF.
    if (pos < end && input[pos] == '\r') {
      ++pos;
    }
    if (pos < end && input[pos] == '\n') {
      ++pos;
    }
  }
  std::optional<std::size_t> indent;
  if (indicator > 0) {
    // An explicit indicator counts from the parent's indentation, with -1 (top level) clamped to
    // 0. Parent 2 with "|2" gives 4.
    indent = static_cast<std::size_t>(std::max<std::int64_t>(parent, 0) + indicator);
  } else if (first_text) {
    indent = *first_text;
    // With parent 2, a first text line at column 2 is refused.
    if (parent >= 0 && static_cast<std::int64_t>(*indent) <= parent) {
      return "block scalar content is not indented deeper than its parent";
    }
  }
  // With indent 2, a leading blank line of 4 spaces is refused. With no indicator and no text
  // line, indent stays empty and nothing is refused.
  if (indent && std::any_of(leading_blanks.begin(), leading_blanks.end(),
                            [&](std::size_t spaces) { return spaces > *indent; })) {
    return "block scalar starts with a line of only spaces deeper than its content";
  }
  return nullptr;
}

// Splits on LF, CR LF and lone CR.
std::string single_quoted_value(std::string_view raw) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t stop = raw.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) {
      lines.push_back(raw.substr(start));
      break;
    }
    lines.push_back(raw.substr(start, stop - start));
    start = stop + (raw[stop] == '\r' && stop + 1 < raw.size() && raw[stop + 1] == '\n' ? 2 : 1);
  }
  const auto trim_end = [](std::string_view s) {
    while (!s.empty() && is_space(s.back())) {
      s.remove_suffix(1);
    }
    return s;
  };
  const auto trim_start = [](std::string_view s) {
    while (!s.empty() && is_space(s.front())) {
      s.remove_prefix(1);
    }
    return s;
  };
  // The first line keeps its leading blanks, and its trailing ones only when it is the sole line.
  // Middle lines are trimmed on both sides, and the last line only at its start.
  std::string folded(lines.size() > 1 ? trim_end(lines[0]) : lines[0]);
  std::size_t empty_lines = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const bool last = i + 1 == lines.size();
    std::string_view line = trim_start(lines[i]);
    if (!last) {
      line = trim_end(line);
      if (line.empty()) {
        ++empty_lines; // each empty line stands for a line break
        continue;
      }
    }
    // "a\n b" folds to "a b"; "a\n\n b" folds to "a\nb".
    if (empty_lines == 0) {
      folded.push_back(' '); // a single line break folds into a space
    } else {
      folded.append(empty_lines, '\n');
    }
    empty_lines = 0;
    folded.append(line);
  }
  std::string value;
  value.reserve(folded.size());
  // Unescapes only after folding. For the raw text a''''b, each pair of quotes keeps one, giving
  // a''b.
  for (std::size_t i = 0; i < folded.size(); ++i) {
    value.push_back(folded[i]);
    if (folded[i] == '\'' && i + 1 < folded.size() && folded[i + 1] == '\'') {
      ++i;
    }
  }
  return value;
}

std::expected<std::optional<FlowLineBreaks>, ReaderError>
FlowLineBreaks::of(std::string_view input) {
  // Most texts have no line that long: find out without looking at every byte.
  bool long_line = false;
  // Lines are split at LF only. If no line exceeds LONGEST_KEY_BYTES, the result is an empty
  // optional and nothing is rewritten.
  for (std::size_t start = 0; start < input.size() && !long_line;) {
    const std::size_t lf = input.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? input.size() : lf;
    long_line = end - start > LONGEST_KEY_BYTES;
    start = end + 1;
  }
  if (!long_line) {
    return std::optional<FlowLineBreaks>();
  }

  FlowLineBreaks result;
  // copied marks how far the current input line has been written to out.
  std::string& out = result.text_;
  std::size_t depth = 0;
  char quote = 0;
  bool in_block = false;
  std::size_t block_indent = 0;
  std::uint64_t line_number = 0;
  std::uint64_t out_line = 0;
  for (std::size_t start = 0; start < input.size(); ++line_number) {
    const std::size_t lf = input.find('\n', start);
    const std::size_t next = lf == std::string_view::npos ? input.size() : lf + 1;
    const std::string_view line =
        input.substr(start, (lf == std::string_view::npos ? next : lf) - start);
    // An all-space line gets an indent equal to its length.
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    std::size_t copied = start;
    // Copies the rest of the line, including its LF, and moves to the next line.
    const auto finish_line = [&] {
      out.append(input.substr(copied, next - copied));
      out_line += lf == std::string_view::npos ? 0 : 1;
      start = next;
    };
    // Block scalar content is text as it stands.
    if (in_block && (is_blank_line(line) || indent > block_indent)) {
      finish_line();
      continue;
    }
    in_block = false;
    std::size_t pending = std::string_view::npos; // where the line's first flow collection opens
    // Characters of the line before `counted`, carried along from one break to the next.
    std::size_t counted = 0;
    std::uint64_t columns = 0;
    std::size_t code_end = line.size();
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      // Quote state carries over from line to line, so a multi-line quoted scalar is skipped
      // whole.
      if (quote == '"') {
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          quote = 0;
        }
        continue;
      }
      if (quote == '\'') {
        if (c == '\'') {
          if (i + 1 < line.size() && line[i + 1] == '\'') {
            ++i;
          } else {
            quote = 0;
          }
        }
        continue;
      }
      if (c == '#' && (i == 0 || is_space(line[i - 1]))) {
        code_end = i;
        break;
      }
      const bool flow = depth > 0;
      // A quote opens a quoted scalar only where a node may start, so the apostrophe in a plain
      // "it's" does not.
      if ((c == '"' || c == '\'') && node_may_start(line, i, flow)) {
        quote = c;
      } else if (c == '[' || c == '{') {
        // Outside flow context a bracket opens a collection only where a node may start; inside
        // flow context it always does.
        if (flow || node_may_start(line, i, false)) {
          if (++depth > YAML_MAX_DEPTH) {
            // Refused here: the parser would first read the whole line into tokens.
            return std::unexpected(
                ReaderError{"nesting deeper than 128 levels",
                            std::make_pair(line_number, qn_json::char_count(line.substr(0, i)))});
          }
          // pending is the earliest bracket opened on this line since its last break. Breaks need
          // a comma more than LONGEST_KEY_BYTES past it.
          pending = std::min(pending, i);
        }
      } else if (flow && (c == ']' || c == '}')) {
        --depth;
      } else if (flow && c == ',' && pending != std::string_view::npos &&
                 i - pending > LONGEST_KEY_BYTES) {
        // After the comma (in place of one space after it) go a line break and an indentation
        // deeper than the line's own; the next entry starts on the new line.
        const std::size_t entry = i + 1 < line.size() && line[i + 1] == ' ' ? i + 2 : i + 1;
        // No break when the comma ends the line, or when it is followed by further blanks, a
        // comment or a CR.
        if (entry < line.size() && !is_space(line[entry]) && line[entry] != '#' &&
            line[entry] != '\r') {
          // The new line is indented two spaces deeper than the input line, so a line at 4
          // continues at 6.
          const std::uint64_t spaces = indent + 2;
          // Copies up to and including the comma. The one space after it is dropped, because
          // copied moves to entry.
          out.append(input.substr(copied, start + i + 1 - copied));
          out.push_back('\n');
          out.append(spaces, ' ');
          ++out_line;
          // columns is the input column, in characters, of the entry that now starts the new line.
          // With ASCII text and the entry at byte 5000, it is 5000.
          columns += qn_json::char_count(line.substr(counted, entry - counted));
          counted = entry;
          result.breaks_.push_back({out_line, line_number, columns, spaces});
          copied = start + entry;
          pending = std::string_view::npos;
        }
      }
    }
    // Only outside flow collections and quotes can a line open a block scalar. The block's
    // indentation is that of its header line.
    if (depth == 0 && quote == 0 && opens_block(line.substr(0, code_end))) {
      in_block = true;
      block_indent = indent;
    }
    finish_line();
  }
  // A long line may hold no breakable collection, such as a long plain scalar; then there is no
  // rewritten text.
  if (result.breaks_.empty()) {
    return std::optional<FlowLineBreaks>();
  }
  return std::optional<FlowLineBreaks>(std::move(result));
}

std::pair<std::uint64_t, std::uint64_t> FlowLineBreaks::original(std::uint64_t line,
                                                                 std::uint64_t column) const {
  // after is the first break starting past line, so the one before it is the last break at or
  // before line. Lines before any break map unchanged.
  const auto after = std::upper_bound(breaks_.begin(), breaks_.end(), line,
                                      [](std::uint64_t l, const Break& b) { return l < b.line; });
  if (after == breaks_.begin()) {
    return {line, column};
  }
  const Break& b = *(after - 1);
  if (b.line == line) {
    return {b.original_line, b.original_column + (column > b.indent ? column - b.indent : 0)};
  }
  return {b.original_line + (line - b.line), column};
}

} // namespace qn_convert::yaml::reader::detail
