#pragma once
// JSON to block-style YAML: plain, quoted and literal block scalars, block collections.
// Everything written reads back as the same value.

#include "qn_convert/convert.hpp"
#include "qn_json/value.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qn_convert::yaml {

using qn_json::JsonArray;
using qn_json::JsonObject;
using qn_json::JsonValue;

// The option `indent` rounded half away from zero; below 1 gives 2, above 8 gives 8.
std::size_t indent_width(const ConvertOptions& options);

// How one string value is written.
struct YamlStringForm {
  enum class Kind : std::uint8_t { Scalar, Block };
  Kind kind = Kind::Scalar;
  // Scalar: the scalar as written (plain, quoted). Block: the header ("|", "|-", "|2+", ...).
  std::string text;
  // Block: the lines without their line breaks.
  std::vector<std::string_view> lines;
};

YamlStringForm yaml_string_form(std::string_view s, std::size_t width);
std::string yaml_write_block(std::string_view header, const std::vector<std::string_view>& lines,
                             std::size_t indent);
// Null, booleans, numbers and strings; none for arrays and objects.
std::optional<std::string> yaml_scalar_text(const JsonValue& value);
bool yaml_plain_allowed(std::string_view s);
bool yaml_looks_typed(std::string_view s);
std::string yaml_escape(std::string_view s);
// Replaces the first line's `indent` + 2 spaces by `indent` spaces and "- ".
std::string yaml_dash_first_line(std::string_view text, std::size_t indent);
// Block collections; every line ends with LF.
std::string yaml_write_mapping(const JsonObject& object, std::size_t indent, std::size_t width);
std::string yaml_write_sequence(const JsonArray& array, std::size_t indent, std::size_t width);

std::expected<std::string, ConvertError>
json_to_yaml(std::string_view input, const ConvertOptions& options, const CancelCheck& cancel = {});

} // namespace qn_convert::yaml
