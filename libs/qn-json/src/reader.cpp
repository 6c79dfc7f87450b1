#include "qn_json/reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include "builder.hpp"
#include "reps.hpp"
#include "qn_json/scan.hpp"
#include "qn_json/unicode.hpp"

namespace qn_json {

namespace {

constexpr const char* EOF_LIST = "EOF while parsing a list";
constexpr const char* EOF_OBJECT = "EOF while parsing an object";
constexpr const char* EOF_STRING = "EOF while parsing a string";
constexpr const char* EOF_VALUE = "EOF while parsing a value";
constexpr const char* EXPECTED_VALUE = "expected value";
constexpr const char* EXPECTED_IDENT = "expected ident";
constexpr const char* INVALID_ESCAPE = "invalid escape";
constexpr const char* INVALID_NUMBER = "invalid number";
constexpr const char* INVALID_CODE_POINT = "invalid unicode code point";
constexpr const char* CONTROL_CHAR =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* KEY_MUST_BE_STRING = "key must be a string";
constexpr const char* LONE_SURROGATE = "lone leading surrogate in hex escape";
constexpr const char* END_OF_HEX_ESCAPE = "unexpected end of hex escape";
constexpr const char* TRAILING_COMMA = "trailing comma";
constexpr const char* TRAILING_CHARACTERS = "trailing characters";
constexpr const char* EXPECTED_COLON = "expected `:`";
constexpr const char* EXPECTED_LIST_COMMA_OR_END = "expected `,` or `]`";
constexpr const char* EXPECTED_OBJECT_COMMA_OR_END = "expected `,` or `}`";

using scan::is_digit;

// The reader's stack of values or keys. The builder moves whole runs off its top with byte
// copies, leaving them empty, so the run is dropped by lowering the size, without a
// destructor call per element. Values and keys hold no pointers into themselves, so the
// storage may move with realloc.
template <class T> class MovedOutStack {
public:
  MovedOutStack() = default;
  MovedOutStack(const MovedOutStack&) = delete;
  MovedOutStack& operator=(const MovedOutStack&) = delete;
  ~MovedOutStack() {
    clear();
    std::free(data_);
  }
  void push_back(T&& v) {
    if (size_ == cap_) {
      grow();
    }
    new (data_ + size_) T(std::move(v));
    ++size_;
  }
  T& back() noexcept { return data_[size_ - 1]; }
  T* data() noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  // Lowers the size to n; the elements above were all moved out.
  void drop_moved_out(std::size_t n) noexcept { size_ = n; }
  void clear() noexcept {
    for (std::size_t i = 0; i < size_; ++i) {
      data_[i].~T();
    }
    size_ = 0;
  }

private:
  void grow() {
    std::size_t cap = cap_ < 64 ? 64 : cap_ * 2;
    void* p = std::realloc(static_cast<void*>(data_), cap * sizeof(T));
    if (p == nullptr) {
      throw std::bad_alloc();
    }
    data_ = static_cast<T*>(p);
    cap_ = cap;
  }
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
};


// Every step takes the position it starts from and gives the position after what it read, or
// null after recording an error. The position stays in a register that way: kept in the reader,
// it would go through memory at every call and after every value stored.
class Reader {
public:
  Reader(std::string_view text, ReadOptions options)
      : text_(text), begin_(text.data()), p_(text.data()), end_(text.data() + text.size()),
        options_(options), arena_(detail::Arena::create()) {}
  ~Reader() {
    values_.clear();
    keys_.clear();
    arena_->finish();
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads one value; on failure `error_reason_` and `error_pos_` are set.
  bool read_value() {
    const char* p = read_value(p_);
    if (p == nullptr) {
      return false;
    }
    p_ = p;
    return true;
  }
  JsonValue take_value() { return std::move(values_.back()); }
  std::size_t offset() const { return offset_of(p_); }
  bool order_may_change() const { return order_may_change_; }
  std::size_t max_depth() const { return max_depth_; }
  void skip_space() { p_ = scan::skip_space(p_, end_); }
  bool at_end() const { return p_ == end_; }
  ReadError error() const { return make_read_error(text_, error_reason_, error_pos_); }
  // An error placed just past the byte about to be read (or at the end).
  void fail_peek(std::string reason) { fail_after(p_, std::move(reason)); }

private:
  struct Frame {
    bool is_object;
    // Whether the tree read so far holds only arena blocks (see JsonValue::bulk_blocks).
    bool clean;
    std::size_t value_start;
    std::size_t key_start;
    // The arena's block count when the container opened.
    std::size_t blocks_at_open;
    // Objects: whether a name that is not an array index was read, and the last index name.
    bool seen_plain = false;
    std::int64_t last_index = -1;
  };

  std::size_t offset_of(const char* at) const { return static_cast<std::size_t>(at - begin_); }

  // The arena blocks a closed container's tree holds when the whole tree is clean, so that
  // it can be freed at once; 0 (walk it) otherwise.
  std::uint32_t bulk_count(bool clean) const {
    return clean ? static_cast<std::uint32_t>(arena_->allocated() - frames_.back().blocks_at_open)
                 : 0;
  }

  // An error placed at `at` (just past what was consumed); gives null.
  const char* fail_at(const char* at, std::string reason) {
    error_reason_ = std::move(reason);
    error_pos_ = offset_of(at);
    return nullptr;
  }
  // An error placed just past the byte at `at` (or at the end); gives null.
  const char* fail_after(const char* at, std::string reason) {
    error_reason_ = std::move(reason);
    error_pos_ = std::min(text_.size(), offset_of(at) + 1);
    return nullptr;
  }

  // Whether a text lies in the document, fits inline and has 16 bytes to read from its start.
  bool in_place_short(std::string_view s) const {
    auto at = reinterpret_cast<std::uintptr_t>(s.data());
    auto first = reinterpret_cast<std::uintptr_t>(begin_);
    auto last = reinterpret_cast<std::uintptr_t>(end_);
    return s.size() <= detail::ShortText::INLINE && at >= first && at <= last && last - at >= 16;
  }
  JsonValue make_text(JsonKind kind, std::string_view s) {
    return in_place_short(s) ? detail::ValueBuilder::short_value(kind, s.data(), s.size())
                             : detail::ValueBuilder::text(kind, s, arena_);
  }

  // A string of at most ShortText::INLINE bytes without escapes or multi-byte characters, its
  // closing quote within 16 bytes of the opening one at p: gives the position past it and its
  // text, which has 16 readable bytes. Null for any other string.
  const char* read_short_plain(const char* p, std::string_view& out) const {
#ifdef __SSE2__
    if (end_ - p < 17) {
      return nullptr;
    }
    auto mask = static_cast<unsigned>(scan::string_special_mask(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1))));
    if (mask == 0) {
      return nullptr;
    }
    auto n = static_cast<std::size_t>(__builtin_ctz(mask));
    if (p[1 + n] != '"' || n > detail::ShortText::INLINE) {
      return nullptr;
    }
    out = std::string_view(p + 1, n);
    return p + n + 2;
#else
    (void)p;
    (void)out;
    return nullptr;
#endif
  }

