#include "qn_json/writer.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qn_json {

namespace {

// Strings and long runs are written in pieces of at most this many input bytes, so that one
// reservation never goes far past the output limit.
constexpr std::size_t kChunk = 4096;
// A reservation may reach this far past the limit; the final size is checked exactly.
constexpr std::size_t kSlack = 8 * kChunk;

constexpr char kHex[] = "0123456789abcdef";

// The output buffer: bytes are written through a raw pointer into the string, which grows
// geometrically without zero-filling and is cut to the written size at the end.
class Sink {
public:
  Sink(std::string& out, std::size_t max_bytes)
      : out_(out), start_(out.size()), max_(max_bytes), base_(out.data()),
        p_(out.data() + out.size()), end_(p_) {}

  // Room for n more bytes (n at most kSlack).
  bool ensure(std::size_t n) { return static_cast<std::size_t>(end_ - p_) >= n || grow(n); }
  void put(char c) { *p_++ = c; }
  void put(const char* s, std::size_t n) {
    std::memcpy(p_, s, n);
    p_ += n;
  }
  bool append(const char* s, std::size_t n) {
    while (n > 0) {
      std::size_t k = std::min(n, kChunk);
      if (!ensure(k)) {
        return false;
      }
      put(s, k);
      s += k;
      n -= k;
    }
    return true;
  }
  bool append(std::string_view s) { return append(s.data(), s.size()); }
  char*& cursor() { return p_; }

  // Cuts the buffer to what was written; false when that is over the limit (the buffer then
  // holds its old content again).
  bool finish() {
    std::size_t used = written();
    if (failed_ || used > max_) {
      out_.resize(start_);
      return false;
    }
    out_.resize(used);
    return true;
  }
  void abandon() {
    failed_ = true;
    out_.resize(start_);
  }

private:
  std::size_t written() const { return static_cast<std::size_t>(p_ - base_); }

  bool grow(std::size_t n) {
    std::size_t used = written();
    std::size_t need = used + n;
    if (failed_ || need > max_ + kSlack) {
      failed_ = true;
      return false;
    }
    std::size_t size = std::max({need, used * 2, std::size_t{256}});
    size = std::min(size, max_ + kSlack);
    // Every byte up to `used` is already written; the rest is written before it is read.
    out_.resize_and_overwrite(size, [](char*, std::size_t k) { return k; });
    base_ = out_.data();
    p_ = base_ + used;
    end_ = base_ + size;
    return true;
  }

  std::string& out_;
  std::size_t start_;
  std::size_t max_;
  char* base_;
  char* p_;
  char* end_;
  bool failed_ = false;
};

// Length of the leading run of bytes that need no escaping.
inline std::size_t plain_run(const char* s, std::size_t n) {
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i below_space = _mm_set1_epi8(0x1F);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, below_space), v);
    __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control);
    int mask = _mm_movemask_epi8(special);
    if (mask != 0) {
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  }
#endif
  for (; i < n; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b == '"' || b == '\\' || b < 0x20) {
      break;
    }
  }
  return i;
}

// Writes one special byte as its escape; the room (six bytes) is reserved by the caller.
inline void put_escape(char*& p, unsigned char b) {
  *p++ = '\\';
  switch (b) {
  case '"':
    *p++ = '"';
    return;
  case '\\':
    *p++ = '\\';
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
    *p++ = 'u';
    *p++ = '0';
    *p++ = '0';
    *p++ = kHex[b >> 4];
    *p++ = kHex[b & 0xF];
  }
}

bool put_quoted(Sink& sink, std::string_view text) {
  const char* s = text.data();
  std::size_t n = text.size();
  // Opening quote, and the closing one when the whole string fits one piece.
  if (!sink.ensure(std::min(n, kChunk) * 6 + 2)) {
    return false;
  }
  sink.put('"');
  for (;;) {
    std::size_t k = std::min(n, kChunk);
    char*& p = sink.cursor();
    std::size_t i = 0;
    while (i < k) {
      std::size_t run = plain_run(s + i, k - i);
      std::memcpy(p, s + i, run);
      p += run;
      i += run;
      if (i < k) {
        put_escape(p, static_cast<unsigned char>(s[i]));
        ++i;
      }
    }
    s += k;
    n -= k;
    if (n == 0) {
      break;
    }
    if (!sink.ensure(std::min(n, kChunk) * 6 + 1)) {
      return false;
    }
  }
  if (!sink.ensure(1)) {
    return false;
  }
  sink.put('"');
  return true;
}

