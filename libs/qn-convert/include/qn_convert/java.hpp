#pragma once
// A Java class for a sample JSON document, with every nested object as a static class inside
// it: Lombok's @Data or plain getters and setters.

#include "qn_convert/convert.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace qn_convert {

// The default package of generated classes.
inline constexpr std::string_view JAVA_DEFAULT_PACKAGE = "com.example.model";

// Options: `packageName` (default JAVA_DEFAULT_PACKAGE, trimmed; empty means no package line),
// `className` (default "Root"), `useLombok` (default true). The root must be an object or an
// array of objects; otherwise Unsupported.
std::expected<std::string, ConvertError> json_to_java(std::string_view input,
                                                      const ConvertOptions& options);

// A field name of a generated class: the PascalCase name with a leading capital turned to
// lower case, and "Value" after it when it is a reserved word, "_", "true", "false" or "null".
std::string java_field_name(std::string_view member);

} // namespace qn_convert
