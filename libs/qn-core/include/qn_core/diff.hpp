#pragma once
// The structural diff of two JSON documents: every place where they differ, by dotted path.

#include "qn_core/format.hpp"
#include "qn_json/value.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qn_core {

enum class DiffKind : std::uint8_t {
  Added = 0,   // present only on the right
  Removed = 1, // present only on the left
  Changed = 2, // present on both sides with different values or types
};

struct DiffEntry {
  // Object keys and array indices joined by full stops; empty for the roots.
  std::string path;
  std::optional<qn_json::JsonValue> left;  // absent for Added
  std::optional<qn_json::JsonValue> right; // absent for Removed
  DiffKind kind = DiffKind::Changed;
  friend bool operator==(const DiffEntry&, const DiffEntry&) = default;
};

// Parses both texts strictly (the left first; its failure is returned without reading the
// right) and lists their differences depth first: array elements by index, object members in
// the left object's order, then the members only the right object has, in its order.
std::expected<std::vector<DiffEntry>, CoreError> diff_json(std::string_view left,
                                                           std::string_view right);

// Appends the differences below one pair of values, whose own path is `path`.
void diff_values(const qn_json::JsonValue& left, const qn_json::JsonValue& right,
                 std::string_view path, std::vector<DiffEntry>& out);

// Equality as the diff sees it: numbers by value when both read as the same finite double,
// else by text; object members in any order.
bool values_equal(const qn_json::JsonValue& left, const qn_json::JsonValue& right);

} // namespace qn_core
