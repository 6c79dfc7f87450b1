#include "qn_json/value.hpp"

#include <sys/random.h>

#include <cstring>
#include <stdexcept>

#include "key_index.hpp"

namespace qn_json {

namespace detail {

void ShortText::init(unsigned char* buf, std::string_view s) {
  if (s.size() <= kInline) {
    if (!s.empty()) {
      std::memcpy(buf, s.data(), s.size());
    }
    buf[kInline] = static_cast<unsigned char>(s.size());
    return;
  }
  if (s.size() > UINT32_MAX) {
    throw std::length_error("JSON text longer than 4 GiB");
  }
  char* heap = new char[s.size()];
  std::memcpy(heap, s.data(), s.size());
  auto len = static_cast<std::uint32_t>(s.size());
  std::memcpy(buf, &heap, sizeof heap);
  std::memcpy(buf + 8, &len, sizeof len);
  buf[kInline] = kHeapMark;
}

void ShortText::destroy(unsigned char* buf) noexcept {
  if (buf[kInline] == kHeapMark) {
    char* heap;
    std::memcpy(&heap, buf, sizeof heap);
    delete[] heap;
    buf[kInline] = 0;
  }
}

std::string_view ShortText::view(const unsigned char* buf) noexcept {
  if (buf[kInline] != kHeapMark) {
    return {reinterpret_cast<const char*>(buf), buf[kInline]};
  }
  const char* heap;
  std::uint32_t len;
  std::memcpy(&heap, buf, sizeof heap);
  std::memcpy(&len, buf + 8, sizeof len);
  return {heap, len};
}

void ShortText::copy(unsigned char* dst, const unsigned char* src) {
  if (src[kInline] != kHeapMark) {
    std::memcpy(dst, src, 15);
  } else {
    init(dst, view(src));
  }
}

} // namespace detail

// ---- JsonText ----

JsonText::JsonText(JsonText&& o) noexcept : buf_{} {
  std::memcpy(buf_, o.buf_, sizeof buf_);
  o.buf_[detail::ShortText::kInline] = 0;
}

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
    o.buf_[detail::ShortText::kInline] = 0;
  }
  return *this;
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

JsonValue JsonValue::array() { return array(JsonArray{}); }

JsonValue JsonValue::array(JsonArray items) {
  JsonValue v;
  v.set_pointer(new JsonArray(std::move(items)));
  v.kind_ = JsonKind::Array;
  return v;
}

JsonValue JsonValue::object() { return object(JsonObject{}); }

JsonValue JsonValue::object(JsonObject members) {
  JsonValue v;
  v.set_pointer(new JsonObject(std::move(members)));
  v.kind_ = JsonKind::Object;
  return v;
}

JsonValue::JsonValue(JsonValue&& o) noexcept : buf_{}, kind_(o.kind_) {
  std::memcpy(buf_, o.buf_, sizeof buf_);
  o.kind_ = JsonKind::Null;
}

JsonValue& JsonValue::operator=(JsonValue&& o) noexcept {
  if (this != &o) {
    // Keep the old value alive until the new one is in place: it may own `o`.
    JsonValue old;
    std::memcpy(old.buf_, buf_, sizeof buf_);
    old.kind_ = kind_;
    std::memcpy(buf_, o.buf_, sizeof buf_);
    kind_ = o.kind_;
    o.kind_ = JsonKind::Null;
  }
  return *this;
}

JsonValue::JsonValue(const JsonValue& o) : buf_{}, kind_(JsonKind::Null) { copy_into(*this, o); }

