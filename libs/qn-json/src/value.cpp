#include "qn_json/value.hpp"

#include "block.hpp"
#include "builder.hpp"
#include "key_index.hpp"
#include "qn_json/hash.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace qn_json {

namespace detail {

void ShortText::init(unsigned char* buf, std::string_view s, Arena* arena) {
  if (s.size() <= INLINE) {
    if (!s.empty()) {
      std::memcpy(buf, s.data(), s.size());
    }
    buf[INLINE] = static_cast<unsigned char>(s.size());
    return;
  }
  if (s.size() > UINT32_MAX) {
    throw std::length_error("JSON text longer than 4 GiB");
  }
  char* heap = static_cast<char*>(block_alloc(s.size(), arena));
  std::memcpy(heap, s.data(), s.size());
  auto len = static_cast<std::uint32_t>(s.size());
  std::memcpy(buf, &heap, sizeof heap);
  std::memcpy(buf + 8, &len, sizeof len);
  buf[INLINE] = HEAP_MARK;
}

void ShortText::destroy(unsigned char* buf) noexcept {
  if (buf[INLINE] == HEAP_MARK) {
    char* heap;
    std::memcpy(&heap, buf, sizeof heap);
    block_free(heap);
    buf[INLINE] = 0;
  }
}

std::string_view ShortText::view(const unsigned char* buf) noexcept {
  if (buf[INLINE] != HEAP_MARK) {
    return {reinterpret_cast<const char*>(buf), buf[INLINE]};
  }
  const char* heap;
  std::uint32_t len;
  std::memcpy(&heap, buf, sizeof heap);
  std::memcpy(&len, buf + 8, sizeof len);
  return {heap, len};
}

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

// Containers are single blocks: a header (8 bytes for arrays, 16 for objects) followed by the
// elements. Values, keys and handles hold no pointers into themselves, so a block may move with
// realloc.
namespace detail {
struct ArrayRep {
  std::uint32_t size;
  std::uint32_t cap;
  JsonValue* items() noexcept { return reinterpret_cast<JsonValue*>(this + 1); }
};

// A large object read by a reader keeps its index inside its own block, after the members:
// a mask and then the slots (member positions, EMPTY_SLOT for none). `index` then holds that
// table's address with the lowest bit set. Any change to the object first trades it for a
// KeyIndex of its own.
struct ObjectRep {
  std::uint32_t size;
  std::uint32_t cap;
  detail::KeyIndex* index;
  JsonMember* members() noexcept { return reinterpret_cast<JsonMember*>(this + 1); }
  const JsonMember* members() const noexcept {
    return reinterpret_cast<const JsonMember*>(this + 1);
  }
  const std::uint32_t* inline_table() const noexcept {
    auto bits = reinterpret_cast<std::uintptr_t>(index);
    return (bits & 1) != 0 ? reinterpret_cast<const std::uint32_t*>(bits & ~std::uintptr_t{1})
                           : nullptr;
  }
  KeyIndex* own_index() const noexcept {
    return (reinterpret_cast<std::uintptr_t>(index) & 1) != 0 ? nullptr : index;
  }
  // Drops an inline table (the caller builds a KeyIndex when it needs one); true when there
  // was one.
  bool forget_inline_table() noexcept {
    if (inline_table() == nullptr) {
      return false;
    }
    index = nullptr;
    return true;
  }
};

constexpr std::uint32_t EMPTY_SLOT = UINT32_MAX;

// The position of `key` in an inline table, or npos; with `add`, a missing key is recorded at
// position `add` (the table has room for every member).
std::size_t inline_probe(std::uint32_t* table, const JsonMember* members, std::string_view key,
                         std::size_t add) noexcept {
  std::uint32_t mask = table[0];
  std::uint32_t* slots = table + 1;
  auto s = static_cast<std::uint32_t>(seeded_hash(key)) & mask;
  while (slots[s] != EMPTY_SLOT) {
    if (members[slots[s]].key() == key) {
      return slots[s];
    }
    s = (s + 1) & mask;
  }
  if (add != JsonObject::npos) {
    slots[s] = static_cast<std::uint32_t>(add);
  }
  return JsonObject::npos;
}

} // namespace detail

using detail::ArrayRep;
using detail::ObjectRep;
static_assert(sizeof(ArrayRep) == 8 && sizeof(ObjectRep) == 16);

namespace {

template <class Rep, class Item>
Rep* resize_block(Rep* rep, std::size_t cap, detail::Arena* arena = nullptr) {
  if (cap > UINT32_MAX) {
    throw std::length_error("JSON container too large");
  }
  std::size_t old_bytes = rep ? sizeof(Rep) + rep->cap * sizeof(Item) : 0;
  std::size_t new_bytes = sizeof(Rep) + cap * sizeof(Item);
  void* p = rep ? detail::block_realloc(rep, old_bytes, new_bytes)
                : detail::block_alloc(new_bytes, arena);
  auto* r = static_cast<Rep*>(p);
  if (rep == nullptr) {
    r->size = 0;
    if constexpr (std::is_same_v<Rep, ObjectRep>) {
      r->index = nullptr;
    }
  }
  r->cap = static_cast<std::uint32_t>(cap);
  return r;
}

std::size_t grown_capacity(std::size_t cap, std::size_t needed) {
  std::size_t next = cap < 4 ? 4 : cap + cap / 2;
  return next < needed ? needed : next;
}

// Runs fn(value) on a temporary JsonValue that borrows a container handle.
template <class Handle, class Fn> auto with_borrowed(const Handle& h, JsonKind kind, Fn fn) {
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
    JsonArray old(std::move(*this));
    rep_ = std::exchange(o.rep_, nullptr);
  }
  return *this;
}

JsonArray::~JsonArray() {
  if (rep_ != nullptr) {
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
    rep_ = resize_block<ArrayRep, JsonValue>(rep_, n);
  }
}

void JsonArray::grow_for(std::size_t n) {
  if (n > capacity()) {
    rep_ = resize_block<ArrayRep, JsonValue>(rep_, grown_capacity(capacity(), n));
  }
}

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

void JsonArray::push_back(JsonValue v) {
  grow_for(size() + 1);
  new (rep_->items() + rep_->size) JsonValue(std::move(v));
  ++rep_->size;
}

void JsonArray::pop_back() noexcept {
  rep_->items()[rep_->size - 1].~JsonValue();
  --rep_->size;
}

JsonArray::iterator JsonArray::insert(const_iterator pos, JsonValue v) {
  std::size_t at = static_cast<std::size_t>(pos - begin());
  grow_for(size() + 1);
  JsonValue* items = rep_->items();
  std::memmove(static_cast<void*>(items + at + 1), items + at,
               (rep_->size - at) * sizeof(JsonValue));
  new (items + at) JsonValue(std::move(v));
  ++rep_->size;
  return items + at;
}

JsonArray::iterator JsonArray::erase(const_iterator pos) {
  std::size_t at = static_cast<std::size_t>(pos - begin());
  JsonValue* items = rep_->items();
  items[at].~JsonValue();
  std::memmove(static_cast<void*>(items + at), items + at + 1,
               (rep_->size - at - 1) * sizeof(JsonValue));
  --rep_->size;
  return items + at;
}

bool operator==(const JsonArray& a, const JsonArray& b) noexcept {
  return with_borrowed(a, JsonKind::Array, [&](const JsonValue& va) {
    return with_borrowed(b, JsonKind::Array, [&](const JsonValue& vb) { return va == vb; });
  });
}

// ---- JsonObject ----

JsonObject::JsonObject(const JsonObject& o) {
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

std::size_t JsonObject::index_of(std::string_view key) const noexcept {
  if (rep_ == nullptr) {
    return npos;
  }
  if (const std::uint32_t* table = rep_->inline_table()) {
    return detail::inline_probe(const_cast<std::uint32_t*>(table), rep_->members(), key,
                                npos);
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

std::pair<JsonValue*, bool> JsonObject::insert(std::string_view key, JsonValue value) {
  if (JsonValue* existing = find(key)) {
    *existing = std::move(value);
    return {existing, false};
  }
  append(JsonText(key), std::move(value));
  return {&rep_->members()[rep_->size - 1].value, true};
}

std::pair<JsonValue*, bool> JsonObject::insert(JsonText key, JsonValue value) {
  if (JsonValue* existing = find(key.view())) {
    *existing = std::move(value);
    return {existing, false};
  }
  append(std::move(key), std::move(value));
  return {&rep_->members()[rep_->size - 1].value, true};
}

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
    JsonValue old(std::move(*this));
    std::memcpy(buf_, incoming.buf_, sizeof buf_);
    kind_ = incoming.kind_;
    incoming.kind_ = JsonKind::Null;
  }
  return *this;
}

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
      to.resize(from.size());
      for (std::size_t i = 0; i < from.size(); ++i) {
        shallow(to[i], from[i]);
      }
    } else {
      const JsonObject& from = w.src->as_object();
      JsonObject& to = w.dst->as_object();
      to.reserve(from.size());
      for (const auto& m : from) {
        new (to.rep_->members() + to.rep_->size) JsonMember(m.key_, JsonValue());
        ++to.rep_->size;
      }
      for (std::size_t i = 0; i < from.size(); ++i) {
        shallow(to.at(i).value, from.at(i).value);
      }
      to.rebuild_index();
    }
  }
}

