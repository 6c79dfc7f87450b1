#include "qn_core/direct_write.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "qn_core/parse.hpp"
#include "qn_json/hash.hpp"
#include "qn_json/reader.hpp"
#include "qn_json/scan.hpp"
#include "qn_json/unicode.hpp"
#include "qn_json/writer.hpp"

namespace qn_core {

namespace {

namespace scan = qn_json::scan;

// Spare room at the end of the output: string runs are copied 16 bytes at a time, and a
// character or an escape is written before the room check of the next line break.
constexpr std::size_t SLACK = 64;

// Objects up to this many members look for a repeated name by a linear scan behind a
// fingerprint mask; larger ones keep a hash table.
constexpr std::size_t LINEAR_KEYS = 16;

// Output buffers from this size on are asked for huge pages.
constexpr std::size_t HUGE_BUFFER = std::size_t{4} << 20;

struct Key {
  std::string_view text;
  std::uint64_t hash;
};

struct Frame {
  bool object;
  bool seen_plain;
  bool has_table;
  std::uint32_t key_start;
  std::uint32_t escaped_start;
  std::int64_t last_index;
  std::uint64_t fingerprints;
};

// One of 64 bits, from the name's length and its first and last bytes.
std::uint64_t key_fingerprint(std::string_view key) {
  unsigned h = static_cast<unsigned>(key.size()) * 7;
  if (!key.empty()) {
    h += static_cast<unsigned char>(key.front()) * 3 + static_cast<unsigned char>(key.back());
  }
  return std::uint64_t{1} << (h & 63);
}

// Decodes a string body already known to be valid (its escapes checked by the writer).
void decode_body(std::string_view raw, std::string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < raw.size()) {
    char c = raw[i];
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    char e = raw[i + 1];
    i += 2;
    if (int v = qn_json::short_escape_value(e); v >= 0) {
      out.push_back(static_cast<char>(v));
      continue;
    }
    auto hex4 = [&](std::size_t at) {
      std::uint32_t v = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        v = (v << 4) | static_cast<std::uint32_t>(qn_json::hex_value(raw[at + k]));
      }
      return v;
    };
    std::uint32_t cp = hex4(i);
    i += 4;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4(i + 2) - 0xDC00);
      i += 6;
    }
    qn_json::append_utf8(out, cp);
  }
}

// The hot paths keep the text and output cursors in locals passed by reference: stores
// through the output pointer could alias members, which would force a reload after each byte.
class DirectWriter {
public:
  DirectWriter(std::string_view text, std::string_view indent)
      : text_(text), begin_(text.data()), end_(text.data() + text.size()), unit_(indent.size()),
        pretty_(!indent.empty()) {
    if (pretty_) {
      newline_.reserve(1 + (parse::PARSE_MAX_DEPTH + 1) * unit_);
      newline_.push_back('\n');
      for (std::size_t d = 0; d <= parse::PARSE_MAX_DEPTH; ++d) {
        newline_.append(indent);
      }
    }
    frames_.reserve(64);
    keys_.reserve(256);
  }

  std::optional<std::string> run() {
    // Compact output is never longer than its text. Pretty output of compact text takes up to
    // about two and a half times it: that much is asked for up front, as pages never written
    // cost no memory, and growing means copying what was written into fresh pages. A longer
    // output still grows.
    std::size_t size = text_.size() + SLACK;
    if (pretty_) {
      size += text_.size() * 3 / 2 + 4096;
    }
    char* o = nullptr;
    if (!resize(o, size)) {
      return std::nullopt;
    }
    const char* p = begin_;
    if (!value(p, o) || scan::skip_space(p, end_) != end_) {
      return std::nullopt;
    }
    auto used = static_cast<std::size_t>(o - out_.data());
    if (used > qn_json::MAX_WRITE_BYTES) {
      return std::nullopt;
    }
    out_.resize(used);
    return std::move(out_);
  }

private:
  // A new buffer of `size` bytes holding what was written up to o; o moves with it.
  bool resize(char*& o, std::size_t size) {
    if (size > qn_json::MAX_WRITE_BYTES + 2 * SLACK) {
      return false;
    }
    std::size_t used = o == nullptr ? 0 : static_cast<std::size_t>(o - out_.data());
    std::string fresh;
    fresh.resize_and_overwrite(size, [&](char* b, std::size_t n) {
      if (n >= HUGE_BUFFER) {
        qn_json::advise_huge_pages(b, n);
      }
      if (used > 0) {
        std::memcpy(b, out_.data(), used);
      }
      return n;
    });
    out_.swap(fresh);
    o = out_.data() + used;
    oend_ = out_.data() + out_.size();
    return true;
  }

