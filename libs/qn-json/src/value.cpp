/*
 * Implements JSON values as fixed-size tagged buffers: a payload in buf_ and a kind tag, which
 * with_borrowed writes into byte 15. Numbers and strings keep their text through ShortText, inline
 * when short and otherwise in a heap block. Arrays and objects are handles to one resizable block
 * of elements; objects keep members in insertion order plus an optional key index. Container copy,
 * teardown and equality all run through JsonValue with explicit work stacks, and container
 * destructors and copy constructors wrap or borrow themselves as a JsonValue to reach that code.
 */
#include "qn_json/value.hpp"

#include "block.hpp"
#include "key_index.hpp"
#include "qn_json/hash.hpp"
#include "reps.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace qn_json {

namespace detail {

// Short text is copied into buf, with its length stored in buf[INLINE]. Longer text goes to a
// block from text_block, with the pointer at the start of buf and the 32-bit length at byte 8.
// HEAP_MARK in buf[INLINE] tells the two forms apart.
void ShortText::init(unsigned char* buf, std::string_view s, Arena* arena) {
  if (s.size() <= INLINE) {
    if (!s.empty()) {
      std::memcpy(buf, s.data(), s.size());
    }
    buf[INLINE] = static_cast<unsigned char>(s.size());
    return;
  }
  char* heap = text_block(s, arena);
  auto len = static_cast<std::uint32_t>(s.size());
  std::memcpy(buf, &heap, sizeof heap);
  std::memcpy(buf + 8, &len, sizeof len);
  buf[INLINE] = HEAP_MARK;
}

// The marker is reset to 0 (inline and empty) after freeing, so a second destroy frees nothing.
void ShortText::destroy(unsigned char* buf) noexcept {
  if (buf[INLINE] == HEAP_MARK) {
    char* heap;
    std::memcpy(&heap, buf, sizeof heap);
    block_free(heap);
    buf[INLINE] = 0;
  }
}

// Inline text is copied bytewise. Heap text gets its own new block through init, so two texts
// never share a block.
void ShortText::copy(unsigned char* dst, const unsigned char* src) {
  if (src[INLINE] != HEAP_MARK) {
    std::memcpy(dst, src, 15);
  } else {
    init(dst, view(src));
  }
}

// Frees a text's heap block into a release batch.
void destroy_text(unsigned char* buf, ReleaseBatch& batch) noexcept {
  if (buf[ShortText::INLINE] == ShortText::HEAP_MARK) {
    char* heap;
    std::memcpy(&heap, buf, sizeof heap);
    block_free(heap, batch);
    buf[ShortText::INLINE] = 0;
  }
}

} // namespace detail

using detail::ArrayRep;
using detail::ObjectRep;
using detail::resize_block;

namespace {

// Grows by half, to at least 4 and never below needed: cap 0 for 1 gives 4, cap 4 for 5 gives 6,
// cap 10 for 11 gives 15, and cap 4 for 20 gives 20.
std::size_t grown_capacity(std::size_t cap, std::size_t needed) {
  std::size_t next = cap < 4 ? 4 : cap + cap / 2;
  return next < needed ? needed : next;
}

// Runs fn(value) on a temporary JsonValue that borrows a container handle.
template <class Handle, class Fn> auto with_borrowed(const Handle& h, JsonKind kind, Fn fn) {
  // The wrapper's destructor body wipes the bytes before the member JsonValue is destroyed. The
  // member is therefore destroyed as all-zero bytes, and the handle h keeps its block.
  struct Borrow {
    JsonValue v;
    ~Borrow() { std::memset(static_cast<void*>(&v), 0, sizeof v); }
  } b;
  std::memcpy(static_cast<void*>(&b.v), &h, sizeof h);
  reinterpret_cast<unsigned char*>(&b.v)[15] = static_cast<unsigned char>(kind);
  return fn(static_cast<const JsonValue&>(b.v));
}

} // namespace

// ---- JsonText ----

JsonText& JsonText::operator=(const JsonText& o) {
  // Copies into a temporary first, so a throwing copy leaves *this unchanged.
  if (this != &o) {
    JsonText tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}

JsonText& JsonText::operator=(JsonText&& o) noexcept {
  if (this != &o) {
    detail::ShortText::destroy(buf_);
    std::memcpy(buf_, o.buf_, sizeof buf_);
    // The source is left as empty inline text, so it no longer refers to the moved block.
    o.buf_[detail::ShortText::INLINE] = 0;
  }
  return *this;
}

// ---- JsonArray ----

JsonArray::JsonArray(std::initializer_list<JsonValue> items) {
  reserve(items.size());
  for (const auto& v : items) {
    push_back(v);
  }
}

JsonArray::JsonArray(std::size_t n, const JsonValue& v) {
  reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    push_back(v);
  }
}