const JsonValue* JsonValue::find(std::string_view key) const noexcept {
  return is_object() ? as_object().find(key) : nullptr;
}

JsonValue* JsonValue::find(std::string_view key) noexcept {
  return is_object() ? as_object().find(key) : nullptr;
}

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

// ---- ValueBuilder ----

namespace detail {

namespace {
// Inline texts keep their spare bytes zero, so two inline keys are equal exactly when their
// bytes are.
bool same_key(const JsonText& a, const JsonText& b) noexcept {
  auto raw_a = reinterpret_cast<const unsigned char*>(&a);
  auto raw_b = reinterpret_cast<const unsigned char*>(&b);
  if (raw_a[ShortText::INLINE] != ShortText::HEAP_MARK &&
      raw_b[ShortText::INLINE] != ShortText::HEAP_MARK) {
    return std::memcmp(raw_a, raw_b, sizeof(JsonText)) == 0;
  }
  return a.view() == b.view();
}
// One of 64 bits, from the key's length and its first and last bytes.
std::uint64_t key_fingerprint(std::string_view key) noexcept {
  unsigned h = static_cast<unsigned>(key.size()) * 7;
  if (!key.empty()) {
    h += static_cast<unsigned char>(key.front()) * 3 + static_cast<unsigned char>(key.back());
  }
  return std::uint64_t{1} << (h & 63);
}
} // namespace

namespace {
// Copies a text; names and strings of 16 to 32 bytes, the most common of those kept beside the
// tree, as two 16-byte pieces without a call.
void copy_text(char* to, std::string_view s) noexcept {
#ifdef __SSE2__
  if (s.size() >= 16 && s.size() <= 32) {
    __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data()));
    __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + s.size() - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), head);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + s.size() - 16), tail);
    return;
  }
