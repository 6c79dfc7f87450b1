#pragma once
// The public face of the conversion engine: the converter table with its typed options, the
// option map of one conversion, the engine's one error type and the single entry point.

#include <atomic>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace qn_convert {

// Largest input text, in UTF-8 bytes, that `convert` accepts.
inline constexpr std::uint64_t CONVERT_MAX_INPUT_BYTES = 33'554'432;
// Largest output text, in bytes, that `convert` returns.
inline constexpr std::uint64_t CONVERT_MAX_OUTPUT_BYTES = 134'217'728;
// Deepest nesting the JSON, YAML and XML readers accept.
inline constexpr std::uint64_t CONVERT_MAX_DEPTH = 512;

// The input format named in an error.
enum class DataFormat : std::uint8_t { Json = 0, Yaml = 1, Xml = 2, Csv = 3 };

// "JSON", "YAML", "XML" or "CSV".
std::string_view display(DataFormat format) noexcept;

enum class ConvertErrorKind : std::uint8_t {
  UnknownConverter = 0, // id
  EmptyInput = 1,       // format
  NoDocument = 2,       // format
  InputTooLarge = 3,    // size, limit
  OutputTooLarge = 4,   // size, limit
  TooDeep = 5,          // depth, limit
  Json = 6,             // line, column, message
  Yaml = 7,             // line, column, message
  Xml = 8,              // line, column, message
  Csv = 9,              // line, message
  InvalidOption = 10,   // key, message
  Unsupported = 11,     // message
  Cancelled = 12,       // (no fields) the caller asked the conversion to stop
};

// The one error of the engine. Only the fields named beside the kind carry meaning; lines and
// columns count from 1. Build values with the factory functions.
struct ConvertError {
  ConvertErrorKind kind = ConvertErrorKind::Unsupported;
  DataFormat format = DataFormat::Json;
  std::uint64_t size = 0;
  std::uint64_t limit = 0;
  std::uint64_t depth = 0;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  // The option key of InvalidOption (static text).
  std::string_view key;
  // The id of UnknownConverter; the message of every other kind that has one.
  std::string message;

  static ConvertError unknown_converter(std::string_view id);
  static ConvertError empty_input(DataFormat format);
  static ConvertError no_document(DataFormat format);
  static ConvertError input_too_large(std::uint64_t size, std::uint64_t limit);
  static ConvertError output_too_large(std::uint64_t size, std::uint64_t limit);
  static ConvertError too_deep(std::uint64_t depth, std::uint64_t limit);
  static ConvertError json(std::uint64_t line, std::uint64_t column, std::string message);
  static ConvertError yaml(std::uint64_t line, std::uint64_t column, std::string message);
  static ConvertError xml(std::uint64_t line, std::uint64_t column, std::string message);
  static ConvertError csv(std::uint64_t line, std::string message);
  static ConvertError invalid_option(std::string_view key, std::string message);
  static ConvertError unsupported(std::string message);
  static ConvertError cancelled();

  // The fixed Chinese template of the kind filled with its fields, e.g. "未知的转换器：YAML".
  std::string display() const;

  friend bool operator==(const ConvertError&, const ConvertError&) = default;
};

// Which editor the convert page shows for an option.
enum class OptionKind : std::uint8_t { Text = 0, Number = 1, Bool = 2, Select = 3 };

// The value of one option in an option map, in this variant order.
using OptionValue = std::variant<bool, double, std::string>;

// An option's default as the table states it.
struct OptionDefault {
  enum class Kind : std::uint8_t { Text = 0, Number = 1, Bool = 2 };
  Kind kind = Kind::Text;
  std::string_view text;
  double number = 0;
  bool flag = false;

  static constexpr OptionDefault of_text(std::string_view t) { return {Kind::Text, t, 0, false}; }
  static constexpr OptionDefault of_number(double n) { return {Kind::Number, {}, n, false}; }
  static constexpr OptionDefault of_bool(bool b) { return {Kind::Bool, {}, 0, b}; }

  // Text becomes OptionValue text, Number a number and Bool a bool, with the same value.
  OptionValue to_value() const;
};

// One value of a Select option with the catalog key of its label.
struct OptionChoice {
  std::string_view value;
  std::string_view label_key;
};

struct OptionSpec {
  std::string_view key;
  std::string_view label_key;
  OptionKind kind = OptionKind::Text;
  OptionDefault default_value;
  // Non-empty only for Select.
  std::span<const OptionChoice> choices;
};

