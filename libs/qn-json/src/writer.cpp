#include "qn_json/writer.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace qn_json {

void advise_huge_pages([[maybe_unused]] char* p, [[maybe_unused]] std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  auto first = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
  auto last = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(huge - 1);
  if (last > first) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#endif
}

namespace {

// Long runs are copied in pieces of at most this many bytes, so that no reservation asks for
// much more than the output needs.
constexpr std::size_t CHUNK = 4096;

// Buffers from this size on are asked for huge pages.
constexpr std::size_t HUGE_BUFFER = std::size_t{4} << 20;

// The output buffer: bytes are written through a raw pointer into the string. The writer sizes
// it once from the measured output length; growing geometrically (without zero-filling) is
// only a fallback. It is cut to the written size at the end.
class Sink {
public:
  Sink(std::string& out, std::size_t max_bytes)
      : out_(out), start_(out.size()), max_(std::min(max_bytes, SIZE_MAX / 2)), base_(out.data()),
        p_(out.data() + out.size()), end_(p_) {}

  // Makes room for exactly n more bytes in one allocation.
  void prepare(std::size_t n) {
    std::size_t used = written();
    std::size_t size = used + n;
    if (size < HUGE_BUFFER) {
      out_.resize_and_overwrite(size, [](char*, std::size_t k) { return k; });
    } else {
      // A fresh buffer, advised before anything touches it.
      std::string fresh;
      fresh.resize_and_overwrite(size, [&](char* p, std::size_t k) {
        advise_huge_pages(p, k);
        std::memcpy(p, base_, used);
        return k;
      });
      out_.swap(fresh);
    }
    base_ = out_.data();
    p_ = base_ + used;
    end_ = base_ + size;
  }

  // Room for n more bytes.
  bool ensure(std::size_t n) { return static_cast<std::size_t>(end_ - p_) >= n || grow(n); }
  void put(char c) { *p_++ = c; }
  void put(const char* s, std::size_t n) {
    std::memcpy(p_, s, n);
    p_ += n;
  }
  bool append(const char* s, std::size_t n) {
    while (n > 0) {
      std::size_t k = std::min(n, CHUNK);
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
    if (failed_ || need > max_) {
      failed_ = true;
      return false;
    }
    std::size_t size = std::max({need, used * 2, std::size_t{256}});
    size = std::min(size, max_);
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

inline std::size_t escape_size(unsigned char b) {
  switch (b) {
  case '"':
  case '\\':
  case '\b':
  case '\t':
  case '\n':
  case '\f':
  case '\r':
    return 2;
  default:
    return 6;
  }
}

// Every reservation is exact, so a buffer sized by measure() never has to grow.
bool put_quoted(Sink& sink, std::string_view text) {
  const char* s = text.data();
  std::size_t n = text.size();
  if (!sink.ensure(1)) {
    return false;
  }
  sink.put('"');
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = plain_run(s + i, n - i);
    if (run > 0) {
      if (!sink.append(s + i, run)) {
        return false;
      }
      i += run;
    }
    if (i < n) {
      auto b = static_cast<unsigned char>(s[i]);
      if (!sink.ensure(escape_size(b))) {
        return false;
      }
      write_escape(sink.cursor(), b);
      ++i;
    }
  }
  if (!sink.ensure(1)) {
    return false;
  }
  sink.put('"');
  return true;
}

// Length of the text quoted and escaped.
std::uint64_t quoted_size(std::string_view text) {
  const char* s = text.data();
  std::size_t n = text.size();
  std::uint64_t size = n + 2;
  std::size_t i = 0;
  while (i < n) {
    i += plain_run(s + i, n - i);
    if (i < n) {
      auto b = static_cast<unsigned char>(s[i]);
      size += escape_size(b) - 1;
      ++i;
    }
  }
  return size;
}

// The exact length of the output, or a number above `limit` as soon as it is known to be.
std::uint64_t measure(const JsonValue& root, std::size_t unit, std::uint64_t limit) {
  struct Frame {
    const JsonValue* container;
    std::size_t index;
  };
  std::vector<Frame> frames;
  std::uint64_t total = 0;
  auto scalar_or_open = [&](const JsonValue& v) {
    switch (v.kind()) {
    case JsonKind::Null:
      total += 4;
      break;
    case JsonKind::Bool:
      total += v.as_bool() ? 4 : 5;
      break;
    case JsonKind::Number:
      total += v.number_text().size();
      break;
    case JsonKind::String:
      total += quoted_size(v.as_string());
      break;
    case JsonKind::Array:
    case JsonKind::Object: {
      total += 2;
      std::size_t n = v.is_array() ? v.as_array().size() : v.as_object().size();
      if (n > 0) {
        std::uint64_t depth = frames.size() + 1;
        // Commas, and in pretty form a line break and indent before every child and before
        // the closing bracket.
        total += n - 1;
        if (unit > 0) {
          total += n * (1 + depth * unit) + 1 + (depth - 1) * unit;
        }
        frames.push_back({&v, 0});
      }
      break;
    }
    }
  };
  scalar_or_open(root);
  while (!frames.empty() && total <= limit) {
    Frame& top = frames.back();
    const JsonValue* c = top.container;
    if (c->is_array()) {
      const auto& items = c->as_array();
      if (top.index == items.size()) {
        frames.pop_back();
        continue;
      }
      scalar_or_open(items[top.index++]); // may push: `top` is not used again
    } else {
      const auto& members = c->as_object();
      if (top.index == members.size()) {
        frames.pop_back();
        continue;
      }
      const JsonMember& m = members.at(top.index++);
      total += quoted_size(m.key()) + (unit > 0 ? 2 : 1);
      scalar_or_open(m.value);
    }
  }
  return total;
}

class Writer {
public:
  Writer(std::string& out, const WriteOptions& options)
      : sink_(out, options.max_bytes), out_size_(out.size()), unit_(options.indent),
        pretty_(!options.indent.empty()) {
    newline_.push_back('\n');
  }

  bool run(const JsonValue& root, std::size_t max_bytes) {
    std::uint64_t room = max_bytes - std::min(max_bytes, out_size_);
    std::uint64_t size = measure(root, unit_.size(), room);
    if (size > room) {
      return fail();
    }
    sink_.prepare(static_cast<std::size_t>(size));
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
        if (!put_quoted(sink_, member.key()) || !sink_.ensure(pretty_ ? 2 : 1)) {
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
      if (!sink_.ensure(v.as_bool() ? 4 : 5)) {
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
      if (!sink_.ensure(n == 0 ? 2 : 1)) {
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
      if (!sink_.ensure(n == 0 ? 2 : 1)) {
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
  std::size_t out_size_;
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

std::expected<std::size_t, WriteError> write(const JsonValue& value, std::string& out,
                                             const WriteOptions& options) {
  std::size_t before = out.size();
  Writer writer(out, options);
  if (!writer.run(value, options.max_bytes)) {
    return std::unexpected(
        WriteError{"output exceeds " + std::to_string(options.max_bytes) + " bytes", 0, 0});
  }
  return out.size() - before;
}

void append_quoted(std::string& out, std::string_view text) {
  Sink sink(out, MAX_WRITE_BYTES);
  sink.prepare(quoted_size(text));
  put_quoted(sink, text);
  sink.finish();
}

} // namespace qn_json
