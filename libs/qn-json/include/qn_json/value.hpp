#pragma once
// The one JSON value type of the program: null, bool, number (kept as its source text),
// string, array and object (members in insertion order). Values are 16 bytes; short texts
// live inline, and each array or object is one heap block (none while empty). Copying,
// comparing and destroying never recurse, so any depth is safe.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace qn_json {

namespace detail {
// 15 bytes holding either up to 14 characters inline (length in the last byte) or a heap
// pointer and a 32-bit length (the last byte then holds HEAP_MARK).
class Arena;
struct ValueBuilder;
struct ShortText {
  static constexpr std::size_t INLINE = 14;
  static constexpr unsigned char HEAP_MARK = 0xFF;
  static void init(unsigned char* buf, std::string_view s, Arena* arena = nullptr);
  static void destroy(unsigned char* buf) noexcept;
  // Inline: every lookup and every name the readers build goes through it.
  static std::string_view view(const unsigned char* buf) noexcept {
    if (buf[INLINE] != HEAP_MARK) {
      return {reinterpret_cast<const char*>(buf), buf[INLINE]};
    }
    const char* heap;
    std::uint32_t len;
    __builtin_memcpy(&heap, buf, sizeof heap);
    __builtin_memcpy(&len, buf + 8, sizeof len);
    return {heap, len};
  }
  static void copy(unsigned char* dst, const unsigned char* src);
};
class KeyIndex;
struct ArrayRep;
struct ObjectRep;
} // namespace detail

// A compact immutable string: object keys.
class alignas(8) JsonText {
public:
  JsonText() noexcept : buf_{} {}
  explicit JsonText(std::string_view s) { detail::ShortText::init(buf_, s); }
  JsonText(const JsonText& o) { detail::ShortText::copy(buf_, o.buf_); }
  // Texts hold no pointers into themselves: a byte copy moves them.
  JsonText(JsonText&& o) noexcept {
    __builtin_memcpy(static_cast<void*>(this), &o, sizeof *this);
    o.buf_[detail::ShortText::INLINE] = 0;
  }
  JsonText& operator=(const JsonText& o);
  JsonText& operator=(JsonText&& o) noexcept;
  ~JsonText() {
    if (buf_[detail::ShortText::INLINE] == detail::ShortText::HEAP_MARK) {
      detail::ShortText::destroy(buf_);
    }
  }

  std::string_view view() const noexcept { return detail::ShortText::view(buf_); }
  operator std::string_view() const noexcept { return view(); }
  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return view().empty(); }
  friend bool operator==(const JsonText& a, const JsonText& b) noexcept {
    return a.view() == b.view();
  }

private:
  unsigned char buf_[15];
  [[maybe_unused]] unsigned char unused_ = 0; // kept zero: equal inline keys compare bytewise
  friend struct detail::ValueBuilder;
  friend class JsonValue;
};

enum class JsonKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

class JsonValue;
class JsonMember;

// The elements of an array: a vector-like handle to one heap block.
class JsonArray {
public:
  using value_type = JsonValue;
  using iterator = JsonValue*;
  using const_iterator = const JsonValue*;

  JsonArray() noexcept = default;
  JsonArray(std::initializer_list<JsonValue> items);
  // n copies of a value.
  JsonArray(std::size_t n, const JsonValue& v);
  JsonArray(const JsonArray& o);
  JsonArray(JsonArray&& o) noexcept : rep_(std::exchange(o.rep_, nullptr)) {}
  JsonArray& operator=(const JsonArray& o);
  JsonArray& operator=(JsonArray&& o) noexcept;
  ~JsonArray();

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  std::size_t capacity() const noexcept;
  void reserve(std::size_t n);
  void resize(std::size_t n);
  void clear() noexcept;

