#pragma once
// Go struct types with json tags for a sample JSON document.

#include "qn_convert/convert.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qn_convert {

// Options: `rootName` (default "Root"), `usePointer` (default false), `jsonTag` (default true).
// Every struct comes before the structs nested in it; a root that is no object gets a line
// "type Root ..." at the end.
std::expected<std::string, ConvertError> json_to_go(std::string_view input,
                                                    const ConvertOptions& options);

// Appends the text unless an equal text is already in the list.
void push_unique(std::vector<std::string>& list, std::string text);

// A PascalCase name as a legal exported Go identifier: "$" separates words ("$ref" gives Ref)
// and a name that would not start with a capital letter gets "Value" in front ("_id" gives
// Value_id). Other names are unchanged.
std::string go_identifier(std::string_view pascal);

} // namespace qn_convert
