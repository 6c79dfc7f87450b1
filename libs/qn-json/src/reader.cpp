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
  bool read_value();
  JsonValue take_value() { return std::move(values_.back()); }
  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
  bool order_may_change() const { return order_may_change_; }
  std::size_t max_depth() const { return max_depth_; }
  void skip_space() { p_ = scan::skip_space(p_, end_); }
  bool at_end() const { return p_ == end_; }
  ReadError error() const { return make_read_error(text_, error_reason_, error_pos_); }
  // An error placed just past the byte about to be read (or at the end).
  bool fail_peek(std::string reason) {
    error_reason_ = std::move(reason);
    error_pos_ = std::min(text_.size(), offset() + 1);
    return false;
  }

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

  // The arena blocks a closed container's tree holds when the whole tree is clean, so that
  // it can be freed at once; 0 (walk it) otherwise.
  std::uint32_t bulk_count(bool clean) const {
    return clean ? static_cast<std::uint32_t>(arena_->allocated() - frames_.back().blocks_at_open)
                 : 0;
  }

  // An error placed at the current position (just past what was consumed).
  bool fail_here(std::string reason) {
    error_reason_ = std::move(reason);
    error_pos_ = offset();
    return false;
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
  // closing quote within 16 bytes of the opening one at p_: moves past it and gives its text,
  // which has 16 readable bytes. False, without moving, for any other string.
  bool read_short_plain(std::string_view& out) {
#ifdef __SSE2__
    if (end_ - p_ < 17) {
      return false;
    }
    auto mask = static_cast<unsigned>(scan::string_special_mask(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + 1))));
    if (mask == 0) {
      return false;
    }
    auto n = static_cast<std::size_t>(__builtin_ctz(mask));
    if (p_[1 + n] != '"' || n > detail::ShortText::INLINE) {
      return false;
    }
    out = std::string_view(p_ + 1, n);
    p_ += n + 2;
    return true;
#else
    (void)out;
    return false;
#endif
  }

  [[gnu::always_inline]] bool read_scalar();
  // Reads the word `word` (null, true or false), whose first letter is at p_.
  template <std::size_t N> bool read_ident(const char (&word)[N], JsonValue value);
  bool read_number();
  // Reads a string whose opening quote is at p_; the text goes to `out`.
  bool read_string(std::string_view& out);
  bool read_escape();
  bool read_hex4(std::uint32_t& out);
  bool read_key_and_colon();
  bool close_array();
  bool close_object();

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

bool Reader::read_value() {
  for (;;) {
    // Expecting a value.
    skip_space();
    if (p_ == end_) {
      return fail_peek(EOF_VALUE);
    }
    if (*p_ == '[') {
      ++p_;
      frames_.push_back({false, true, values_.size(), keys_.size(), arena_->allocated()});
      max_depth_ = std::max(max_depth_, frames_.size());
      if (options_.max_depth != 0 && frames_.size() > options_.max_depth) {
        return fail_here("recursion limit exceeded");
      }
      skip_space();
      if (p_ == end_) {
        return fail_peek(EOF_LIST);
      }
      if (*p_ != ']') {
        continue;
      }
      ++p_;
      close_array();
    } else if (*p_ == '{') {
      ++p_;
      frames_.push_back({true, true, values_.size(), keys_.size(), arena_->allocated()});
      max_depth_ = std::max(max_depth_, frames_.size());
      if (options_.max_depth != 0 && frames_.size() > options_.max_depth) {
        return fail_here("recursion limit exceeded");
      }
      skip_space();
      if (p_ == end_) {
        return fail_peek(EOF_OBJECT);
      }
      if (*p_ == '}') {
        ++p_;
        if (!close_object()) {
          return false;
        }
      } else {
        if (*p_ != '"') {
          return fail_peek(KEY_MUST_BE_STRING);
        }
        if (!read_key_and_colon()) {
          return false;
        }
        continue;
      }
    } else if (!read_scalar()) {
      return false;
    }

    // A value is complete: close containers or move on to the next element.
    for (;;) {
      if (frames_.empty()) {
        return true;
      }
      Frame& top = frames_.back();
      skip_space();
      if (p_ == end_) {
        return fail_peek(top.is_object ? EOF_OBJECT : EOF_LIST);
      }
      char c = *p_;
      if (c == ',') {
        ++p_;
        skip_space();
        if (p_ == end_) {
          return fail_peek(EOF_VALUE);
        }
        if (*p_ == (top.is_object ? '}' : ']')) {
          return fail_peek(TRAILING_COMMA);
        }
        if (top.is_object) {
          if (*p_ != '"') {
            return fail_peek(KEY_MUST_BE_STRING);
          }
          if (!read_key_and_colon()) {
            return false;
          }
        }
        break; // read the next value
      }
      if (!top.is_object && c == ']') {
        ++p_;
        close_array();
      } else if (top.is_object && c == '}') {
        ++p_;
        if (!close_object()) {
          return false;
        }
      } else {
        return fail_peek(top.is_object ? EXPECTED_OBJECT_COMMA_OR_END : EXPECTED_LIST_COMMA_OR_END);
      }
    }
  }
}