#endif
  std::memcpy(to, s.data(), s.size());
}

// A text's 16 bytes, built in registers and written with one store (see short_text).
template <class T> T compose_text(std::string_view s, Arena* arena, unsigned char last) {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  if (s.size() <= ShortText::INLINE) {
    unsigned char raw[16] = {};
    if (!s.empty()) {
      std::memcpy(raw, s.data(), s.size());
    }
    std::memcpy(&low, raw, 8);
    std::memcpy(&high, raw + 8, 8);
    high |= static_cast<std::uint64_t>(s.size()) << (8 * (ShortText::INLINE - 8));
  } else {
    if (s.size() > UINT32_MAX) {
      throw std::length_error("JSON text longer than 4 GiB");
    }
    char* heap = static_cast<char*>(block_alloc(s.size(), arena));
    copy_text(heap, s);
    low = reinterpret_cast<std::uintptr_t>(heap);
    high = s.size() |
           (static_cast<std::uint64_t>(ShortText::HEAP_MARK) << (8 * (ShortText::INLINE - 8)));
  }
  high |= static_cast<std::uint64_t>(last) << 56;
  return ValueBuilder::from_words<T>(low, high);
}
} // namespace

JsonValue ValueBuilder::text(JsonKind kind, std::string_view s, Arena* arena) {
  return compose_text<JsonValue>(s, arena, static_cast<unsigned char>(kind));
}

