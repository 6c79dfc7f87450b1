/*
 * Produces random JSON document texts from a seeded mt19937_64, so a given seed always yields the
 * same sequence. document picks the top-level form, and value picks a kind by weight. array and
 * object recurse with a depth counter: once it reaches 5, value picks only scalars. Strings are
 * assembled from a table of awkward pieces and escaped by quote. With xml_safe set, the top level
 * is always an object, containers are never empty, keys come from a fixed list, booleans and nulls
 * are replaced by numbers, and most strings are wrapped so they cannot start or end with
 * whitespace.
 */
#pragma once
// Generated JSON documents for the round-trip properties of the converters.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace qn_test {

// Its only state is rng_ and the public xml_safe flag. The flag is read on every call, so set it
// before calling document.
class ValueGenerator {
public:
  explicit ValueGenerator(std::uint64_t seed) : rng_(seed) {}

  // Only values that the XML mapping convention carries back unchanged (see the XML test).
  bool xml_safe = false;

  std::string document() {
    std::string out;
    // Outside xml_safe, one document in five is a bare value of any kind, and the rest are an
    // array or an object with even odds. pick(2) is drawn in both modes, but the result is ignored
    // when xml_safe is set, which always yields an object.
    if (xml_safe || pick(5) != 0) {
      pick(2) && !xml_safe ? array(out, 0) : object(out, 0);
    } else {
      value(out, 0);
    }
    return out;
  }

private:
  // Reduces the 64-bit draw modulo n, so n must not be zero.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

  void value(std::string& out, int depth) {
    // Out of 7 slots: number 1, literal 1, string 2, array 2 and object 1. At depth 5 and beyond,
    // only the first four slots remain, so nesting stops.
    const std::size_t kind = pick(depth >= 5 ? 4 : 7);
    switch (kind) {
    case 0:
      number(out);
      break;
    case 1:
      // In xml_safe mode, this slot becomes a second chance of a number.
      if (xml_safe) {
        number(out);
      } else {
        out += pick(3) == 0 ? "null" : (pick(2) ? "true" : "false");
      }
      break;
    case 2:
    case 3:
      string(out, false);
      break;
    case 4:
    case 5:
      array(out, depth + 1);
      break;
    default:
      object(out, depth + 1);
    }
  }

  void number(std::string& out) {
    // The texts are fixed forms that a converter must rewrite rather than copy: negative zero, a
    // trailing zero, exponents in either case, an overflowing 1e400, and a 20-digit integer above
    // 2^53.
    static const char* const numbers[] = {
        "0",    "-0",      "1",     "-17",   "1.5",
        "1.50", "1e3",     "1E-7",  "0.1",   "123456789",
        "1e21", "-2.5e-8", "1e400", "99.99", "12345678901234567890"};
    out += numbers[pick(std::size(numbers))];
  }

  void array(std::string& out, int depth) {
    out += '[';
    // xml_safe gives 1 to 4 items, otherwise 0 to 5.
    const std::size_t n = xml_safe ? 1 + pick(4) : pick(6);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) {
        out += ',';
      }
      // In xml_safe mode, about a third of the items become objects directly while depth is below
      // 5, which places objects inside arrays more often.
      if (xml_safe && pick(3) == 0 && depth < 5) {
        object(out, depth + 1);
      } else {
        value(out, depth);
      }
    }
    out += ']';
  }

  void object(std::string& out, int depth) {
    out += '{';
    // Duplicate keys are skipped below, so n only bounds the member count. The first key drawn is
    // always kept, so an xml_safe object is never empty.
    const std::size_t n = xml_safe ? 1 + pick(4) : pick(6);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) {
      std::string key;
      if (xml_safe) {
        static const char* const names[] = {"a", "b", "name", "x-y", "v.1", "_z", "ns:el", "Data"};
        key = names[pick(std::size(names))];
      } else {
        key = string_content(true);
      }
      bool repeated = false;
      for (const auto& k : keys) {
        repeated = repeated || k == key;
      }
      if (repeated) {
        continue;
      }
      keys.push_back(key);
      // The comma goes before every kept member except the first, because a skipped duplicate
      // leaves no text behind.
      out += keys.size() > 1 ? "," : "";
      quote(key, out);
      out += ':';
      value(out, depth);
    }
    if (xml_safe && pick(2) == 0) {
      // Attributes come last: that is where they read back.
      out += keys.empty() ? "" : ",";
      out += "\"@_id\":";
      // With true, the attribute value is raw string content, not wrapped, so it may be empty or
      // have whitespace at its ends.
      string(out, true);
    }
    out += '}';
  }

  void string(std::string& out, bool any_text) {
    std::string s = string_content(false);
    if (xml_safe && !any_text) {
      // Text that the reader would type or trim does not come back as this string.
      s = "s" + s + "e";
      for (char& c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
          c = '_';
        }
      }
    }
    quote(s, out);
  }

  std::string string_content(bool key) {
    static const char* const pieces[] = {"a",
                                         "b",
                                         "word",
                                         " ",
                                         "  ",
                                         "\t",
                                         "\n",
                                         "\n\n",
                                         "\r",
                                         "#",
                                         ":",
                                         ": ",
                                         " #",
                                         "-",
                                         "- ",
                                         "?",
                                         "? ",
                                         "'",
                                         "\"",
                                         "\\",
                                         "\x01",
                                         "\x1b",
                                         "\x7f",
                                         "\xC2\x85",
                                         "\xC2\x9F",
                                         "\xE2\x80\xA8",
                                         "\xE2\x80\xA9",
                                         "\xEF\xBB\xBF",
                                         "\xEF\xBF\xBE",
                                         "\xEF\xBF\xBF",
                                         "é",
                                         "数据",
                                         "😀",
                                         "---",
                                         "...",
                                         "true",
                                         "Null",
                                         "~",
                                         "0x1F",
                                         "0o17",
                                         "1e3",
                                         "-.inf",
                                         ".NaN",
                                         "12",
                                         "|",
                                         ">",
                                         "*x",
                                         "&x",
                                         "!x",
                                         "%x",
                                         "@x",
                                         "`",
                                         "[",
                                         "]",
                                         "{",
                                         "}",
                                         ",",
                                         "<",
                                         "&amp;",
                                         "&",
                                         "=",
                                         "<<"};
    std::string s;
    // Zero to four pieces, so empty strings and empty keys both occur. About one key in 40 also
    // gets 1000 to 1049 'k' characters appended.
    const std::size_t n = pick(5);
    for (std::size_t i = 0; i < n; ++i) {
      s += pieces[pick(std::size(pieces))];
    }
    if (key && pick(40) == 0) {
      s += std::string(1000 + pick(50), 'k'); // near the longest implicit key
    }
    return s;
  }

  static void quote(std::string_view s, std::string& out) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
      const auto c = static_cast<unsigned char>(ch);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += ch;
      } else if (c < 0x20) {
        out += "\\u00";
        out += HEX[c >> 4];
        out += HEX[c & 0xF];
      } else {
        out += ch;
      }
    }
    out += '"';
  }

  // The sole source of randomness; every pick call advances it, so any change in the order of
  // picks changes all later documents for a seed.
  std::mt19937_64 rng_;
};

} // namespace qn_test