  const char* read_value(const char* p);
  // Opens an array or object whose bracket was just read; null past the depth limit.
  const char* open_container(const char* p, bool is_object);
  [[gnu::always_inline]] const char* read_scalar(const char* p);
  // Reads the word `word` (null, true or false), whose first letter is at p.
  template <std::size_t N>
  [[gnu::always_inline]] const char* read_ident(const char* p, const char (&word)[N],
                                                JsonValue value);
  // The same byte by byte, up to the end of the text or the first byte that differs.
  const char* read_ident_bytes(const char* p, const char* word, JsonValue value);
  [[gnu::always_inline]] const char* read_number(const char* p);
  // Reads a string whose opening quote is at p; the text goes to `out`.
  const char* read_string(const char* p, std::string_view& out);
  const char* read_escape(const char* p);
  const char* read_hex4(const char* p, std::uint32_t& out);
  [[gnu::always_inline]] const char* read_key_and_colon(const char* p);
  void close_array();
  // `at` places the error of a refused repeated name.
  bool close_object(const char* at);

  std::string_view text_;
  const char* begin_;
  const char* p_;
  const char* end_;
  ReadOptions options_;
  MovedOutStack<JsonValue> values_;
  MovedOutStack<JsonText> keys_;
  std::vector<Frame> frames_;
  std::string scratch_;
  std::string error_reason_;
  std::size_t error_pos_ = 0;
  bool order_may_change_ = false;
  std::size_t max_depth_ = 0;
  detail::ObjectShape shape_;
  // The document's values come from one arena (see block.hpp).
  detail::Arena* arena_;
};

inline const char* Reader::open_container(const char* p, bool is_object) {
  frames_.push_back({is_object, true, values_.size(), keys_.size(), arena_->allocated()});
  max_depth_ = std::max(max_depth_, frames_.size());
  if (options_.max_depth != 0 && frames_.size() > options_.max_depth) {
    return fail_at(p, "recursion limit exceeded");
  }
  return p;
}

const char* Reader::read_value(const char* p) {
  const char* const end = end_;
  for (;;) {
    // Expecting a value.
    p = scan::skip_space(p, end);
    if (p == end) {
      return fail_after(p, EOF_VALUE);
    }
    if (*p == '[') {
      if (open_container(++p, false) == nullptr) {
        return nullptr;
      }
      p = scan::skip_space(p, end);
      if (p == end) {
        return fail_after(p, EOF_LIST);
      }
      if (*p != ']') {
        continue;
      }
      ++p;
      close_array();
    } else if (*p == '{') {
      if (open_container(++p, true) == nullptr) {
        return nullptr;
      }
      p = scan::skip_space(p, end);
      if (p == end) {
        return fail_after(p, EOF_OBJECT);
      }
      if (*p == '}') {
        ++p;
        if (!close_object(p)) {
          return nullptr;
        }
      } else {
        if (*p != '"') {
          return fail_after(p, KEY_MUST_BE_STRING);
        }
        if ((p = read_key_and_colon(p)) == nullptr) {
          return nullptr;
        }
        continue;
      }
    } else if ((p = read_scalar(p)) == nullptr) {
      return nullptr;
    }

    // A value is complete: close containers or move on to the next element.
    for (;;) {
      if (frames_.empty()) {
        return p;
      }
      const bool in_object = frames_.back().is_object;
      p = scan::skip_space(p, end);
      if (p == end) {
        return fail_after(p, in_object ? EOF_OBJECT : EOF_LIST);
      }
      char c = *p;
      if (c == ',') {
        p = scan::skip_space(p + 1, end);
        if (p == end) {
          return fail_after(p, EOF_VALUE);
        }
        if (*p == (in_object ? '}' : ']')) {
          return fail_after(p, TRAILING_COMMA);
        }
        if (in_object) {
          if (*p != '"') {
            return fail_after(p, KEY_MUST_BE_STRING);
          }
          if ((p = read_key_and_colon(p)) == nullptr) {
            return nullptr;
          }
        }
        break; // read the next value
      }
      if (!in_object && c == ']') {
        ++p;
        close_array();
      } else if (in_object && c == '}') {
        ++p;
        if (!close_object(p)) {
          return nullptr;
        }
      } else {
        return fail_after(p, in_object ? EXPECTED_OBJECT_COMMA_OR_END : EXPECTED_LIST_COMMA_OR_END);
      }
    }
  }
}

inline const char* Reader::read_key_and_colon(const char* p) {
  std::string_view key;
  const char* after = read_short_plain(p, key);
  const bool in_place = after != nullptr;
  if (!in_place && (after = read_string(p, key)) == nullptr) {
    return nullptr;
  }
  p = after;
  Frame& top = frames_.back();
  if (key.empty() || !is_digit(key[0])) {
    top.seen_plain = true;
  } else if (std::int64_t index = array_index_of(key); index < 0) {
    top.seen_plain = true;
  } else {
    order_may_change_ |= top.seen_plain || index <= top.last_index;
    top.last_index = index;
  }
  keys_.push_back(in_place || in_place_short(key)
                      ? detail::ValueBuilder::short_text<JsonText>(key.data(), key.size())
                      : detail::ValueBuilder::key(key, arena_));
  if (p != end_ && *p == ':') {
    return p + 1;
  }
  p = scan::skip_space(p, end_);
  if (p == end_) {
    return fail_after(p, EOF_OBJECT);
  }
  if (*p != ':') {
    return fail_after(p, EXPECTED_COLON);
  }
  return p + 1;
}

void Reader::close_array() {
  const Frame& f = frames_.back();
  std::size_t start = f.value_start;
  bool clean = f.clean;
  detail::ArrayRep* rep =
      detail::ValueBuilder::array_rep(values_.data() + start, values_.size() - start, arena_);
  std::uint32_t bulk = bulk_count(clean);
  frames_.pop_back();
  if (!clean && !frames_.empty()) {
    frames_.back().clean = false;
  }
  values_.drop_moved_out(start);
  values_.push_back(detail::ValueBuilder::container(JsonKind::Array, rep, bulk));
}

bool Reader::close_object(const char* at) {
  const Frame& f = frames_.back();
  std::size_t value_start = f.value_start;
  std::size_t key_start = f.key_start;
  std::size_t n = values_.size() - value_start;
  detail::ObjectRep* rep = nullptr;
  std::string duplicate;
  if (!detail::ValueBuilder::object(keys_.data() + key_start, values_.data() + value_start, n,
                                    arena_, options_.reject_duplicate_keys, shape_, rep,
                                    duplicate)) {
    frames_.pop_back();
    fail_at(at, "duplicate field `" + duplicate + "`");
    return false;
  }
  // A repeated name freed a value.
  bool clean = f.clean && (rep == nullptr ? 0 : rep->size) == n;
  std::uint32_t bulk = bulk_count(clean);
  frames_.pop_back();
  if (!clean && !frames_.empty()) {
    frames_.back().clean = false;
  }
  values_.drop_moved_out(value_start);
  keys_.drop_moved_out(key_start);
  values_.push_back(detail::ValueBuilder::container(JsonKind::Object, rep, bulk));
  return true;
}

inline const char* Reader::read_scalar(const char* p) {
  switch (*p) {
  case '"': {
    std::string_view s;
    if (const char* after = read_short_plain(p, s); after != nullptr) {
      values_.push_back(detail::ValueBuilder::short_value(JsonKind::String, s.data(), s.size()));
      return after;
    }
    if ((p = read_string(p, s)) == nullptr) {
      return nullptr;
    }
    values_.push_back(make_text(JsonKind::String, s));
    return p;
  }
  case 'n':
    return read_ident(p, "null", JsonValue());
  case 't':
    return read_ident(p, "true", JsonValue::boolean(true));
  case 'f':
    return read_ident(p, "false", JsonValue::boolean(false));
  case '-':
  case '0':
  case '1':
  case '2':
  case '3':
  case '4':
  case '5':
  case '6':
  case '7':
  case '8':
  case '9':
    return read_number(p);
  default:
    return fail_after(p, EXPECTED_VALUE);
  }
}

template <std::size_t N>
inline const char* Reader::read_ident(const char* p, const char (&word)[N], JsonValue value) {
  // The whole word in one compare; a mismatch or the end of the text goes byte by byte for
  // the error's place.
  constexpr std::size_t length = N - 1;
  static_assert(length <= 8);
  if (end_ - p >= 8) {
    std::uint64_t have;
    std::uint64_t want = 0;
    std::memcpy(&have, p, 8);
    std::memcpy(&want, word, length);
    constexpr std::uint64_t keep =
        length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
    if ((have & keep) == want) {
      values_.push_back(std::move(value));
      return p + length;
    }
  }
  return read_ident_bytes(p, word, std::move(value));
}

const char* Reader::read_ident_bytes(const char* p, const char* word, JsonValue value) {
  const char* rest = word + 1;
  ++p;
  for (; *rest != '\0'; ++rest) {
    if (p == end_) {
      return fail_at(p, EOF_VALUE);
    }
    if (*p++ != *rest) {
      return fail_at(p, EXPECTED_IDENT);
    }
  }
  values_.push_back(std::move(value));
  return p;
}

inline const char* Reader::read_number(const char* p) {
  const char* const start = p;
  const char* const end = end_;
#ifdef __SSE2__
  if (end - p >= 16) {
    if (const char* after = scan::number_end(p, end); after != nullptr) {
      auto n = static_cast<std::size_t>(after - p);
      values_.push_back(n <= detail::ShortText::INLINE
                            ? detail::ValueBuilder::short_value(JsonKind::Number, p, n)
                            : detail::ValueBuilder::text(JsonKind::Number, {p, n}, arena_));
      return after;
    }
  }
#endif
  if (*p == '-') {
    ++p;
  }
  if (p == end) {
    return fail_at(p, INVALID_NUMBER);
  }
  char first = *p++;
  if (first == '0') {
    if (p != end && is_digit(*p)) {
      return fail_after(p, INVALID_NUMBER);
    }
  } else if (is_digit(first)) {
    p = scan::skip_digits(p, end);
  } else {
    return fail_at(p, INVALID_NUMBER);
  }
  if (p != end && *p == '.') {
    ++p;
    const char* digits = p;
    p = scan::skip_digits(p, end);
    if (p == digits) {
      return fail_after(p, p == end ? EOF_VALUE : INVALID_NUMBER);
    }
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) {
      ++p;
    }
    if (p == end) {
      return fail_at(p, INVALID_NUMBER);
    }
    if (!is_digit(*p++)) {
      return fail_at(p, INVALID_NUMBER);
    }
    p = scan::skip_digits(p, end);
  }
  values_.push_back(
      make_text(JsonKind::Number, std::string_view(start, static_cast<std::size_t>(p - start))));
  return p;
}

