#pragma once
// Sorted keys for the sort-keys option of formatting and minifying.

#include "qn_json/value.hpp"

#include <string_view>

namespace qn_core {

// Index keys first by value, then the other keys by UTF-16 code units.
bool key_sort_less(std::string_view a, std::string_view b) noexcept;

// A copy of the value with every object's members sorted by key_sort_less.
qn_json::JsonValue sort_keys(const qn_json::JsonValue& value);

} // namespace qn_core