  JsonValue* data() noexcept;
  const JsonValue* data() const noexcept;
  iterator begin() noexcept { return data(); }
  iterator end() noexcept;
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept;
  JsonValue& operator[](std::size_t i) noexcept;
  const JsonValue& operator[](std::size_t i) const noexcept;
  JsonValue& front() noexcept;
  const JsonValue& front() const noexcept;
  JsonValue& back() noexcept;
  const JsonValue& back() const noexcept;

  void push_back(JsonValue v);
  template <class... Args> JsonValue& emplace_back(Args&&... args);
  void pop_back() noexcept;
  iterator insert(const_iterator pos, JsonValue v);
  iterator erase(const_iterator pos);

  friend bool operator==(const JsonArray& a, const JsonArray& b) noexcept;

private:
  void grow_for(std::size_t n);
  detail::ArrayRep* rep_ = nullptr;
  friend class JsonValue;
  friend struct detail::ValueBuilder;
};

// Members in insertion order: a handle to one heap block. A repeated key keeps its first place
// and takes the new value. Objects with many members get a hash index beside the list, so
// lookups stay constant time.
class JsonObject {
public:
  using iterator = JsonMember*;
  using const_iterator = const JsonMember*;

  JsonObject() noexcept = default;
  JsonObject(const JsonObject& o);
  JsonObject(JsonObject&& o) noexcept : rep_(std::exchange(o.rep_, nullptr)) {}
  JsonObject& operator=(const JsonObject& o);
  JsonObject& operator=(JsonObject&& o) noexcept;
  ~JsonObject();

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  void reserve(std::size_t n);
  void clear() noexcept;

  iterator begin() noexcept;
  iterator end() noexcept;
  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;
  JsonMember& at(std::size_t i) noexcept;
  const JsonMember& at(std::size_t i) const noexcept;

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
  // Appends a member whose key the caller knows is not in the object, without looking it up
  // (a key already there would be left twice).
  void append_new(JsonText key, JsonValue value);
  // The value of the key, inserting null at the end when missing.
  JsonValue& operator[](std::string_view key);
  bool erase(std::string_view key);

  // Reorders the members with a stable sort by key.
  template <class Less> void stable_sort_by_key(Less less);

  friend bool operator==(const JsonObject& a, const JsonObject& b) noexcept;

private:
  void grow_for(std::size_t n);
  void append(JsonText&& key, JsonValue&& value);
  // With an index that has room and a free member place, one probe finds or places a key.
  bool can_insert_in_one_probe() const noexcept;
  std::pair<JsonValue*, bool> insert_in_one_probe(JsonText&& key, JsonValue&& value);
  void rebuild_index();
  detail::ObjectRep* rep_ = nullptr;
  friend class JsonValue;
  friend struct detail::ValueBuilder;
};

class alignas(8) JsonValue {
public:
  JsonValue() noexcept : buf_{}, kind_(JsonKind::Null) {}
  JsonValue(std::nullptr_t) noexcept : buf_{}, kind_(JsonKind::Null) {}
  static JsonValue null() noexcept { return JsonValue(); }
  static JsonValue boolean(bool b) noexcept;
  // The text must be a number's source text; it is kept as given.
  static JsonValue number(std::string_view text);
  static JsonValue string(std::string_view text);
  static JsonValue array(JsonArray items = {}) noexcept;
  static JsonValue object(JsonObject members = {}) noexcept;

  JsonValue(const JsonValue& o);
  // Values hold no pointers into themselves: a byte copy moves them.
  JsonValue(JsonValue&& o) noexcept {
    __builtin_memcpy(static_cast<void*>(this), &o, sizeof *this);
    o.kind_ = JsonKind::Null;
  }
  JsonValue& operator=(const JsonValue& o);
  JsonValue& operator=(JsonValue&& o) noexcept;
  ~JsonValue() {
    if (kind_ >= JsonKind::Number) {
      destroy();
    }
  }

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
  // Mutable access to a container gives up its whole-tree release (see bulk_blocks_).
  JsonArray& as_array() noexcept {
    forget_bulk();
    return *reinterpret_cast<JsonArray*>(buf_);
  }
  const JsonArray& as_array() const noexcept { return *reinterpret_cast<const JsonArray*>(buf_); }
  JsonObject& as_object() noexcept {
    forget_bulk();
    return *reinterpret_cast<JsonObject*>(buf_);
  }
  const JsonObject& as_object() const noexcept {
    return *reinterpret_cast<const JsonObject*>(buf_);
  }

