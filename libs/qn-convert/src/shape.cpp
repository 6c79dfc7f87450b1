/*
 * Builds and compares shapes, which are summaries of JSON values at one place: the kinds seen, how
 * many values reached it, object fields in first-seen order, and one shared shape for all array
 * elements. infer_shape folds a whole document into one shape, and merge_shapes combines two
 * shapes. Both use explicit stacks, as do the destructor and equality, so deep shapes are handled
 * without recursion. Shapes with more than eight fields keep a FieldIndex hash beside their field
 * list to speed up lookups. to_pascal_case turns member names into type-name pieces.
 */
#include "qn_convert/shape.hpp"

#include "name_set.hpp"

#include <utility>

namespace qn_convert {

using qn_json::JsonKind;
using qn_json::JsonValue;

namespace detail {

// Open-addressing index from field name to position, kept beside shapes with many fields.
class FieldIndex {
public:
  // Above this many fields a shape gets an index; up to it, lookups scan the list.
  static constexpr std::size_t MIN_FIELDS = 8;

  // The table size is a power of two, at least 16 and at least twice the field count, so it is at
  // most half full and the mask works. For example, 20 fields give 64 slots.
  void rebuild(const std::vector<ShapeField>& fields) {
    std::size_t cap = 16;
    while (cap < fields.size() * 2) {
      cap *= 2;
    }
    slots_.assign(cap, EMPTY_SLOT);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      place(fields, i);
    }
  }

  void add(const std::vector<ShapeField>& fields, std::size_t i) {
    // Adding a field can push the load past one half; then the table is rebuilt larger. For
    // example, the ninth field in 16 slots (18 > 16) gives 32 slots.
    if (fields.size() * 2 > slots_.size()) {
      rebuild(fields);
    } else {
      place(fields, i);
    }
  }

  std::size_t find(const std::vector<ShapeField>& fields, std::string_view name) const noexcept {
    std::size_t mask = slots_.size() - 1;
    // This is linear probing from the seeded hash. The half-full rule guarantees that an empty
    // slot ends every probe. When no field matches, the result is the largest size_t.
    for (std::size_t s = name_hash(name) & mask; slots_[s] != EMPTY_SLOT; s = (s + 1) & mask) {
      if (fields[slots_[s]].name == name) {
        return slots_[s];
      }
    }
    return static_cast<std::size_t>(-1);
  }

private:
  // Slots hold field positions as 32-bit numbers, and this value marks an unused slot.
  static constexpr std::uint32_t EMPTY_SLOT = UINT32_MAX;

  void place(const std::vector<ShapeField>& fields, std::size_t i) {
    std::size_t mask = slots_.size() - 1;
    std::size_t s = name_hash(fields[i].name) & mask;
    while (slots_[s] != EMPTY_SLOT) {
      s = (s + 1) & mask;
    }
    slots_[s] = static_cast<std::uint32_t>(i);
  }

  std::vector<std::uint32_t> slots_;
};

} // namespace detail

Shape::Shape() noexcept = default;

Shape::Shape(ShapeKind kind) : count(1) {
  add_kind(kind);
}

Shape::Shape(Shape&& other) noexcept = default;

Shape& Shape::operator=(Shape&& other) noexcept = default;

// A shape with no fields and no item holds nothing nested, so it returns at once.
Shape::~Shape() {
  if (fields_.empty() && !item) {
    return;
  }
  // Take the children out level by level so that a deep shape is freed without recursion.
  std::vector<Shape> pending;
  auto take_children = [&pending](Shape& s) {
    for (ShapeField& f : s.fields_) {
      // Only children that hold fields or an item are moved out; leaf children are freed with the
      // vector without going deeper.
      if (!f.shape.fields_.empty() || f.shape.item) {
        pending.push_back(std::move(f.shape));
      }
    }
    if (s.item) {
      pending.push_back(std::move(*s.item));
      // The emptied pointer is released so that the parent has nothing left below it.
      s.item.reset();
    }
  };
  take_children(*this);
  while (!pending.empty()) {
    // Each popped shape hands its nested children to the stack before it is destroyed at the end
    // of the iteration.
    Shape s = std::move(pending.back());
    pending.pop_back();
    take_children(s);
  }
}