  // Pretty output: room for `extra` bytes beyond what the rest of the text can give.
  bool room_for(const char* p, char*& o, std::size_t extra) {
    auto rest = static_cast<std::size_t>(end_ - p);
    if (static_cast<std::size_t>(oend_ - o) >= rest + extra + SLACK) {
      return true;
    }
    // Grow to what the output so far says the rest will take, with a margin, so that a
    // document rarely grows twice.
    auto used = static_cast<std::size_t>(o - out_.data());
    auto consumed = static_cast<std::size_t>(p - begin_);
    double ratio =
        consumed == 0 ? 2.0
                      : std::max(1.0, static_cast<double>(used) / static_cast<double>(consumed));
    auto estimate = static_cast<std::size_t>(static_cast<double>(rest) * ratio * 1.125);
    return resize(o, used + std::max(estimate, rest) + extra + SLACK + 4096);
  }

  bool put_newline(const char* p, char*& o, std::size_t depth) {
    std::size_t n = 1 + depth * unit_;
    if (!room_for(p, o, n + 1)) {
      return false;
    }
    // A fixed-size copy is cheaper than a call; the slack and the indent text have the room.
    if (n <= SLACK && newline_.size() >= SLACK) {
      std::memcpy(o, newline_.data(), SLACK);
    } else {
      std::memcpy(o, newline_.data(), n);
    }
    o += n;
    return true;
  }

  // Reads one value and writes it; false when the value path must decide.
  [[gnu::flatten]] bool value(const char*& p, char*& o) {
    for (;;) {
      p = scan::skip_space(p, end_);
      if (p == end_) {
        return false;
      }
      char c = *p;
      if (c == '[' || c == '{') {
        if (frames_.size() >= parse::PARSE_MAX_DEPTH) {
          return false;
        }
        bool object = c == '{';
        char closer = object ? '}' : ']';
        p = scan::skip_space(p + 1, end_);
        if (p == end_) {
          return false;
        }
        *o++ = c;
        if (*p == closer) {
          ++p;
          *o++ = closer;
        } else {
          frames_.push_back({object, false, false, static_cast<std::uint32_t>(keys_.size()),
                             static_cast<std::uint32_t>(escaped_.size()), -1, 0});
          if (pretty_ && !put_newline(p, o, frames_.size())) {
            return false;
          }
          if (object && !member_name(p, o)) {
            return false;
          }
          continue;
        }
      } else if (!scalar(p, o, c)) {
        return false;
      }

      // A value is complete: close containers or move on to the next element.
      for (;;) {
        if (frames_.empty()) {
          return true;
        }
        p = scan::skip_space(p, end_);
        if (p == end_) {
          return false;
        }
        c = *p++;
        bool object = frames_.back().object;
        if (c == ',') {
          *o++ = ',';
          if (pretty_ && !put_newline(p, o, frames_.size())) {
            return false;
          }
          if (object && !member_name(p, o)) {
            return false;
          }
          break;
        }
        if (c != (object ? '}' : ']')) {
          return false;
        }
        if (object) {
          keys_.resize(frames_.back().key_start);
          escaped_.resize(frames_.back().escaped_start);
        }
        frames_.pop_back();
        if (pretty_ && !put_newline(p, o, frames_.size())) {
          return false;
        }
        *o++ = c;
      }
    }
  }

  bool scalar(const char*& p, char*& o, char c) {
    switch (c) {
    case '"':
      return string(p, o, nullptr);
    case 'n':
      return literal(p, o, "null", 4);
    case 't':
      return literal(p, o, "true", 4);
    case 'f':
      return literal(p, o, "false", 5);
    default:
      return number(p, o);
    }
  }

  bool literal(const char*& p, char*& o, const char* word, std::size_t n) {
    if (static_cast<std::size_t>(end_ - p) < n || std::memcmp(p, word, n) != 0) {
      return false;
    }
    std::memcpy(o, word, n);
    o += n;
    p += n;
    return true;
  }

