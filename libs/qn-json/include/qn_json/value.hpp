#pragma once
// The one JSON value type of the program: null, bool, number (kept as its source text),
// string, array and object (members in insertion order). Values are 16 bytes; short texts
// live inline. Copying, comparing and destroying never recurse, so any depth is safe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn_json {

namespace detail {
// 15 bytes holding either up to 14 characters inline (length in the last byte) or a heap
// pointer and a 32-bit length (the last byte then holds kHeapMark).
struct ShortText {
  static constexpr std::size_t kInline = 14;
  static constexpr unsigned char kHeapMark = 0xFF;
  static void init(unsigned char* buf, std::string_view s);
  static void destroy(unsigned char* buf) noexcept;
  static std::string_view view(const unsigned char* buf) noexcept;
  static void copy(unsigned char* dst, const unsigned char* src);
};
class KeyIndex;
} // namespace detail

// A compact immutable string: object keys.
class alignas(8) JsonText {
public:
  JsonText() noexcept : buf_{} {}
  explicit JsonText(std::string_view s) { detail::ShortText::init(buf_, s); }
  JsonText(const JsonText& o) { detail::ShortText::copy(buf_, o.buf_); }
  JsonText(JsonText&& o) noexcept;
  JsonText& operator=(const JsonText& o);
  JsonText& operator=(JsonText&& o) noexcept;
  ~JsonText() { detail::ShortText::destroy(buf_); }

  std::string_view view() const noexcept { return detail::ShortText::view(buf_); }
  operator std::string_view() const noexcept { return view(); }
  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return view().empty(); }
  friend bool operator==(const JsonText& a, const JsonText& b) noexcept {
    return a.view() == b.view();
  }

private:
  unsigned char buf_[15];
  unsigned char unused_ = 0;
};

enum class JsonKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

class JsonObject;
class JsonValue;
using JsonArray = std::vector<JsonValue>;

class alignas(8) JsonValue {
public:
  JsonValue() noexcept : buf_{}, kind_(JsonKind::Null) {}
  JsonValue(std::nullptr_t) noexcept : buf_{}, kind_(JsonKind::Null) {}
  static JsonValue null() noexcept { return JsonValue(); }
  static JsonValue boolean(bool b) noexcept;
  // The text must be a number's source text; it is kept as given.
  static JsonValue number(std::string_view text);
  static JsonValue string(std::string_view text);
  static JsonValue array();
  static JsonValue array(JsonArray items);
  static JsonValue object();
  static JsonValue object(JsonObject members);

  JsonValue(const JsonValue& o);
  JsonValue(JsonValue&& o) noexcept;
  JsonValue& operator=(const JsonValue& o);
  JsonValue& operator=(JsonValue&& o) noexcept;
  ~JsonValue();

  JsonKind kind() const noexcept { return kind_; }
  bool is_null() const noexcept { return kind_ == JsonKind::Null; }
  bool is_bool() const noexcept { return kind_ == JsonKind::Bool; }
  bool is_number() const noexcept { return kind_ == JsonKind::Number; }
  bool is_string() const noexcept { return kind_ == JsonKind::String; }
  bool is_array() const noexcept { return kind_ == JsonKind::Array; }
  bool is_object() const noexcept { return kind_ == JsonKind::Object; }

  // Accessors require the matching kind.
  bool as_bool() const noexcept { return buf_[0] != 0; }
  std::string_view number_text() const noexcept { return detail::ShortText::view(buf_); }
  std::string_view as_string() const noexcept { return detail::ShortText::view(buf_); }
  // The text of a number or a string.
  std::string_view text() const noexcept { return detail::ShortText::view(buf_); }
  JsonArray& as_array() noexcept { return *pointer<JsonArray>(); }
  const JsonArray& as_array() const noexcept { return *pointer<JsonArray>(); }
  JsonObject& as_object() noexcept { return *pointer<JsonObject>(); }
  const JsonObject& as_object() const noexcept { return *pointer<JsonObject>(); }