bool Shape::has_kind(ShapeKind kind) const noexcept {
  for (std::size_t i = 0; i < kind_count_; ++i) {
    if (kinds_[i] == kind) {
      return true;
    }
  }
  return false;
}

void Shape::add_kind(ShapeKind kind) noexcept {
  if (!has_kind(kind)) {
    // A kind already present is skipped, so each kind appears once, in first-seen order.
    kinds_[kind_count_++] = kind;
  }
}

// The hint is tried first. Callers pass the position after the previous match, so members arriving
// in the stored order are found with one comparison each.
std::size_t Shape::field_position(std::string_view name, std::size_t hint) const noexcept {
  if (hint < fields_.size() && fields_[hint].name == name) {
    return hint;
  }
  if (index_) {
    return index_->find(fields_, name);
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == name) {
      return i;
    }
  }
  return npos;
}

std::size_t Shape::append_field(std::string name, Shape shape) {
  fields_.push_back(ShapeField{std::move(name), std::move(shape)});
  std::size_t i = fields_.size() - 1;
  if (index_) {
    index_->add(fields_, i);
  } else if (fields_.size() > detail::FieldIndex::MIN_FIELDS) {
    index_ = std::make_unique<detail::FieldIndex>();
    index_->rebuild(fields_);
  }
  return i;
}

const Shape* Shape::find_field(std::string_view name) const noexcept {
  std::size_t i = field_position(name, npos);
  return i == npos ? nullptr : &fields_[i].shape;
}

Shape* Shape::find_field(std::string_view name) noexcept {
  std::size_t i = field_position(name, npos);
  return i == npos ? nullptr : &fields_[i].shape;
}

Shape& Shape::add_field(std::string name, Shape shape) {
  return fields_[append_field(std::move(name), std::move(shape))].shape;
}

bool operator==(const Shape& a, const Shape& b) noexcept {
  std::vector<std::pair<const Shape*, const Shape*>> stack{{&a, &b}};
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    // Counts, kinds in order, field names in order and whether each side has an item must all
    // agree; the `!item` test compares only presence.
    if (x->count != y->count || x->kind_count_ != y->kind_count_ ||
        x->fields_.size() != y->fields_.size() || !x->item != !y->item) {
      return false;
    }
    for (std::size_t i = 0; i < x->kind_count_; ++i) {
      if (x->kinds_[i] != y->kinds_[i]) {
        return false;
      }
    }
    for (std::size_t i = 0; i < x->fields_.size(); ++i) {
      if (x->fields_[i].name != y->fields_[i].name) {
        return false;
      }
      stack.emplace_back(&x->fields_[i].shape, &y->fields_[i].shape);
    }
    if (x->item) {
      stack.emplace_back(x->item.get(), y->item.get());
    }
  }
  return true;
}

namespace {

ShapeKind kind_of(const JsonValue& v) noexcept {
  switch (v.kind()) {
  case JsonKind::Null:
    return ShapeKind::Null;
  case JsonKind::Bool:
    return ShapeKind::Bool;
  case JsonKind::Number:
    return ShapeKind::Number;
  case JsonKind::String:
    return ShapeKind::String;
  case JsonKind::Array:
    return ShapeKind::Array;
  case JsonKind::Object:
    break;
  }
  return ShapeKind::Object;
}

} // namespace

