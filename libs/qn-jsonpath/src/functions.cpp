/*
 * Holds the table of filter functions with their result type, arity and parameter types, looked up
 * by name or by enum value.
 */
#include "functions.hpp"

namespace qn_jsonpath::detail {

namespace {

// One-parameter rows still fill the second parameter slot.
constexpr FunctionInfo FUNCTIONS[] = {
    {"length", Function::Length, Type::Value, 1, {Type::Value, Type::Value}},
    {"count", Function::Count, Type::Value, 1, {Type::Nodes, Type::Value}},
    {"match", Function::Match, Type::Logical, 2, {Type::Value, Type::Value}},
    {"search", Function::Search, Type::Logical, 2, {Type::Value, Type::Value}},
    {"value", Function::Value, Type::Value, 1, {Type::Nodes, Type::Value}},
};

} // namespace

const FunctionInfo* find_function(std::string_view name) {
  for (const auto& candidate : FUNCTIONS) {
    if (candidate.name == name) {
      return &candidate;
    }
  }
  return nullptr;
}

const FunctionInfo& function_info(Function f) {
  for (const auto& i : FUNCTIONS) {
    if (i.function == f) {
      return i;
    }
  }
  // Every named Function value has a row, so only a value outside the enum reaches this fallback
  // to the first row.
  return FUNCTIONS[0];
}

} // namespace qn_jsonpath::detail