  // Null when this is not an object or the key is missing.
  const JsonValue* find(std::string_view key) const noexcept;
  JsonValue* find(std::string_view key) noexcept;

  // Structural equality; numbers compare by text, object members in order.
  friend bool operator==(const JsonValue& a, const JsonValue& b) noexcept;

private:
  template <class T> T* pointer() const noexcept {
    T* p;
    __builtin_memcpy(&p, buf_, sizeof p);
    return p;
  }
  void set_pointer(const void* p) noexcept { __builtin_memcpy(buf_, &p, sizeof p); }
  bool is_container() const noexcept {
    return kind_ == JsonKind::Array || kind_ == JsonKind::Object;
  }
  // Takes a container's children out so that deleting it recurses no deeper.
  void destroy() noexcept;
  static void copy_into(JsonValue& dst, const JsonValue& src);

  unsigned char buf_[15];
  JsonKind kind_;

  friend class JsonObject;
};

static_assert(sizeof(JsonValue) == 16);
static_assert(sizeof(JsonText) == 16);

class JsonMember {
public:
  JsonMember(JsonText key, JsonValue value) : key_(std::move(key)), value(std::move(value)) {}
  std::string_view key() const noexcept { return key_.view(); }
  const JsonText& key_text() const noexcept { return key_; }

private:
  JsonText key_;

public:
  JsonValue value;
  friend class JsonObject;
  friend class JsonValue;
};

// Members in insertion order. A repeated key keeps its first place and takes the new value.
// Objects with many members get a hash index beside the list, so lookups stay constant time.
class JsonObject {
public:
  JsonObject();
  JsonObject(const JsonObject& o);
  JsonObject(JsonObject&& o) noexcept;
  JsonObject& operator=(const JsonObject& o);
  JsonObject& operator=(JsonObject&& o) noexcept;
  ~JsonObject();

  std::size_t size() const noexcept { return members_.size(); }
  bool empty() const noexcept { return members_.empty(); }
  void reserve(std::size_t n) { members_.reserve(n); }
  void clear() noexcept;

  using iterator = std::vector<JsonMember>::iterator;
  using const_iterator = std::vector<JsonMember>::const_iterator;
  iterator begin() noexcept { return members_.begin(); }
  iterator end() noexcept { return members_.end(); }
  const_iterator begin() const noexcept { return members_.begin(); }
  const_iterator end() const noexcept { return members_.end(); }
  JsonMember& at(std::size_t i) noexcept { return members_[i]; }
  const JsonMember& at(std::size_t i) const noexcept { return members_[i]; }

  const JsonValue* find(std::string_view key) const noexcept;
  JsonValue* find(std::string_view key) noexcept;
  bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
  // Position of the key in member order, or npos.
  std::size_t index_of(std::string_view key) const noexcept;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Inserts at the end, or replaces the value of an existing key in place.
  // Returns the stored value and whether the key was new.
  std::pair<JsonValue*, bool> insert(std::string_view key, JsonValue value);
  std::pair<JsonValue*, bool> insert(JsonText key, JsonValue value);
  // The value of the key, inserting null at the end when missing.
  JsonValue& operator[](std::string_view key);
  bool erase(std::string_view key);

  // Reorders the members with a stable sort by key.
  template <class Less> void stable_sort_by_key(Less less);

  friend bool operator==(const JsonObject& a, const JsonObject& b) noexcept;

private:
  void rebuild_index();
  void after_reorder();

  std::vector<JsonMember> members_;
  std::unique_ptr<detail::KeyIndex> index_;
  friend class JsonValue;
};

} // namespace qn_json

#include <algorithm>

namespace qn_json {
template <class Less> void JsonObject::stable_sort_by_key(Less less) {
  std::stable_sort(members_.begin(), members_.end(),
                   [&](const JsonMember& a, const JsonMember& b) { return less(a.key(), b.key()); });
  after_reorder();
}
} // namespace qn_json
