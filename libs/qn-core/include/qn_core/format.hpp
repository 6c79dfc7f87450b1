#pragma once
// Pretty-printing, minifying and JSON5 conversion, and the JSON core's error type.

#include "qn_core/parse.hpp"
#include "qn_json/value.hpp"
#include "qn_json/writer.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qn_core {

// The indent unit of pretty output.
enum class IndentStyle : std::uint8_t { TwoSpaces, FourSpaces, Tab };

// The settings value `indentSize`: 4 gives four spaces, 0 a TAB, anything else two spaces.
IndentStyle indent_style_from_size(std::int64_t indent_size) noexcept;

// The text of one indent level.
std::string_view indent_unit(IndentStyle indent) noexcept;

enum class CoreErrorKind : std::uint8_t { Parse = 0, Json5 = 1, Serialize = 2, Encoding = 3 };

// The error of every JSON core operation: a parse failure, a JSON5 failure, a writer failure
// or an output-encoding failure. Only the payload of its kind is set.
class CoreError {
public:
  static CoreError parse(ParseError e) { return CoreError(CoreErrorKind::Parse, std::move(e)); }
  static CoreError json5(ParseError e) { return CoreError(CoreErrorKind::Json5, std::move(e)); }
  static CoreError serialize(qn_json::WriteError e);
  static CoreError encoding(std::string text);

  CoreErrorKind kind() const noexcept { return kind_; }
  // The ParseError of a Parse or Json5 error, else null.
  const ParseError* parse_error() const noexcept;
  // The writer's error of a Serialize error, else null.
  const qn_json::WriteError* write_error() const noexcept;
  // The text of an Encoding error, else null.
  const std::string* encoding_text() const noexcept;

  // "{}" for Parse, "JSON5 解析失败：{}", "序列化失败：{}" and "输出编码失败：{}".
  std::string display() const;
  friend bool operator==(const CoreError&, const CoreError&) = default;

private:
  CoreError(CoreErrorKind kind, ParseError e) : kind_(kind), parse_(std::move(e)) {}
  explicit CoreError(CoreErrorKind kind) : kind_(kind) {}

  CoreErrorKind kind_;
  ParseError parse_;
  qn_json::WriteError write_;
  std::string encoding_;
};

// Parses strictly and writes the value pretty, keys sorted on request.
std::expected<std::string, CoreError> format_json(std::string_view text, bool sort_keys,
                                                  IndentStyle indent);

// Parses strictly and writes the value compact, keys sorted on request.
std::expected<std::string, CoreError> minify_json(std::string_view text, bool sort_keys);

// Reads JSON5 (under the parse limits of size and depth) and writes it as pretty JSON.
std::expected<std::string, CoreError> json5_to_json(std::string_view text, IndentStyle indent);

// Writes the value pretty and checks that the output is UTF-8.
std::expected<std::string, CoreError> to_pretty_text(const qn_json::JsonValue& value,
                                                     IndentStyle indent);

} // namespace qn_core