// Absorbing values one by one into one shape gives the same result as inferring each and
// merging from left to right (the merge is associative), without building a shape per value.
// Work is taken depth first in document order. A pointer into a shape's field list is only
// pushed after every field of that step is appended, and the shape gets no new field until
// all work below it is done, so the pointers stay valid.
Shape infer_shape(const JsonValue& value) {
  // The root starts empty; the first work item gives it the document's own kind.
  Shape root;
  struct Work {
    Shape* dst;
    const JsonValue* value;
  };
  std::vector<Work> stack{{&root, &value}};
  std::vector<std::size_t> positions;
  while (!stack.empty()) {
    Work w = stack.back();
    stack.pop_back();
    Shape& dst = *w.dst;
    dst.add_kind(kind_of(*w.value));
    // count is the number of values that reached this place. The generators compare a field's
    // count with its object's count to find optional fields.
    ++dst.count;
    if (w.value->is_object()) {
      const qn_json::JsonObject& members = w.value->as_object();
      positions.clear();
      std::size_t cursor = 0;
      for (const qn_json::JsonMember& m : members) {
        // The cursor points after the previous member's field, so objects that repeat an earlier
        // key order match on the first try.
        std::size_t pos = dst.field_position(m.key(), cursor);
        if (pos == Shape::npos) {
          // New fields are appended, so field order is the order of first sighting across all
          // values.
          pos = dst.append_field(std::string(m.key()), Shape());
        }
        positions.push_back(pos);
        cursor = pos + 1;
      }
      // Children are pushed in reverse, so they pop and are absorbed in document order.
      for (std::size_t i = members.size(); i-- > 0;) {
        stack.push_back({&dst.fields_[positions[i]].shape, &members.at(i).value});
      }
    } else if (w.value->is_array()) {
      const qn_json::JsonArray& items = w.value->as_array();
      if (items.empty()) {
        // An empty array adds the Array kind but creates no item shape.
        continue;
      }
      if (!dst.item) {
        // One item shape absorbs every element of every array seen at this place.
        dst.item = std::make_unique<Shape>();
      }
      Shape* item = dst.item.get();
      for (std::size_t i = items.size(); i-- > 0;) {
        stack.push_back({item, &items[i]});
      }
    }
  }
  return root;
}

// Merges b into a: kinds and counts are added, fields only in b are moved over whole, and common
// fields and items are paired on the stack.
Shape merge_shapes(Shape a, Shape b) {
  std::vector<std::pair<Shape*, Shape*>> stack{{&a, &b}};
  std::vector<std::pair<std::size_t, Shape*>> common;
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    for (ShapeKind k : y->kinds()) {
      x->add_kind(k);
    }
    x->count += y->count;
    common.clear();
    std::size_t cursor = 0;
    for (ShapeField& f : y->fields_) {
      std::size_t pos = x->field_position(f.name, cursor);
      if (pos == Shape::npos) {
        // A field missing from x takes y's whole subtree by move, so it needs no further walk.
        pos = x->append_field(std::move(f.name), std::move(f.shape));
      } else {
        common.emplace_back(pos, &f.shape);
      }
      cursor = pos + 1;
    }
    // Pairs are pushed only after the loop, because appends inside it may reallocate x's field
    // vector and move the shapes these positions name.
    for (auto [pos, shape] : common) {
      stack.emplace_back(&x->fields_[pos].shape, shape);
    }
    if (y->item) {
      if (x->item) {
        stack.emplace_back(x->item.get(), y->item.get());
      } else {
        // x had no item, so y's item subtree is taken over whole.
        x->item = std::move(y->item);
      }
    }
  }
  return a;
}

std::string capitalize_first(std::string_view text) {
  std::string out(text);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') {
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  }
  return out;
}

// Characters other than letters, digits, $ and _ are word breaks and are dropped, and a lowercase
// letter starting a word is uppercased. For example, "first-name" gives "FirstName" and "2nd item"
// gives "Value2ndItem".
std::string to_pascal_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_word = false;
  for (char c : text) {
    bool word_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '$' || c == '_';
    if (!word_char) {
      in_word = false;
      continue;
    }
    if (!in_word && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
    out += c;
    in_word = true;
  }
  // A name with no word characters, such as "--", becomes "Value".
  if (out.empty()) {
    return "Value";
  }
  if (out[0] >= '0' && out[0] <= '9') {
    return "Value" + out;
  }
  return out;
}

} // namespace qn_convert