  bool number(const char*& p, char*& o) {
    const char* q = p;
    if (*q == '-') {
      ++q;
    }
    if (q == end_) {
      return false;
    }
    if (*q == '0') {
      ++q;
      if (q != end_ && scan::is_digit(*q)) {
        return false;
      }
    } else if (scan::is_digit(*q)) {
      do {
        ++q;
      } while (q != end_ && scan::is_digit(*q));
    } else {
      return false;
    }
    if (q != end_ && *q == '.') {
      const char* digits = ++q;
      while (q != end_ && scan::is_digit(*q)) {
        ++q;
      }
      if (q == digits) {
        return false;
      }
    }
    if (q != end_ && (*q == 'e' || *q == 'E')) {
      ++q;
      if (q != end_ && (*q == '+' || *q == '-')) {
        ++q;
      }
      const char* digits = q;
      while (q != end_ && scan::is_digit(*q)) {
        ++q;
      }
      if (q == digits) {
        return false;
      }
    }
    auto n = static_cast<std::size_t>(q - p);
    if (n <= 16 && end_ - p >= 16) {
      std::memcpy(o, p, 16);
    } else {
      std::memcpy(o, p, n);
    }
    o += n;
    p = q;
    return true;
  }

  // Copies plain string bytes until one that needs attention (or the end of the text).
  void copy_plain(const char*& p, char*& o) {
#ifdef __SSE2__
    while (end_ - p >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      if (int mask = scan::string_special_mask(v); mask != 0) {
        auto k = static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        p += k;
        o += k;
        return;
      }
      p += 16;
      o += 16;
    }
#endif
    const char* stop = scan::skip_plain(p, end_);
    auto n = static_cast<std::size_t>(stop - p);
    std::memcpy(o, p, n);
    o += n;
    p = stop;
  }

  // A string whose opening quote is at p, written with the writers' escapes. For a member
  // name, `key` receives its decoded text.
  bool string(const char*& p, char*& o, std::string_view* key) {
    const char* body = ++p;
    *o++ = '"';
    bool escaped = false;
    for (;;) {
      copy_plain(p, o);
      if (p == end_) {
        return false;
      }
      auto b = static_cast<unsigned char>(*p);
      if (b == '"') {
        if (key != nullptr) {
          std::string_view raw(body, static_cast<std::size_t>(p - body));
          if (escaped) {
            escaped_.emplace_back();
            decode_body(raw, escaped_.back());
            *key = escaped_.back();
          } else {
            *key = raw;
          }
        }
        ++p;
        *o++ = '"';
        return true;
      }
      if (b == '\\') {
        escaped = true;
        if (!escape(p, o)) {
          return false;
        }
        continue;
      }
      if (b < 0x20) {
        return false;
      }
      // A run of multi-byte characters: a wide check of the whole run where it can, else
      // character by character.
      if (const char* checked = scan::skip_valid_text(p, end_); checked != p) {
        auto n = static_cast<std::size_t>(checked - p);
        std::memcpy(o, p, n);
        o += n;
        p = checked;
        continue;
      }
      do {
        std::size_t len = scan::common_multibyte_length(p, end_);
        if (len == 0) {
          len = qn_json::valid_utf8_sequence(text_, static_cast<std::size_t>(p - begin_));
          if (len == 0) {
            return false;
          }
        }
        if (end_ - p >= 4) {
          std::memcpy(o, p, 4);
        } else {
          std::memcpy(o, p, len);
        }
        o += len;
        p += len;
      } while (p != end_ && static_cast<unsigned char>(*p) >= 0x80);
    }
  }