JsonText ValueBuilder::key(std::string_view s, Arena* arena) {
  return compose_text<JsonText>(s, arena, 0);
}

ArrayRep* ValueBuilder::array_rep(const JsonValue* items, std::size_t n, Arena* arena) {
  if (n == 0) {
    return nullptr;
  }
  ArrayRep* rep = resize_block<ArrayRep, JsonValue>(nullptr, n, arena);
  // Values hold no pointers into themselves: a byte copy moves them.
  std::memcpy(static_cast<void*>(rep->items()), items, n * sizeof(JsonValue));
  rep->size = static_cast<std::uint32_t>(n);
  return rep;
}

JsonValue ValueBuilder::array(JsonValue* items, std::size_t n, Arena* arena) {
  ArrayRep* rep = array_rep(items, n, arena);
  for (std::size_t i = 0; i < n; ++i) {
    items[i].kind_ = JsonKind::Null;
  }
  return container(JsonKind::Array, rep, 0);
}

std::size_t ValueBuilder::member_count(const ObjectRep* rep) noexcept {
  return rep == nullptr ? 0 : rep->size;
}

namespace {
// Whether the n names read are those of `last`, in order, with no name repeated there.
bool same_names(const ObjectRep* last, const JsonText* keys, std::size_t n) noexcept {
  if (last == nullptr || last->size != n || last->cap != n || last->inline_table() == nullptr) {
    return false;
  }
  const JsonMember* members = last->members();
  for (std::size_t i = 0; i < n; ++i) {
    if (!same_key(members[i].key_text(), keys[i])) {
      return false;
    }
  }
  return true;
}
} // namespace

bool ValueBuilder::object(JsonText* keys, JsonValue* values, std::size_t n, Arena* arena,
                          bool reject_duplicates, ObjectShape& shape, ObjectRep*& out,
                          std::string& duplicate) {
  out = nullptr;
  if (n == 0) {
    return true;
  }
  // Large objects get their index up front in their own block, sized for every member: one
  // probe per key both finds a repeat and records a new name.
  std::uint32_t* table = nullptr;
  ObjectRep* rep;
  // Records often repeat one large object's names: the index of the last one fits them all.
  const ObjectRep*& last = shape.last[n % ObjectShape::SLOTS];
  const bool same_as_last = n > KeyIndex::MIN_MEMBERS && same_names(last, keys, n);
  if (n > KeyIndex::MIN_MEMBERS) {
    if (n > UINT32_MAX / 4) {
      throw std::length_error("JSON container too large");
    }
    std::size_t slots = 32;
    while (slots < n * 2) {
      slots *= 2;
    }
    std::size_t member_bytes = sizeof(ObjectRep) + n * sizeof(JsonMember);
    rep = static_cast<ObjectRep*>(
        block_alloc(member_bytes + (slots + 1) * sizeof(std::uint32_t), arena));
    rep->size = 0;
    rep->cap = static_cast<std::uint32_t>(n);
    table = reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(rep) + member_bytes);
    table[0] = static_cast<std::uint32_t>(slots - 1);
    if (same_as_last) {
      std::memcpy(table + 1, last->inline_table() + 1, slots * sizeof(std::uint32_t));
    } else {
      std::memset(table + 1, 0xFF, slots * sizeof(std::uint32_t));
    }
    rep->index = reinterpret_cast<KeyIndex*>(reinterpret_cast<std::uintptr_t>(table) | 1);
  } else {
    rep = resize_block<ObjectRep, JsonMember>(nullptr, n, arena);
  }
  JsonMember* members = rep->members();
  if (same_as_last) {
    for (std::size_t i = 0; i < n; ++i) {
      std::memcpy(static_cast<void*>(&members[i].key_), &keys[i], sizeof(JsonText));
      std::memcpy(static_cast<void*>(&members[i].value), &values[i], sizeof(JsonValue));
    }
    rep->size = static_cast<std::uint32_t>(n);
    out = rep;
    return true;
  }
  // Small objects: a 64-bit mask of a cheap key fingerprint skips the scan for every key
  // whose fingerprint has not been seen, which is nearly every key of a normal object.
  std::uint64_t fingerprints = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t existing = JsonObject::npos;
    if (table != nullptr) {
      existing = inline_probe(table, members, keys[i].view(), rep->size);
    } else if (std::uint64_t bit = key_fingerprint(keys[i].view()); (fingerprints & bit) == 0) {
      fingerprints |= bit;
    } else {
      for (std::size_t j = 0; j < rep->size; ++j) {
        if (same_key(members[j].key_, keys[i])) {
          existing = j;
          break;
        }
      }
    }
    if (existing != JsonObject::npos) {
      if (reject_duplicates) {
        duplicate = std::string(keys[i].view());
        // The members moved so far go with the object dropped here; the caller still
        // destroys the rest.
        for (std::size_t j = 0; j < i; ++j) {
          keys[j].buf_[ShortText::INLINE] = 0;
          values[j].kind_ = JsonKind::Null;
        }
        JsonValue dropped = container(JsonKind::Object, rep, 0);
        return false;
      }
      // The value dropped here may hold a remembered object.
      shape = ObjectShape();
      members[existing].value = std::move(values[i]);
      // Every key is used up, as every value: the caller drops them without destructors.
      keys[i] = JsonText();
      continue;
    }
    // Keys and values hold no pointers into themselves: byte copies move them.
    JsonMember* slot = members + rep->size;
    std::memcpy(static_cast<void*>(&slot->key_), &keys[i], sizeof(JsonText));
    std::memcpy(static_cast<void*>(&slot->value), &values[i], sizeof(JsonValue));
    ++rep->size;
  }
  // An object that shrank through repeated names may no longer need its index.
  if (table != nullptr && rep->size <= KeyIndex::MIN_MEMBERS) {
    rep->index = nullptr;
  }
  if (table != nullptr && rep->size == n) {
    last = rep;
  }
  out = rep;
  return true;
}

} // namespace detail