  // Null when this is not an object or the key is missing.
  const JsonValue* find(std::string_view key) const noexcept;
  JsonValue* find(std::string_view key) noexcept;

  // Structural equality; numbers compare by text, object members in order.
  friend bool operator==(const JsonValue& a, const JsonValue& b) noexcept;

private:
  bool is_container() const noexcept {
    return kind_ == JsonKind::Array || kind_ == JsonKind::Object;
  }
  // A container read by the reader and never reached for change since records how many
  // arena blocks its whole tree holds (bytes 8 to 11 of buf_, unused by the handle), when the
  // tree holds nothing else: it is then freed by dropping that many arena references at once,
  // without a walk. 0: walk the tree. Mutable access clears it; that access is the only way
  // to change anything below the container, so a count that is still set is exact.
  std::uint32_t bulk_blocks() const noexcept {
    std::uint32_t n;
    __builtin_memcpy(&n, buf_ + 8, sizeof n);
    return n;
  }
  void forget_bulk() noexcept { __builtin_memset(buf_ + 8, 0, 4); }

  // Frees what the value owns; nested containers are taken apart on an explicit stack.
  void destroy() noexcept;
  static void copy_into(JsonValue& dst, const JsonValue& src);

  // Holds the inline text, the text's heap pointer, or the JsonArray / JsonObject handle.
  alignas(8) unsigned char buf_[15];
  JsonKind kind_;

  friend class JsonArray;
  friend class JsonObject;
  friend struct detail::ValueBuilder;
};

static_assert(sizeof(JsonValue) == 16);
static_assert(sizeof(JsonText) == 16);
static_assert(sizeof(JsonArray) == sizeof(void*) && sizeof(JsonObject) == sizeof(void*));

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
  friend struct detail::ValueBuilder;
};

inline JsonArray::iterator JsonArray::end() noexcept {
  return data() + size();
}
inline JsonArray::const_iterator JsonArray::end() const noexcept {
  return data() + size();
}
inline JsonValue& JsonArray::operator[](std::size_t i) noexcept {
  return data()[i];
}
inline const JsonValue& JsonArray::operator[](std::size_t i) const noexcept {
  return data()[i];
}
inline JsonValue& JsonArray::front() noexcept {
  return data()[0];
}
inline const JsonValue& JsonArray::front() const noexcept {
  return data()[0];
}
inline JsonValue& JsonArray::back() noexcept {
  return data()[size() - 1];
}
inline const JsonValue& JsonArray::back() const noexcept {
  return data()[size() - 1];
}
inline JsonObject::iterator JsonObject::end() noexcept {
  return begin() + size();
}
inline JsonObject::const_iterator JsonObject::end() const noexcept {
  return begin() + size();
}
inline JsonMember& JsonObject::at(std::size_t i) noexcept {
  return begin()[i];
}
inline const JsonMember& JsonObject::at(std::size_t i) const noexcept {
  return begin()[i];
}

template <class... Args> JsonValue& JsonArray::emplace_back(Args&&... args) {
  push_back(JsonValue(std::forward<Args>(args)...));
  return back();
}

} // namespace qn_json

#include <algorithm>

namespace qn_json {
template <class Less> void JsonObject::stable_sort_by_key(Less less) {
  std::stable_sort(begin(), end(), [&](const JsonMember& a, const JsonMember& b) {
    return less(a.key(), b.key());
  });
  rebuild_index();
}
} // namespace qn_json
