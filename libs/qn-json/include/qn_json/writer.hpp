#pragma once
// The JSON writers: pretty (one element or member per line, a chosen indent unit) and compact
// (no white space outside strings). Numbers are written as the text the value holds, members
// in the value's order. Iterative: any nesting depth is safe. The output length is measured
// first: output over the limit is refused before anything is written (a small deep document
// indented can reach many gigabytes), and the buffer grows once, to its final size.

#include "qn_json/value.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qn_json {

// The most bytes a writer produces; longer output is refused.
inline constexpr std::size_t MAX_WRITE_BYTES = 1073741824;

struct WriteError {
  std::string reason;
  // The writers work from values, not text, so both stay 0.
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  // The reason, followed by " at line {line} column {column}" when line is not 0.
  std::string to_string() const;
  friend bool operator==(const WriteError&, const WriteError&) = default;
};

struct WriteOptions {
  // Pretty output: the text of one indent level (two spaces, four spaces or a TAB).
  // Empty means compact output.
  std::string_view indent;
  // Output longer than this many bytes (what `out` held before included) fails.
  std::size_t max_bytes = MAX_WRITE_BYTES;
};

// Appends the value to `out` and gives the number of bytes appended. On failure `out` holds
// its old content.
std::expected<std::size_t, WriteError> write(const JsonValue& value, std::string& out,
                                             const WriteOptions& options);

inline std::expected<std::size_t, WriteError>
write_compact(const JsonValue& value, std::string& out, std::size_t max_bytes = MAX_WRITE_BYTES) {
  return write(value, out, WriteOptions{{}, max_bytes});
}

inline std::expected<std::size_t, WriteError> write_pretty(const JsonValue& value, std::string& out,
                                                           std::string_view indent,
                                                           std::size_t max_bytes = MAX_WRITE_BYTES) {
  return write(value, out, WriteOptions{indent, max_bytes});
}

// Writes a quote, a backslash or a control character as the writers escape it inside a
// string (at most six bytes, which the caller has room for).
inline void write_escape(char*& p, unsigned char b) {
  *p++ = '\\';
  switch (b) {
  case '"':
  case '\\':
    *p++ = static_cast<char>(b);
    return;
  case '\b':
    *p++ = 'b';
    return;
  case '\t':
    *p++ = 't';
    return;
  case '\n':
    *p++ = 'n';
    return;
  case '\f':
    *p++ = 'f';
    return;
  case '\r':
    *p++ = 'r';
    return;
  default:
    constexpr char hex[] = "0123456789abcdef";
    p[0] = 'u';
    p[1] = '0';
    p[2] = '0';
    p[3] = hex[b >> 4];
    p[4] = hex[b & 0xF];
    p += 5;
  }
}

// Asks the system to back the whole 2 MiB pages of a fresh buffer with huge pages: the first
// touches of fresh memory are a large part of writing a big document.
void advise_huge_pages(char* p, std::size_t n);

// Appends the text as a quoted JSON string with the writers' escapes.
void append_quoted(std::string& out, std::string_view text);

} // namespace qn_json