// ---- KeyIndex ----

namespace detail {

std::uint64_t KeyIndex::hash(std::string_view key) const noexcept {
  return seeded_hash(key, seed_);
}

void KeyIndex::reset(std::size_t n) {
  std::size_t cap = 32;
  while (cap < n * 2) {
    cap *= 2;
  }
  slots_.assign(cap, EMPTY_SLOT);
}

std::size_t KeyIndex::find_or_reserve(const JsonMember* members, std::string_view key,
                                      std::size_t new_index) noexcept {
  std::size_t mask = slots_.size() - 1;
  std::size_t s = hash(key) & mask;
  while (slots_[s] != EMPTY_SLOT) {
    if (members[slots_[s]].key() == key) {
      return slots_[s];
    }
    s = (s + 1) & mask;
  }
  slots_[s] = static_cast<std::uint32_t>(new_index);
  return JsonObject::npos;
}

void KeyIndex::rebuild(const JsonMember* members, std::size_t n) {
  reset(n);
  for (std::size_t i = 0; i < n; ++i) {
    place(members, i);
  }
}

void KeyIndex::add(const JsonMember* members, std::size_t n, std::size_t i) {
  if (n * 2 > slots_.size()) {
    rebuild(members, n);
  } else {
    place(members, i);
  }
}

void KeyIndex::place(const JsonMember* members, std::size_t i) {
  std::size_t mask = slots_.size() - 1;
  std::size_t s = hash(members[i].key()) & mask;
  while (slots_[s] != EMPTY_SLOT) {
    s = (s + 1) & mask;
  }
  slots_[s] = static_cast<std::uint32_t>(i);
}

std::size_t KeyIndex::find(const JsonMember* members, std::string_view key) const noexcept {
  std::size_t mask = slots_.size() - 1;
  std::size_t s = hash(key) & mask;
  while (slots_[s] != EMPTY_SLOT) {
    if (members[slots_[s]].key() == key) {
      return slots_[s];
    }
    s = (s + 1) & mask;
  }
  return JsonObject::npos;
}

} // namespace detail

} // namespace qn_json