bool Reader::read_key_and_colon() {
  std::string_view key;
  const bool in_place = read_short_plain(key);
  if (!in_place && !read_string(key)) {
    return false;
  }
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
  if (p_ != end_ && *p_ == ':') {
    ++p_;
    return true;
  }
  skip_space();
  if (p_ == end_) {
    return fail_peek(EOF_OBJECT);
  }
  if (*p_ != ':') {
    return fail_peek(EXPECTED_COLON);
  }
  ++p_;
  return true;
}

bool Reader::close_array() {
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
  return true;
}

bool Reader::close_object() {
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
    error_reason_ = "duplicate field `" + duplicate + "`";
    error_pos_ = offset();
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

inline bool Reader::read_scalar() {
  switch (*p_) {
  case '"': {
    std::string_view s;
    if (read_short_plain(s)) {
      values_.push_back(detail::ValueBuilder::short_value(JsonKind::String, s.data(), s.size()));
      return true;
    }
    if (!read_string(s)) {
      return false;
    }
    values_.push_back(make_text(JsonKind::String, s));
    return true;
  }
  case 'n':
    return read_ident("null", JsonValue());
  case 't':
    return read_ident("true", JsonValue::boolean(true));
  case 'f':
    return read_ident("false", JsonValue::boolean(false));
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
    return read_number();
  default:
    return fail_peek(EXPECTED_VALUE);
  }
}

template <std::size_t N> bool Reader::read_ident(const char (&word)[N], JsonValue value) {
  // The whole word in one compare; a mismatch or the end of the text goes byte by byte for
  // the error's place.
  constexpr std::size_t length = N - 1;
  static_assert(length <= 8);
  if (end_ - p_ >= 8) {
    std::uint64_t have;
    std::uint64_t want = 0;
    std::memcpy(&have, p_, 8);
    std::memcpy(&want, word, length);
    constexpr std::uint64_t keep =
        length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
    if ((have & keep) == want) {
      p_ += length;
      values_.push_back(std::move(value));
      return true;
    }
  }
  const char* rest = word + 1;
  ++p_;
  for (; *rest != '\0'; ++rest) {
    if (p_ == end_) {
      return fail_here(EOF_VALUE);
    }
    if (*p_++ != *rest) {
      return fail_here(EXPECTED_IDENT);
    }
  }
  values_.push_back(std::move(value));
  return true;
}

bool Reader::read_number() {
  const char* start = p_;
  if (*p_ == '-') {
    ++p_;
  }
  if (p_ == end_) {
    return fail_here(INVALID_NUMBER);
  }
  char first = *p_++;
  if (first == '0') {
    if (p_ != end_ && is_digit(*p_)) {
      return fail_peek(INVALID_NUMBER);
    }
  } else if (is_digit(first)) {
    p_ = scan::skip_digits(p_, end_);
  } else {
    return fail_here(INVALID_NUMBER);
  }
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    const char* digits = p_;
    p_ = scan::skip_digits(p_, end_);
    if (p_ == digits) {
      return fail_peek(p_ == end_ ? EOF_VALUE : INVALID_NUMBER);
    }
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
      ++p_;
    }
    if (p_ == end_) {
      return fail_here(INVALID_NUMBER);
    }
    if (!is_digit(*p_++)) {
      return fail_here(INVALID_NUMBER);
    }
    p_ = scan::skip_digits(p_, end_);
  }
  values_.push_back(
      make_text(JsonKind::Number, std::string_view(start, static_cast<std::size_t>(p_ - start))));
  return true;
}