JsonValue& JsonValue::operator=(const JsonValue& o) {
  if (this != &o) {
    JsonValue tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}

JsonValue::~JsonValue() { destroy(); }

void JsonValue::destroy() noexcept {
  switch (kind_) {
  case JsonKind::Number:
  case JsonKind::String:
    detail::ShortText::destroy(buf_);
    break;
  case JsonKind::Array:
  case JsonKind::Object: {
    // Detach nested containers onto an explicit stack before deleting their parents,
    // so that every delete sees only childless containers or scalars.
    std::vector<JsonValue> pending;
    auto detach_children = [&pending](JsonValue& v) {
      if (v.kind_ == JsonKind::Array) {
        for (auto& child : *v.pointer<JsonArray>()) {
          if (child.is_container()) {
            pending.push_back(std::move(child));
          }
        }
      } else {
        for (auto& m : v.pointer<JsonObject>()->members_) {
          if (m.value.is_container()) {
            pending.push_back(std::move(m.value));
          }
        }
      }
    };
    auto delete_shallow = [](JsonValue& v) {
      if (v.kind_ == JsonKind::Array) {
        delete v.pointer<JsonArray>();
      } else {
        delete v.pointer<JsonObject>();
      }
      v.kind_ = JsonKind::Null;
    };
    detach_children(*this);
    delete_shallow(*this);
    while (!pending.empty()) {
      JsonValue v = std::move(pending.back());
      pending.pop_back();
      detach_children(v);
      delete_shallow(v);
    }
    break;
  }
  default:
    break;
  }
  kind_ = JsonKind::Null;
}

void JsonValue::copy_into(JsonValue& dst, const JsonValue& src) {
  // Containers are created empty and filled from an explicit work list, so the copy
  // does not recurse. Child slots are reserved first: their addresses stay valid.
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
      d.set_pointer(new JsonArray());
      d.kind_ = JsonKind::Array;
      work.push_back({&d, &s});
      break;
    case JsonKind::Object:
      d.set_pointer(new JsonObject());
      d.kind_ = JsonKind::Object;
      work.push_back({&d, &s});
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
      const auto& from = *w.src->pointer<JsonArray>();
      auto& to = *w.dst->pointer<JsonArray>();
      to.resize(from.size());
      for (std::size_t i = 0; i < from.size(); ++i) {
        shallow(to[i], from[i]);
      }
    } else {
      const auto& from = *w.src->pointer<JsonObject>();
      auto& to = *w.dst->pointer<JsonObject>();
      to.members_.reserve(from.members_.size());
      for (const auto& m : from.members_) {
        to.members_.emplace_back(m.key_, JsonValue());
      }
      for (std::size_t i = 0; i < from.members_.size(); ++i) {
        shallow(to.members_[i].value, from.members_[i].value);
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

// ---- JsonObject ----

JsonObject::JsonObject() = default;
JsonObject::JsonObject(JsonObject&& o) noexcept = default;
JsonObject& JsonObject::operator=(JsonObject&& o) noexcept = default;
JsonObject::~JsonObject() = default;

JsonObject::JsonObject(const JsonObject& o) {
  // Copy through a JsonValue so nested members copy without recursion.
  JsonValue tmp;
  tmp.set_pointer(&o);
  tmp.kind_ = JsonKind::Object;
  JsonValue copy(tmp);
  tmp.kind_ = JsonKind::Null; // not ours
  *this = std::move(copy.as_object());
}

JsonObject& JsonObject::operator=(const JsonObject& o) {
  if (this != &o) {
    JsonObject tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}

void JsonObject::clear() noexcept {
  members_.clear();
  index_.reset();
}

std::size_t JsonObject::index_of(std::string_view key) const noexcept {
  if (index_) {
    return index_->find(members_, key);
  }
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (members_[i].key() == key) {
      return i;
    }
  }
  return npos;
}

const JsonValue* JsonObject::find(std::string_view key) const noexcept {
  std::size_t i = index_of(key);
  return i == npos ? nullptr : &members_[i].value;
}

JsonValue* JsonObject::find(std::string_view key) noexcept {
  std::size_t i = index_of(key);
  return i == npos ? nullptr : &members_[i].value;
}

std::pair<JsonValue*, bool> JsonObject::insert(std::string_view key, JsonValue value) {
  std::size_t i = index_of(key);
  if (i != npos) {
    members_[i].value = std::move(value);
    return {&members_[i].value, false};
  }
  members_.emplace_back(JsonText(key), std::move(value));
  if (index_) {
    index_->add(members_, members_.size() - 1);
  } else if (members_.size() > detail::KeyIndex::kMinMembers) {
    rebuild_index();
  }
  return {&members_.back().value, true};
}

std::pair<JsonValue*, bool> JsonObject::insert(JsonText key, JsonValue value) {
  std::size_t i = index_of(key.view());
  if (i != npos) {
    members_[i].value = std::move(value);
    return {&members_[i].value, false};
  }
  members_.emplace_back(std::move(key), std::move(value));
  if (index_) {
    index_->add(members_, members_.size() - 1);
  } else if (members_.size() > detail::KeyIndex::kMinMembers) {
    rebuild_index();
  }
  return {&members_.back().value, true};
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
  members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
  after_reorder();
  return true;
}

void JsonObject::rebuild_index() {
  if (members_.size() <= detail::KeyIndex::kMinMembers) {
    index_.reset();
    return;
  }
  if (!index_) {
    index_ = std::make_unique<detail::KeyIndex>();
  }
  index_->rebuild(members_);
}

void JsonObject::after_reorder() { rebuild_index(); }

bool operator==(const JsonObject& a, const JsonObject& b) noexcept {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.at(i).key() != b.at(i).key() || !(a.at(i).value == b.at(i).value)) {
      return false;
    }
  }
  return true;
}

// ---- KeyIndex ----

namespace detail {

std::uint64_t KeyIndex::seed() noexcept {
  static const std::uint64_t value = [] {
    std::uint64_t s = 0x9E3779B97F4A7C15ULL;
    if (getrandom(&s, sizeof s, 0) != static_cast<ssize_t>(sizeof s)) {
      s ^= reinterpret_cast<std::uintptr_t>(&s);
    }
    return s;
  }();
  return value;
}

std::uint64_t KeyIndex::hash(std::string_view key) noexcept {
  // Seeded multiply-rotate mixing, eight bytes at a time.
  constexpr std::uint64_t k1 = 0xA0761D6478BD642FULL;
  constexpr std::uint64_t k2 = 0xE7037ED1A0B428DBULL;
  std::uint64_t h = seed() ^ (key.size() * k1);
  const char* p = key.data();
  std::size_t n = key.size();
  auto mix = [](std::uint64_t a, std::uint64_t b) {
    __uint128_t r = static_cast<__uint128_t>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
  };
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = mix(h ^ w, k1);
    p += 8;
    n -= 8;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, p, n);
  h = mix(h ^ tail, k2);
  return mix(h, k1 ^ k2);
}

void KeyIndex::rebuild(const std::vector<JsonMember>& members) {
  std::size_t cap = 16;
  while (cap < members.size() * 2) {
    cap *= 2;
  }
  slots_.assign(cap, kEmpty);
  for (std::size_t i = 0; i < members.size(); ++i) {
    place(members, i);
  }
}

void KeyIndex::add(const std::vector<JsonMember>& members, std::size_t i) {
  if ((members.size()) * 2 > slots_.size()) {
    rebuild(members);
  } else {
    place(members, i);
  }
}

void KeyIndex::place(const std::vector<JsonMember>& members, std::size_t i) {
  std::size_t mask = slots_.size() - 1;
  std::size_t s = hash(members[i].key()) & mask;
  while (slots_[s] != kEmpty) {
    s = (s + 1) & mask;
  }
  slots_[s] = static_cast<std::uint32_t>(i);
}

std::size_t KeyIndex::find(const std::vector<JsonMember>& members,
                           std::string_view key) const noexcept {
  std::size_t mask = slots_.size() - 1;
  std::size_t s = hash(key) & mask;
  while (slots_[s] != kEmpty) {
    if (members[slots_[s]].key() == key) {
      return slots_[s];
    }
    s = (s + 1) & mask;
  }
  return JsonObject::npos;
}

} // namespace detail

} // namespace qn_json