class Writer {
public:
  Writer(std::string& out, const WriteOptions& options)
      : sink_(out, options.max_bytes), unit_(options.indent), pretty_(!options.indent.empty()) {
    newline_.push_back('\n');
  }

  bool run(const JsonValue& root) {
    if (!put_value(root)) {
      return fail();
    }
    while (!frames_.empty()) {
      Frame& top = frames_.back();
      if (top.index == top.size) {
        bool object = top.object;
        frames_.pop_back();
        if (pretty_ && !put_newline(frames_.size())) {
          return fail();
        }
        if (!sink_.ensure(1)) {
          return fail();
        }
        sink_.put(object ? '}' : ']');
        continue;
      }
      std::size_t i = top.index++;
      if (i > 0) {
        if (!sink_.ensure(1)) {
          return fail();
        }
        sink_.put(',');
      }
      if (pretty_ && !put_newline(frames_.size())) {
        return fail();
      }
      const JsonValue* child;
      if (top.object) {
        const JsonMember& member = top.container->as_object().at(i);
        if (!put_quoted(sink_, member.key()) || !sink_.ensure(2)) {
          return fail();
        }
        sink_.put(':');
        if (pretty_) {
          sink_.put(' ');
        }
        child = &member.value;
      } else {
        child = &top.container->as_array()[i];
      }
      // `top` may dangle from here on: put_value can push a frame.
      if (!put_value(*child)) {
        return fail();
      }
    }
    return sink_.finish();
  }

private:
  struct Frame {
    const JsonValue* container;
    std::size_t index;
    std::size_t size;
    bool object;
  };

  bool fail() {
    sink_.abandon();
    return false;
  }

  // A line break and `depth` indent units.
  bool put_newline(std::size_t depth) {
    std::size_t len = 1 + depth * unit_.size();
    while (newline_.size() < len) {
      newline_.append(unit_);
    }
    if (len <= 64) {
      if (!sink_.ensure(len)) {
        return false;
      }
      sink_.put(newline_.data(), len);
      return true;
    }
    return sink_.append(newline_.data(), len);
  }

  // Writes a scalar or an empty container, or opens a container and pushes its frame.
  bool put_value(const JsonValue& v) {
    switch (v.kind()) {
    case JsonKind::Null:
      if (!sink_.ensure(4)) {
        return false;
      }
      sink_.put("null", 4);
      return true;
    case JsonKind::Bool:
      if (!sink_.ensure(5)) {
        return false;
      }
      if (v.as_bool()) {
        sink_.put("true", 4);
      } else {
        sink_.put("false", 5);
      }
      return true;
    case JsonKind::Number: {
      std::string_view text = v.number_text();
      if (text.size() <= 64) {
        if (!sink_.ensure(text.size())) {
          return false;
        }
        sink_.put(text.data(), text.size());
        return true;
      }
      return sink_.append(text);
    }
    case JsonKind::String:
      return put_quoted(sink_, v.as_string());
    case JsonKind::Array: {
      std::size_t n = v.as_array().size();
      if (!sink_.ensure(2)) {
        return false;
      }
      sink_.put('[');
      if (n == 0) {
        sink_.put(']');
      } else {
        frames_.push_back({&v, 0, n, false});
      }
      return true;
    }
    case JsonKind::Object: {
      std::size_t n = v.as_object().size();
      if (!sink_.ensure(2)) {
        return false;
      }
      sink_.put('{');
      if (n == 0) {
        sink_.put('}');
      } else {
        frames_.push_back({&v, 0, n, true});
      }
      return true;
    }
    }
    return true;
  }

  Sink sink_;
  std::string_view unit_;
  bool pretty_;
  std::string newline_;
  std::vector<Frame> frames_;
};

} // namespace

std::string WriteError::to_string() const {
  if (line == 0) {
    return reason;
  }
  return reason + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::expected<void, WriteError> write(const JsonValue& value, std::string& out,
                                      const WriteOptions& options) {
  Writer writer(out, options);
  if (!writer.run(value)) {
    return std::unexpected(
        WriteError{"output exceeds " + std::to_string(options.max_bytes) + " bytes", 0, 0});
  }
  return {};
}

void write_string(std::string_view text, std::string& out) {
  Sink sink(out, static_cast<std::size_t>(-1) - kSlack);
  put_quoted(sink, text);
  sink.finish();
}

} // namespace qn_json