bool Reader::read_string(std::string_view& out) {
  ++p_; // opening quote
  const char* run = p_;
  bool escaped = false;
  for (;;) {
    p_ = scan::skip_plain(p_, end_);
    if (p_ == end_) {
      return fail_here(EOF_STRING);
    }
    auto b = static_cast<unsigned char>(*p_);
    if (b == '"') {
      if (escaped) {
        scratch_.append(run, p_);
        out = scratch_;
      } else {
        out = std::string_view(run, static_cast<std::size_t>(p_ - run));
      }
      ++p_;
      return true;
    }
    if (b == '\\') {
      if (!escaped) {
        scratch_.clear();
        escaped = true;
      }
      scratch_.append(run, p_);
      ++p_;
      if (!read_escape()) {
        return false;
      }
      run = p_;
      continue;
    }
    if (b < 0x20) {
      ++p_;
      return fail_here(CONTROL_CHAR);
    }
    // A run of multi-byte characters: a wide check of the whole run where it can; else the
    // common two- and three-byte forms are checked here, the rest by the general check.
    if (const char* checked = scan::skip_valid_text(p_, end_); checked != p_) {
      p_ = checked;
      continue;
    }
    do {
      std::size_t len = scan::common_multibyte_length(p_, end_);
      if (len == 0) {
        len = valid_utf8_sequence(text_, offset());
      }
      if (len == 0) {
        ++p_;
        return fail_here(INVALID_CODE_POINT);
      }
      p_ += len;
    } while (p_ != end_ && static_cast<unsigned char>(*p_) >= 0x80);
  }
}

bool Reader::read_hex4(std::uint32_t& out) {
  if (end_ - p_ < 4) {
    p_ = end_;
    return fail_here(EOF_STRING);
  }
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    int h = hex_value(p_[i]);
    if (h < 0) {
      p_ += 4;
      return fail_here(INVALID_ESCAPE);
    }
    v = (v << 4) | static_cast<std::uint32_t>(h);
  }
  p_ += 4;
  out = v;
  return true;
}

bool Reader::read_escape() {
  if (p_ == end_) {
    return fail_here(EOF_STRING);
  }
  char c = *p_++;
  if (int v = short_escape_value(c); v >= 0) {
    scratch_.push_back(static_cast<char>(v));
    return true;
  }
  if (c != 'u') {
    return fail_here(INVALID_ESCAPE);
  }
  std::uint32_t first;
  if (!read_hex4(first)) {
    return false;
  }
  if (first >= 0xDC00 && first <= 0xDFFF) {
    return fail_here(LONE_SURROGATE);
  }
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(scratch_, first);
    return true;
  }
  // A leading surrogate must be followed by an escaped trailing one.
  if (p_ == end_) {
    return fail_here(EOF_STRING);
  }
  if (*p_ != '\\') {
    ++p_;
    return fail_here(END_OF_HEX_ESCAPE);
  }
  ++p_;
  if (p_ == end_) {
    return fail_here(EOF_STRING);
  }
  if (*p_ != 'u') {
    ++p_;
    return fail_here(END_OF_HEX_ESCAPE);
  }
  ++p_;
  std::uint32_t second;
  if (!read_hex4(second)) {
    return false;
  }
  if (second < 0xDC00 || second > 0xDFFF) {
    return fail_here(LONE_SURROGATE);
  }
  append_utf8(scratch_, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
  return true;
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

std::string ReadError::to_string() const {
  if (line == 0) {
    return reason;
  }
  return reason + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

ReadError make_read_error(std::string_view text, std::string reason, std::size_t position) {
  position = std::min(position, text.size());
  std::string_view before = text.substr(0, position);
  std::uint64_t line =
      1 + static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
  std::size_t last_lf = before.rfind('\n');
  std::uint64_t column = last_lf == std::string_view::npos ? position : position - last_lf - 1;
  return ReadError{std::move(reason), line, column, position};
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