const char* Reader::read_string(const char* p, std::string_view& out) {
  const char* const end = end_;
  ++p; // opening quote
  const char* run = p;
  bool escaped = false;
  for (;;) {
    p = scan::skip_plain(p, end);
    if (p == end) {
      return fail_at(p, EOF_STRING);
    }
    auto b = static_cast<unsigned char>(*p);
    if (b == '"') {
      if (escaped) {
        scratch_.append(run, p);
        out = scratch_;
      } else {
        out = std::string_view(run, static_cast<std::size_t>(p - run));
      }
      return p + 1;
    }
    if (b == '\\') {
      if (!escaped) {
        scratch_.clear();
        escaped = true;
      }
      scratch_.append(run, p);
      if ((p = read_escape(p + 1)) == nullptr) {
        return nullptr;
      }
      run = p;
      continue;
    }
    if (b < 0x20) {
      return fail_at(p + 1, CONTROL_CHAR);
    }
    // A run of multi-byte characters: a wide check of the whole run where it can; else the
    // common two- and three-byte forms are checked here, the rest by the general check.
    if (const char* checked = scan::skip_valid_text(p, end); checked != p) {
      p = checked;
      continue;
    }
    do {
      std::size_t len = scan::common_multibyte_length(p, end);
      if (len == 0) {
        len = valid_utf8_sequence(text_, offset_of(p));
      }
      if (len == 0) {
        return fail_at(p + 1, INVALID_CODE_POINT);
      }
      p += len;
    } while (p != end && static_cast<unsigned char>(*p) >= 0x80);
  }
}

