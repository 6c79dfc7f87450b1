#pragma once
// The function extensions a filter may call, with the types of their parameters and result.

#include "ast.hpp"

#include <cstddef>
#include <string_view>

namespace qn_jsonpath::detail {

enum class Type { Value, Logical, Nodes };

struct FunctionInfo {
  std::string_view name;
  Function function;
  Type result;
  std::size_t arity;
  Type parameters[2];
};

// The function of that name, or null when there is none.
const FunctionInfo* find_function(std::string_view name);

const FunctionInfo& function_info(Function f);

} // namespace qn_jsonpath::detail
