#pragma once
// TypeScript interfaces for a sample JSON document: one interface per object place, nested
// interfaces before those that use them, and a type alias when the root is no interface.

#include "qn_convert/convert.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace qn_convert {

// Options: `rootName` (default "RootObject"), `exportInterface` (default true),
// `optionalFields` (default true).
std::expected<std::string, ConvertError> json_to_typescript(std::string_view input,
                                                            const ConvertOptions& options);

} // namespace qn_convert
