#pragma once
// Comparison of JSON values as filters see them: numbers by value, exactly, from their text.

#include "qn_json/value.hpp"

#include <optional>
#include <string_view>

namespace qn_jsonpath::detail {

// <0, 0, >0; nullopt when either text is not a number.
std::optional<int> compare_numbers(std::string_view a_text, std::string_view b_text);

// Equality of two values: numbers by value, strings by their characters, arrays element by
// element, objects by their set of members regardless of order.
bool values_equal(const qn_json::JsonValue& a, const qn_json::JsonValue& b);

} // namespace qn_jsonpath::detail