  // One character as the writers put it inside quotes.
  static void put_char(char*& o, std::uint32_t c) {
    if (c >= 0x80) {
      char buf[4];
      std::size_t n;
      if (c < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (c >> 6));
        buf[1] = static_cast<char>(0x80 | (c & 0x3F));
        n = 2;
      } else if (c < 0x10000) {
        buf[0] = static_cast<char>(0xE0 | (c >> 12));
        buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (c & 0x3F));
        n = 3;
      } else {
        buf[0] = static_cast<char>(0xF0 | (c >> 18));
        buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[3] = static_cast<char>(0x80 | (c & 0x3F));
        n = 4;
      }
      std::memcpy(o, buf, n);
      o += n;
      return;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      *o++ = static_cast<char>(c);
      return;
    }
    qn_json::write_escape(o, static_cast<unsigned char>(c));
  }

  bool hex4(const char*& p, std::uint32_t& out) {
    if (end_ - p < 4) {
      return false;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      int h = qn_json::hex_value(p[i]);
      if (h < 0) {
        return false;
      }
      v = (v << 4) | static_cast<std::uint32_t>(h);
    }
    p += 4;
    out = v;
    return true;
  }

  // An escape whose backslash is at p.
  bool escape(const char*& p, char*& o) {
    ++p;
    if (p == end_) {
      return false;
    }
    char c = *p++;
    if (int v = qn_json::short_escape_value(c); v >= 0) {
      put_char(o, static_cast<std::uint32_t>(v));
      return true;
    }
    std::uint32_t first;
    if (c != 'u' || !hex4(p, first) || (first >= 0xDC00 && first <= 0xDFFF)) {
      return false;
    }
    if (first >= 0xD800 && first <= 0xDBFF) {
      std::uint32_t second;
      if (end_ - p < 2 || p[0] != '\\' || p[1] != 'u') {
        return false;
      }
      p += 2;
      if (!hex4(p, second) || second < 0xDC00 || second > 0xDFFF) {
        return false;
      }
      first = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }
    put_char(o, first);
    return true;
  }

  // A member name and its colon; the name must begin at p (after blanks).
  bool member_name(const char*& p, char*& o) {
    p = scan::skip_space(p, end_);
    if (p == end_ || *p != '"') {
      return false;
    }
    std::string_view key;
    if (!string(p, o, &key) || !note_key(frames_.back(), key)) {
      return false;
    }
    p = scan::skip_space(p, end_);
    if (p == end_ || *p != ':') {
      return false;
    }
    ++p;
    *o++ = ':';
    if (pretty_) {
      *o++ = ' ';
    }
    return true;
  }

  // Records a member name; false when it repeats one of its object or breaks member order.
  bool note_key(Frame& f, std::string_view key) {
    std::int64_t index = key.empty() || !scan::is_digit(key[0]) ? -1 : qn_json::array_index_of(key);
    if (index < 0) {
      f.seen_plain = true;
    } else if (f.seen_plain || index <= f.last_index) {
      return false;
    } else {
      f.last_index = index;
    }
    std::size_t count = keys_.size() - f.key_start;
    if (!f.has_table) {
      std::uint64_t bit = key_fingerprint(key);
      if ((f.fingerprints & bit) != 0) {
        for (std::size_t i = f.key_start; i < keys_.size(); ++i) {
          if (keys_[i].text == key) {
            return false;
          }
        }
      }
      f.fingerprints |= bit;
      keys_.push_back({key, 0});
      if (count + 1 == LINEAR_KEYS) {
        build_table(f);
      }
      return true;
    }
    std::vector<std::uint32_t>& table = tables_[frames_.size() - 1];
    if ((count + 1) * 2 > table.size()) {
      build_table(f);
    }
    std::uint64_t h = qn_json::seeded_hash(key, seed_);
    std::size_t mask = table.size() - 1;
    for (std::size_t s = h & mask;; s = (s + 1) & mask) {
      std::uint32_t at = table[s];
      if (at == UINT32_MAX) {
        table[s] = static_cast<std::uint32_t>(keys_.size());
        break;
      }
      if (keys_[at].hash == h && keys_[at].text == key) {
        return false;
      }
    }
    keys_.push_back({key, h});
    return true;
  }

  // (Re)builds the hash table of the innermost object from its names so far.
  void build_table(Frame& f) {
    if (tables_.size() < frames_.size()) {
      tables_.resize(frames_.size());
    }
    std::vector<std::uint32_t>& table = tables_[frames_.size() - 1];
    std::size_t count = keys_.size() - f.key_start;
    std::size_t size = 64;
    while (size < count * 4) {
      size *= 2;
    }
    table.assign(size, UINT32_MAX);
    std::size_t mask = size - 1;
    for (std::size_t i = f.key_start; i < keys_.size(); ++i) {
      if (!f.has_table) {
        keys_[i].hash = qn_json::seeded_hash(keys_[i].text, seed_);
      }
      std::size_t s = keys_[i].hash & mask;
      while (table[s] != UINT32_MAX) {
        s = (s + 1) & mask;
      }
      table[s] = static_cast<std::uint32_t>(i);
    }
    f.has_table = true;
  }

  std::string_view text_;
  const char* begin_;
  const char* end_;
  std::size_t unit_;
  bool pretty_;
  std::string newline_;
  std::string out_;
  char* oend_ = nullptr;
  std::vector<Frame> frames_;
  std::vector<Key> keys_;
  // Decoded names that held escapes; a deque keeps their addresses.
  std::deque<std::string> escaped_;
  std::vector<std::vector<std::uint32_t>> tables_;
  std::uint64_t seed_ = qn_json::hash_seed();
};

} // namespace

std::optional<std::string> write_direct(std::string_view text, std::string_view indent) {
  if (text.size() > parse::PARSE_MAX_BYTES) {
    return std::nullopt;
  }
  return DirectWriter(text, indent).run();
}

} // namespace qn_core