const char* Reader::read_hex4(const char* p, std::uint32_t& out) {
  if (end_ - p < 4) {
    return fail_at(end_, EOF_STRING);
  }
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    int h = hex_value(p[i]);
    if (h < 0) {
      return fail_at(p + 4, INVALID_ESCAPE);
    }
    v = (v << 4) | static_cast<std::uint32_t>(h);
  }
  out = v;
  return p + 4;
}

const char* Reader::read_escape(const char* p) {
  if (p == end_) {
    return fail_at(p, EOF_STRING);
  }
  char c = *p++;
  if (int v = short_escape_value(c); v >= 0) {
    scratch_.push_back(static_cast<char>(v));
    return p;
  }
  if (c != 'u') {
    return fail_at(p, INVALID_ESCAPE);
  }
  std::uint32_t first;
  if ((p = read_hex4(p, first)) == nullptr) {
    return nullptr;
  }
  if (first >= 0xDC00 && first <= 0xDFFF) {
    return fail_at(p, LONE_SURROGATE);
  }
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(scratch_, first);
    return p;
  }
  // A leading surrogate must be followed by an escaped trailing one.
  if (p == end_) {
    return fail_at(p, EOF_STRING);
  }
  if (*p != '\\') {
    return fail_at(p + 1, END_OF_HEX_ESCAPE);
  }
  ++p;
  if (p == end_) {
    return fail_at(p, EOF_STRING);
  }
  if (*p != 'u') {
    return fail_at(p + 1, END_OF_HEX_ESCAPE);
  }
  ++p;
  std::uint32_t second;
  if ((p = read_hex4(p, second)) == nullptr) {
    return nullptr;
  }
  if (second < 0xDC00 || second > 0xDFFF) {
    return fail_at(p, LONE_SURROGATE);
  }
  append_utf8(scratch_, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
  return p;
}

} // namespace

std::int64_t array_index_of(std::string_view key) noexcept {
  if (key.empty() || key.size() > 10 || (key[0] == '0' && key.size() > 1)) {
    return -1;
  }
  std::int64_t v = 0;
  for (char c : key) {
    if (!is_digit(c)) {
      return -1;
    }
    v = v * 10 + (c - '0');
  }
  return v <= 4'294'967'294 ? v : -1;
}

std::expected<ReadPrefix, ReadError> read_prefix(std::string_view text, ReadOptions options) {
  Reader reader(text, options);
  if (!reader.read_value()) {
    return std::unexpected(reader.error());
  }
  return ReadPrefix{reader.take_value(), reader.offset(), reader.order_may_change(),
                    reader.max_depth()};
}

std::expected<JsonValue, ReadError> read(std::string_view text, ReadOptions options) {
  Reader reader(text, options);
  if (!reader.read_value()) {
    return std::unexpected(reader.error());
  }
  reader.skip_space();
  if (!reader.at_end()) {
    reader.fail_peek(TRAILING_CHARACTERS);
    return std::unexpected(reader.error());
  }
  return reader.take_value();
}

} // namespace qn_json
