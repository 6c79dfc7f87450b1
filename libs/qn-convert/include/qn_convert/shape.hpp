#pragma once
// The inferred type of a sample document, shared by the code generators: which kinds of value
// were seen at each place, which members objects had and in how many samples, and the merged
// shape of array elements. Inference, merging and destruction are iterative, so any depth is
// safe; member lookups go through a hash index once a shape has many fields, so a sample of
// many records with distinct keys stays linear.

#include "qn_json/value.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qn_convert {

enum class ShapeKind : std::uint8_t {
  String = 0,
  Number = 1,
  Bool = 2,
  Null = 3,
  Object = 4,
  Array = 5,
};

struct ShapeField;

namespace detail {
class FieldIndex;
}

class Shape {
public:
  // The absent shape: no kinds, count 0. Merging it with another shape gives that shape.
  Shape() noexcept;
  // One sample of one kind.
  explicit Shape(ShapeKind kind);
  Shape(Shape&& other) noexcept;
  Shape& operator=(Shape&& other) noexcept;
  Shape(const Shape&) = delete;
  Shape& operator=(const Shape&) = delete;
  ~Shape();

  // The kinds seen, in the order first seen, without repeats.
  std::span<const ShapeKind> kinds() const noexcept { return {kinds_.data(), kind_count_}; }
  bool has_kind(ShapeKind kind) const noexcept;
  // Adds the kind at the end unless already present.
  void add_kind(ShapeKind kind) noexcept;

  // One entry per member name, in the order first seen.
  const std::vector<ShapeField>& fields() const noexcept { return fields_; }
  // The field of that member name, or null.
  const Shape* find_field(std::string_view name) const noexcept;
  Shape* find_field(std::string_view name) noexcept;
  // Appends a field; the name must not be present yet. Returns the stored shape.
  Shape& add_field(std::string name, Shape shape);

  // The number of samples merged into this shape.
  std::uint64_t count = 0;
  // The merge of every array element seen here; null when none was seen.
  std::unique_ptr<Shape> item;

  // Structural equality (kinds in order, count, fields in order, item).
  friend bool operator==(const Shape& a, const Shape& b) noexcept;

private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // Position of the name in `fields_`, trying `hint` first.
  std::size_t field_position(std::string_view name, std::size_t hint) const noexcept;
  std::size_t append_field(std::string name, Shape shape);

  std::array<ShapeKind, 6> kinds_{};
  std::uint8_t kind_count_ = 0;
  std::vector<ShapeField> fields_;
  std::unique_ptr<detail::FieldIndex> index_;

  friend Shape infer_shape(const qn_json::JsonValue& value);
  friend Shape merge_shapes(Shape a, Shape b);
};

struct ShapeField {
  std::string name;
  Shape shape;
};

// The shape of one value: objects list their members in document order, arrays hold the
// merge of their elements from left to right.
Shape infer_shape(const qn_json::JsonValue& value);

// Consumes both shapes: kinds of a then the new ones of b, counts added, fields of a then the
// new ones of b (common names merged in place), items merged.
Shape merge_shapes(Shape a, Shape b);

// The first character upper-cased when it is an ASCII lower-case letter.
std::string capitalize_first(std::string_view text);

// Words of ASCII letters, digits, "$" and "_", each through capitalize_first and joined;
// "Value" when there is no word, "Value" before a name that starts with a digit.
std::string to_pascal_case(std::string_view text);

} // namespace qn_convert