// What an output is written in, for naming a file of it and offering it in a file dialog.
struct OutputFileType {
  // The type's name in a dialog's filter: "YAML".
  std::string_view name;
  // What a file of this output ends in: ".yaml"; ".schema.json" keeps a schema apart from the
  // JSON it describes.
  std::string_view extension;
  // The extension the dialog's filter shows files by: "yaml"; "json" for a schema.
  std::string_view filter_extension;

  friend bool operator==(const OutputFileType&, const OutputFileType&) = default;
};

// JSON: what the two-way converters give when they read text back into JSON.
inline constexpr OutputFileType JSON_OUTPUT{"JSON", ".json", "json"};

// One entry of the converter table.
struct ConverterSpec {
  std::string_view id;
  std::string_view title_key;
  std::span<const OptionSpec> options;
  // 0: JSON to text only; 2: both ways, chosen by the option `direction`.
  std::uint8_t direction = 0;
  // What the converter writes from JSON (the reverse direction writes JSON_OUTPUT).
  OutputFileType output;
};

// The nine converters in the order of the converter list.
extern const std::span<const ConverterSpec> CONVERTERS;

// The entry of one of the nine ids or twelve aliases (exact, case-sensitive), or null.
const ConverterSpec* converter_by_id(std::string_view id) noexcept;

// The option map of one conversion: option key (ordered bytewise) to value. A missing key, or
// a value of the wrong variant, means the option's default.
class ConvertOptions {
public:
  using Map = std::map<std::string, OptionValue, std::less<>>;

  ConvertOptions() = default;
  ConvertOptions(std::initializer_list<Map::value_type> values) : values_(values) {}

  // Every option of the converter at its table default.
  static ConvertOptions defaults_for(const ConverterSpec& spec);

  void set(std::string_view key, OptionValue value);
  bool erase(std::string_view key);
  const OptionValue* find(std::string_view key) const noexcept;
  const Map& values() const noexcept { return values_; }
  Map& values() noexcept { return values_; }

  // A stored Text as it is (also empty); otherwise the default.
  std::string text(std::string_view key, std::string_view fallback) const;
  // A stored finite Number, or a stored Text that trimmed reads as a finite decimal literal;
  // otherwise the default.
  double number(std::string_view key, double fallback) const;
  // A stored Text bytewise equal to one of the allowed values; otherwise the default.
  std::string choice(std::string_view key, std::initializer_list<std::string_view> allowed,
                     std::string_view fallback) const;
  std::string choice(std::string_view key, std::span<const OptionChoice> allowed,
                     std::string_view fallback) const;
  // A stored Bool; otherwise (also a Text "true") the default.
  bool flag(std::string_view key, bool fallback) const;

  friend bool operator==(const ConvertOptions&, const ConvertOptions&) = default;

private:
  Map values_;
};

// Asked now and then while a conversion runs (between its steps, every few thousand events of
// a reader, every MiB of output); once the flag is set the conversion stops with `Cancelled`.
// Asking is one atomic load.
class CancelCheck {
public:
  CancelCheck() noexcept = default; // never cancelled
  explicit CancelCheck(const std::atomic<bool>& flag) noexcept : flag_(&flag) {}
  bool requested() const noexcept {
    return flag_ != nullptr && flag_->load(std::memory_order_relaxed);
  }
  bool attached() const noexcept { return flag_ != nullptr; }

  // Steps of a reader's loop (events, lines) between two looks at the flag.
  static constexpr std::uint64_t STEPS_BETWEEN_CHECKS = 4096;
  // For a reader's loop, given the number of the step it is at: asks the flag on every
  // STEPS_BETWEEN_CHECKS-th step only.
  bool requested_at_step(std::uint64_t step) const noexcept {
    return step % STEPS_BETWEEN_CHECKS == 0 && requested();
  }

private:
  const std::atomic<bool>* flag_ = nullptr;
};

// Whether the converter `id` with these options reads YAML, XML or CSV back into JSON (the
// reverse direction, fixed by an alias or chosen by the option `direction`); false for an
// unknown id.
bool reads_into_json(std::string_view id, const ConvertOptions& options);

// What the converter `id` with these options writes: JSON_OUTPUT when it reads text back into
// JSON, else its entry's own output; null for an unknown id.
const OutputFileType* output_file_type(std::string_view id, const ConvertOptions& options);

// The only entry point: looks the converter up, checks the input limit, chooses the direction,
// runs the converter and checks the output limit. A set cancel flag gives `Cancelled`.
std::expected<std::string, ConvertError> convert(std::string_view id, std::string_view input,
                                                 const ConvertOptions& options,
                                                 const CancelCheck& cancel = {});

} // namespace qn_convert