JsonArray::JsonArray(const JsonArray& o) {
  // Copies a borrowed view of o through JsonValue's non-recursive copy, then moves the new array
  // out. The temporary is left holding an empty handle.
  JsonValue copy = with_borrowed(o, JsonKind::Array, [](const JsonValue& v) { return v; });
  *this = std::move(copy.as_array());
}

JsonArray& JsonArray::operator=(const JsonArray& o) {
  if (this != &o) {
    JsonArray tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}

JsonArray& JsonArray::operator=(JsonArray&& o) noexcept {
  if (this != &o) {
    // The old contents live in old until the end of the block. o may therefore be an element
    // inside them and is still readable when its block is taken.
    JsonArray old(std::move(*this));
    rep_ = std::exchange(o.rep_, nullptr);
  }
  return *this;
}

JsonArray::~JsonArray() {
  if (rep_ != nullptr) {
    // Moves the block into a temporary JsonValue, which owns it from here on, so the tree is torn
    // down by JsonValue rather than here.
    JsonValue holder = JsonValue::array(std::move(*this));
  }
}

std::size_t JsonArray::size() const noexcept {
  return rep_ ? rep_->size : 0;
}
std::size_t JsonArray::capacity() const noexcept {
  return rep_ ? rep_->cap : 0;
}
JsonValue* JsonArray::data() noexcept {
  return rep_ ? rep_->items() : nullptr;
}
const JsonValue* JsonArray::data() const noexcept {
  return rep_ ? rep_->items() : nullptr;
}

void JsonArray::reserve(std::size_t n) {
  if (n > capacity()) {
    // Sizes to exactly n, unlike grow_for, which grows geometrically for repeated appends.
    rep_ = resize_block<ArrayRep, JsonValue>(rep_, n);
  }
}

void JsonArray::grow_for(std::size_t n) {
  if (n > capacity()) {
    rep_ = resize_block<ArrayRep, JsonValue>(rep_, grown_capacity(capacity(), n));
  }
}

// Shrinks by destroying elements from the back. Grows to exactly n and default-constructs the new
// slots in place.
void JsonArray::resize(std::size_t n) {
  while (size() > n) {
    pop_back();
  }
  if (n > size()) {
    reserve(n);
    for (std::size_t i = rep_->size; i < n; ++i) {
      new (rep_->items() + i) JsonValue();
    }
    rep_->size = static_cast<std::uint32_t>(n);
  }
}

void JsonArray::clear() noexcept {
  JsonArray old(std::move(*this));
}

// v is taken by value, so pushing an element of this same array works even when grow_for moves the
// block.
void JsonArray::push_back(JsonValue v) {
  grow_for(size() + 1);
  new (rep_->items() + rep_->size) JsonValue(std::move(v));
  ++rep_->size;
}

void JsonArray::pop_back() noexcept {
  // The array must not be empty.
  rep_->items()[rep_->size - 1].~JsonValue();
  --rep_->size;
}

JsonArray::iterator JsonArray::insert(const_iterator pos, JsonValue v) {
  // The position becomes an index before grow_for runs, because growing may move the block and
  // leave pos dangling.
  std::size_t at = static_cast<std::size_t>(pos - begin());
  grow_for(size() + 1);
  JsonValue* items = rep_->items();
  // Values are shifted as raw bytes. The slot at at is then constructed over the stale copy
  // without destroying it.
  std::memmove(static_cast<void*>(items + at + 1), items + at,
               (rep_->size - at) * sizeof(JsonValue));
  new (items + at) JsonValue(std::move(v));
  ++rep_->size;
  return items + at;
}

JsonArray::iterator JsonArray::erase(const_iterator pos) {
  std::size_t at = static_cast<std::size_t>(pos - begin());
  JsonValue* items = rep_->items();
  // The erased value is destroyed before the tail is shifted down over it. The returned pointer
  // names the element that followed, or end.
  items[at].~JsonValue();
  std::memmove(static_cast<void*>(items + at), items + at + 1,
               (rep_->size - at - 1) * sizeof(JsonValue));
  --rep_->size;
  return items + at;
}

bool operator==(const JsonArray& a, const JsonArray& b) noexcept {
  // Both handles are borrowed as values, so array equality is JsonValue equality.
  return with_borrowed(a, JsonKind::Array, [&](const JsonValue& va) {
    return with_borrowed(b, JsonKind::Array, [&](const JsonValue& vb) { return va == vb; });
  });
}

// ---- JsonObject ----

JsonObject::JsonObject(const JsonObject& o) {
  // Takes the same route as the array copy: borrow, copy as a value, then move the object out.
  JsonValue copy = with_borrowed(o, JsonKind::Object, [](const JsonValue& v) { return v; });
  *this = std::move(copy.as_object());
}

JsonObject& JsonObject::operator=(const JsonObject& o) {
  if (this != &o) {
    JsonObject tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}

JsonObject& JsonObject::operator=(JsonObject&& o) noexcept {
  if (this != &o) {
    JsonObject old(std::move(*this));
    rep_ = std::exchange(o.rep_, nullptr);
  }
  return *this;
}

JsonObject::~JsonObject() {
  if (rep_ != nullptr) {
    JsonValue holder = JsonValue::object(std::move(*this));
  }
}

std::size_t JsonObject::size() const noexcept {
  return rep_ ? rep_->size : 0;
}
JsonObject::iterator JsonObject::begin() noexcept {
  return rep_ ? rep_->members() : nullptr;
}
JsonObject::const_iterator JsonObject::begin() const noexcept {
  return rep_ ? rep_->members() : nullptr;
}

void JsonObject::reserve(std::size_t n) {
  if (n > (rep_ ? rep_->cap : 0)) {
    // When forget_inline_table reports that a table was in use, the key index is rebuilt once the
    // block is resized.
    bool had_table = rep_ != nullptr && rep_->forget_inline_table();
    rep_ = resize_block<ObjectRep, JsonMember>(rep_, n);
    if (had_table) {
      rebuild_index();
    }
  }
}

void JsonObject::grow_for(std::size_t n) {
  std::size_t cap = rep_ ? rep_->cap : 0;
  if (n > cap) {
    bool had_table = rep_ != nullptr && rep_->forget_inline_table();
    rep_ = resize_block<ObjectRep, JsonMember>(rep_, grown_capacity(cap, n));
    if (had_table) {
      rebuild_index();
    }
  }
}

void JsonObject::clear() noexcept {
  JsonObject old(std::move(*this));
}

// Looks the key up through the inline table if the block has one, else through the KeyIndex, else
// by a linear scan. Returns npos when there is no block or no match.
std::size_t JsonObject::index_of(std::string_view key) const noexcept {
  if (rep_ == nullptr) {
    return npos;
  }
  if (const std::uint32_t* table = rep_->inline_table()) {
    return detail::inline_probe(const_cast<std::uint32_t*>(table), rep_->members(), key, npos);
  }
  if (rep_->index != nullptr) {
    return rep_->index->find(rep_->members(), key);
  }
  const JsonMember* m = rep_->members();
  for (std::size_t i = 0; i < rep_->size; ++i) {
    if (m[i].key() == key) {
      return i;
    }
  }
  return npos;
}

const JsonValue* JsonObject::find(std::string_view key) const noexcept {
  std::size_t i = index_of(key);
  return i == npos ? nullptr : &rep_->members()[i].value;
}

JsonValue* JsonObject::find(std::string_view key) noexcept {
  std::size_t i = index_of(key);
  return i == npos ? nullptr : &rep_->members()[i].value;
}

// Adds the member without looking for an existing key, so callers must check first, as insert
// does. The index is built once the size passes MIN_MEMBERS, and after that each new key is added
// to it.
void JsonObject::append(JsonText&& key, JsonValue&& value) {
  if (rep_ != nullptr) {
    rep_->forget_inline_table();
  }
  grow_for(size() + 1);
  new (rep_->members() + rep_->size) JsonMember(std::move(key), std::move(value));
  ++rep_->size;
  if (rep_->index != nullptr) {
    rep_->index->add(rep_->members(), rep_->size, rep_->size - 1);
  } else if (rep_->size > detail::KeyIndex::MIN_MEMBERS) {
    rebuild_index();
  }
}

// Like append, but the index is created directly and fed each new key instead of being rebuilt
// from all members.
void JsonObject::append_new(JsonText key, JsonValue value) {
  if (rep_ != nullptr) {
    rep_->forget_inline_table();
  }
  grow_for(size() + 1);
  new (rep_->members() + rep_->size) JsonMember(std::move(key), std::move(value));
  ++rep_->size;
  if (rep_->index == nullptr && rep_->size <= detail::KeyIndex::MIN_MEMBERS) {
    return;
  }
  if (rep_->index == nullptr) {
    rep_->index = new detail::KeyIndex();
  }
  // Sized for the room reserved: an object filled to a known size builds its index once.
  rep_->index->add(rep_->members(), rep_->size, rep_->size - 1, rep_->cap);
}

// True only when the object owns an index, has a free slot (so building the member will not move
// the block) and the index can take one more key.
bool JsonObject::can_insert_in_one_probe() const noexcept {
  return rep_ != nullptr && rep_->own_index() != nullptr && rep_->size < rep_->cap &&
         rep_->index->has_room_for(rep_->size + 1);
}

std::pair<JsonValue*, bool> JsonObject::insert_in_one_probe(JsonText&& key, JsonValue&& value) {
  JsonMember* m = rep_->members();
  // find_or_reserve returns the existing member's position, or npos when the key is new, in which
  // case the member is built at position size.
  const std::size_t at = rep_->index->find_or_reserve(m, key.view(), rep_->size);
  if (at != npos) {
    // An existing key keeps its text and position; only the value is replaced, and the new key is
    // dropped.
    m[at].value = std::move(value);
    return {&m[at].value, false};
  }
  new (m + rep_->size) JsonMember(std::move(key), std::move(value));
  ++rep_->size;
  return {&m[rep_->size - 1].value, true};
}

std::pair<JsonValue*, bool> JsonObject::insert(std::string_view key, JsonValue value) {
  if (can_insert_in_one_probe()) {
    // Large objects being built: the look-up that finds no key also places the new one.
    return insert_in_one_probe(JsonText(key), std::move(value));
  }
  // Otherwise the key is looked up, then its value is replaced or a member is appended. The bool
  // is true only when a member was added.
  if (JsonValue* existing = find(key)) {
    *existing = std::move(value);
    return {existing, false};
  }
  append(JsonText(key), std::move(value));
  return {&rep_->members()[rep_->size - 1].value, true};
}

std::pair<JsonValue*, bool> JsonObject::insert(JsonText key, JsonValue value) {
  if (can_insert_in_one_probe()) {
    return insert_in_one_probe(std::move(key), std::move(value));
  }
  if (JsonValue* existing = find(key.view())) {
    *existing = std::move(value);
    return {existing, false};
  }
  append(std::move(key), std::move(value));
  return {&rep_->members()[rep_->size - 1].value, true};
}

// A missing key is inserted with a default-constructed value, which is returned for the caller to
// fill.
JsonValue& JsonObject::operator[](std::string_view key) {
  if (JsonValue* v = find(key)) {
    return *v;
  }
  return *insert(key, JsonValue()).first;
}

bool JsonObject::erase(std::string_view key) {
  std::size_t i = index_of(key);
  if (i == npos) {
    return false;
  }
  JsonMember* m = rep_->members();
  m[i].~JsonMember();
  // Members after i shift down to keep insertion order. This changes their positions, so the whole
  // index is rebuilt.
  std::memmove(static_cast<void*>(m + i), m + i + 1, (rep_->size - i - 1) * sizeof(JsonMember));
  --rep_->size;
  rebuild_index();
  return true;
}

void JsonObject::rebuild_index() {
  if (rep_ == nullptr) {
    return;
  }
  rep_->forget_inline_table();
  // Small objects drop the index, and index_of falls back to its linear scan.
  if (rep_->size <= detail::KeyIndex::MIN_MEMBERS) {
    delete rep_->index;
    rep_->index = nullptr;
    return;
  }
  if (rep_->index == nullptr) {
    rep_->index = new detail::KeyIndex();
  }
  rep_->index->rebuild(rep_->members(), rep_->size);
}

// Members are compared by position, so {"a":1,"b":2} differs from {"b":2,"a":1}.
bool operator==(const JsonObject& a, const JsonObject& b) noexcept {
  return with_borrowed(a, JsonKind::Object, [&](const JsonValue& va) {
    return with_borrowed(b, JsonKind::Object, [&](const JsonValue& vb) { return va == vb; });
  });
}

// ---- JsonValue ----

JsonValue JsonValue::boolean(bool b) noexcept {
  JsonValue v;
  v.kind_ = JsonKind::Bool;
  v.buf_[0] = b ? 1 : 0;
  return v;
}

JsonValue JsonValue::number(std::string_view text) {
  JsonValue v;
  // The kind is set only after init succeeds, so a throwing init does not leave a value marked as
  // text.
  detail::ShortText::init(v.buf_, text);
  v.kind_ = JsonKind::Number;
  return v;
}

JsonValue JsonValue::string(std::string_view text) {
  JsonValue v;
  detail::ShortText::init(v.buf_, text);
  v.kind_ = JsonKind::String;
  return v;
}

JsonValue JsonValue::array(JsonArray items) noexcept {
  JsonValue v;
  new (v.buf_) JsonArray(std::move(items));
  v.kind_ = JsonKind::Array;
  return v;
}

JsonValue JsonValue::object(JsonObject members) noexcept {
  JsonValue v;
  new (v.buf_) JsonObject(std::move(members));
  v.kind_ = JsonKind::Object;
  return v;
}

JsonValue& JsonValue::operator=(JsonValue&& o) noexcept {
  if (this != &o) {
    // The old value may own `o`: take `o` out first, then drop the old value.
    JsonValue incoming(std::move(o));
    // old takes the previous contents and is destroyed at the end of the block, after this already
    // holds the incoming bytes. incoming is marked Null so its destructor frees nothing.
    JsonValue old(std::move(*this));
    std::memcpy(buf_, incoming.buf_, sizeof buf_);
    kind_ = incoming.kind_;
    incoming.kind_ = JsonKind::Null;
  }
  return *this;
}

// Starts as Null so copy_into writes into an empty value.
JsonValue::JsonValue(const JsonValue& o) : buf_{}, kind_(JsonKind::Null) {
  copy_into(*this, o);
}

JsonValue& JsonValue::operator=(const JsonValue& o) {
  if (this != &o) {
    JsonValue tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}

// Text kinds free their heap block, and Null and Bool only reset the kind. Containers are released
// through a batch.
void JsonValue::destroy() noexcept {
  if (kind_ == JsonKind::Number || kind_ == JsonKind::String) {
    detail::ShortText::destroy(buf_);
    kind_ = JsonKind::Null;
    return;
  }
  if (!is_container()) {
    kind_ = JsonKind::Null;
    return;
  }
  detail::ReleaseBatch batch;
  // A whole tree read in one piece goes at once.
  auto release_bulk = [&batch](JsonValue& v) {
    // A container reporting bulk blocks adds its arena and block count to the batch in one step.
    // It is then marked Null without its children being visited.
    std::uint32_t n = v.bulk_blocks();
    if (n == 0) {
      return false;
    }
    void* rep;
    std::memcpy(&rep, v.buf_, sizeof rep);
    batch.add(detail::arena_of(rep), n);
    v.forget_bulk();
    v.kind_ = JsonKind::Null;
    return true;
  };
  if (release_bulk(*this)) {
    return;
  }
  // Detach nested containers onto an explicit stack before freeing their parents, so that
  // every block freed holds only scalars.
  std::vector<JsonValue> pending;
  // Each child container is either released in bulk or moved onto pending, which detaches it from
  // its parent. Text children and object keys are freed into the batch, then the parent's block.
  // For [[1],[2]] the root block is freed first, then each inner array is popped and taken apart.
  auto take_apart = [&pending, &batch, &release_bulk](JsonValue& v) {
    if (v.kind_ == JsonKind::Array) {
      ArrayRep* rep = v.as_array().rep_;
      if (rep != nullptr) {
        JsonValue* items = rep->items();
        for (std::uint32_t i = 0; i < rep->size; ++i) {
          if (items[i].is_container()) {
            if (!release_bulk(items[i])) {
              pending.push_back(std::move(items[i]));
            }
          } else if (items[i].kind_ == JsonKind::Number || items[i].kind_ == JsonKind::String) {
            detail::destroy_text(items[i].buf_, batch);
          }
        }
        detail::block_free(rep, batch);
      }
    } else {
      ObjectRep* rep = v.as_object().rep_;
      if (rep != nullptr) {
        JsonMember* members = rep->members();
        for (std::uint32_t i = 0; i < rep->size; ++i) {
          JsonValue& value = members[i].value;
          if (value.is_container()) {
            if (!release_bulk(value)) {
              pending.push_back(std::move(value));
            }
          } else if (value.kind_ == JsonKind::Number || value.kind_ == JsonKind::String) {
            detail::destroy_text(value.buf_, batch);
          }
          detail::destroy_text(members[i].key_.buf_, batch);
        }
        // The object's own index is deleted along with its block.
        delete rep->own_index();
        detail::block_free(rep, batch);
      }
    }
    v.kind_ = JsonKind::Null;
  };
  take_apart(*this);
  while (!pending.empty()) {
    JsonValue v = std::move(pending.back());
    pending.pop_back();
    take_apart(v);
  }
}

void JsonValue::copy_into(JsonValue& dst, const JsonValue& src) {
  // Containers are created with their final size and filled from an explicit work list, so
  // the copy does not recurse. Blocks never move once sized: child addresses stay valid.
  struct Work {
    JsonValue* dst;
    const JsonValue* src;
  };
  std::vector<Work> work;
  // Text and scalars are copied at once. A non-empty container is created empty here and queued,
  // to be filled when it is popped.
  auto shallow = [&work](JsonValue& d, const JsonValue& s) {
    switch (s.kind_) {
    case JsonKind::Number:
    case JsonKind::String:
      detail::ShortText::copy(d.buf_, s.buf_);
      d.kind_ = s.kind_;
      break;
    case JsonKind::Array:
      new (d.buf_) JsonArray();
      d.kind_ = JsonKind::Array;
      if (!s.as_array().empty()) {
        work.push_back({&d, &s});
      }
      break;
    case JsonKind::Object:
      new (d.buf_) JsonObject();
      d.kind_ = JsonKind::Object;
      if (!s.as_object().empty()) {
        work.push_back({&d, &s});
      }
      break;
    default:
      // Null and Bool are copied bytewise.
      std::memcpy(d.buf_, s.buf_, sizeof d.buf_);
      d.kind_ = s.kind_;
    }
  };
  shallow(dst, src);
  while (!work.empty()) {
    Work w = work.back();
    work.pop_back();
    if (w.src->kind_ == JsonKind::Array) {
      const JsonArray& from = w.src->as_array();
      JsonArray& to = w.dst->as_array();
      // Sizing to the final length before any child is filled keeps the &to[i] pointers queued
      // below valid.
      to.resize(from.size());
      for (std::size_t i = 0; i < from.size(); ++i) {
        shallow(to[i], from[i]);
      }
    } else {
      const JsonObject& from = w.src->as_object();
      JsonObject& to = w.dst->as_object();
      to.reserve(from.size());
      for (const auto& m : from) {
        // Keys are copied first with placeholder values, so the block reaches its final size
        // before the values, some of which may be queued, are filled.
        new (to.rep_->members() + to.rep_->size) JsonMember(m.key_, JsonValue());
        ++to.rep_->size;
      }
      for (std::size_t i = 0; i < from.size(); ++i) {
        shallow(to.at(i).value, from.at(i).value);
      }
      // The index is built once, after all keys are in.
      to.rebuild_index();
    }
  }
}

// Non-objects give nullptr, the same as a missing key.
const JsonValue* JsonValue::find(std::string_view key) const noexcept {
  return is_object() ? as_object().find(key) : nullptr;
}

JsonValue* JsonValue::find(std::string_view key) noexcept {
  return is_object() ? as_object().find(key) : nullptr;
}

// Compares the two trees through an explicit work list of pairs and returns at the first
// difference.
bool operator==(const JsonValue& a, const JsonValue& b) noexcept {
  std::vector<std::pair<const JsonValue*, const JsonValue*>> work;
  work.emplace_back(&a, &b);
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x->kind_ != y->kind_) {
      return false;
    }
    switch (x->kind_) {
    case JsonKind::Null:
      break;
    case JsonKind::Bool:
      if (x->as_bool() != y->as_bool()) {
        return false;
      }
      break;
    case JsonKind::Number:
    case JsonKind::String:
      // Numbers compare by their text, so 1.0 and 1 are unequal.
      if (x->text() != y->text()) {
        return false;
      }
      break;
    case JsonKind::Array: {
      const auto& xa = x->as_array();
      const auto& ya = y->as_array();
      if (xa.size() != ya.size()) {
        return false;
      }
      for (std::size_t i = 0; i < xa.size(); ++i) {
        work.emplace_back(&xa[i], &ya[i]);
      }
      break;
    }
    case JsonKind::Object: {
      const auto& xo = x->as_object();
      const auto& yo = y->as_object();
      if (xo.size() != yo.size()) {
        return false;
      }
      for (std::size_t i = 0; i < xo.size(); ++i) {
        // Keys are compared position by position before the values are queued.
        if (xo.at(i).key() != yo.at(i).key()) {
          return false;
        }
        work.emplace_back(&xo.at(i).value, &yo.at(i).value);
      }
      break;
    }
    }
  }
  return true;
}

} // namespace qn_json
