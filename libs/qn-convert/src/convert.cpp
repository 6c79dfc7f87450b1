/*
 * Holds the static table of converters, each with its option specs, defaults and output file type,
 * plus aliases that map further ids onto table entries. `convert` looks up an id (entry ids first,
 * then aliases), checks the input size, decides the direction through `reads_into_json`, and
 * dispatches on the entry's table position to the format functions. It then checks for
 * cancellation and the output size. The `ConvertError` factories fill just the fields that
 * `display` formats for their kind. `ConvertOptions` keeps typed values by key, and its getters
 * fall back when a key is missing or holds another type.
 */
#include "qn_convert/convert.hpp"

#include "qn_convert/csv.hpp"
#include "qn_convert/go.hpp"
#include "qn_convert/java.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/json_schema.hpp"
#include "qn_convert/text.hpp"
#include "qn_convert/typescript.hpp"
#include "qn_convert/url_query.hpp"
#include "qn_convert/xml_reader.hpp"
#include "qn_convert/xml_writer.hpp"
#include "qn_convert/yaml.hpp"
#include "qn_convert/yaml_reader.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace qn_convert {

namespace {

// ---- the table ---------------------------------------------------------------------------

constexpr OptionChoice DIRECTION_CHOICES[] = {
    {"json-to-text", "convert.direction.jsonToText"},
    {"text-to-json", "convert.direction.textToJson"},
};
// The first member of each pair is the value the span overload of `choice` compares against; the
// second is the entry's label key.
constexpr OptionChoice DRAFT_CHOICES[] = {
    {"draft-07", "convert.schemaDraft.draft07"},
    {"2020-12", "convert.schemaDraft.draft202012"},
};
constexpr OptionChoice QUERY_MODE_CHOICES[] = {
    {"query", "convert.queryMode.query"},
    {"form", "convert.queryMode.form"},
};

// Shared by the three two-way entries (YAML, XML, CSV). The default "json-to-text" means they
// write from JSON unless the option says otherwise.
constexpr OptionSpec DIRECTION_OPTION{"direction", "convert.option.direction", OptionKind::Select,
                                      OptionDefault::of_text("json-to-text"), DIRECTION_CHOICES};

constexpr OptionSpec YAML_OPTIONS[] = {
    DIRECTION_OPTION,
    {"indent", "convert.option.indent", OptionKind::Number, OptionDefault::of_number(2), {}},
    {"lineWidth", "convert.option.lineWidth", OptionKind::Number, OptionDefault::of_number(0), {}},
    {"preserveComments",
     "convert.option.preserveComments",
     OptionKind::Bool,
     OptionDefault::of_bool(false),
     {}},
};
constexpr OptionSpec XML_OPTIONS[] = {
    DIRECTION_OPTION,
    {"rootName", "convert.option.rootName", OptionKind::Text, OptionDefault::of_text("root"), {}},
    {"attributePrefix",
     "convert.option.attributePrefix",
     OptionKind::Text,
     OptionDefault::of_text("@_"),
     {}},
    {"arrayNodeName",
     "convert.option.arrayNodeName",
     OptionKind::Text,
     OptionDefault::of_text("item"),
     {}},
};
// The "," default matches the fallback that both CSV functions pass to `text`. So the reader's
// first-line delimiter detection only runs when the option is stored as empty text.
constexpr OptionSpec CSV_OPTIONS[] = {
    DIRECTION_OPTION,
    {"delimiter", "convert.option.delimiter", OptionKind::Text, OptionDefault::of_text(","), {}},
    {"header", "convert.option.header", OptionKind::Bool, OptionDefault::of_bool(true), {}},
    {"typeInference",
     "convert.option.typeInference",
     OptionKind::Bool,
     OptionDefault::of_bool(false),
     {}},
};
constexpr OptionSpec TYPE_SCRIPT_OPTIONS[] = {
    {"rootName",
     "convert.option.rootName",
     OptionKind::Text,
     OptionDefault::of_text("RootObject"),
     {}},
    {"exportInterface",
     "convert.option.exportInterface",
     OptionKind::Bool,
     OptionDefault::of_bool(true),
     {}},
    {"optionalFields",
     "convert.option.optionalFields",
     OptionKind::Bool,
     OptionDefault::of_bool(true),
     {}},
};
constexpr OptionSpec JAVA_OPTIONS[] = {
    {"packageName",
     "convert.option.packageName",
     OptionKind::Text,
     OptionDefault::of_text("com.example.model"),
     {}},
    {"className", "convert.option.className", OptionKind::Text, OptionDefault::of_text("Root"), {}},
    {"useLombok", "convert.option.useLombok", OptionKind::Bool, OptionDefault::of_bool(true), {}},
};
constexpr OptionSpec GO_OPTIONS[] = {
    {"rootName", "convert.option.rootName", OptionKind::Text, OptionDefault::of_text("Root"), {}},
    {"usePointer",
     "convert.option.usePointer",
     OptionKind::Bool,
     OptionDefault::of_bool(false),
     {}},
    {"jsonTag", "convert.option.jsonTag", OptionKind::Bool, OptionDefault::of_bool(true), {}},
};
constexpr OptionSpec SCHEMA_OPTIONS[] = {
    {"draft", "convert.option.schemaDraft", OptionKind::Select, OptionDefault::of_text("draft-07"),
     DRAFT_CHOICES},
    {"requireAll", "convert.option.requireAll", OptionKind::Bool, OptionDefault::of_bool(true), {}},
};
constexpr OptionSpec QUERY_OPTIONS[] = {
    {"mode", "convert.option.queryMode", OptionKind::Select, OptionDefault::of_text("query"),
     QUERY_MODE_CHOICES},
    {"encode", "convert.option.encode", OptionKind::Bool, OptionDefault::of_bool(true), {}},
};

// Positions in the table; `convert` routes on them.
enum ConverterIndex : std::size_t {
  // Each value must equal its entry's position in `CONVERTER_TABLE`. `index_of` turns the matched
  // entry's address back into this number, and `ALIASES` store these numbers too, so reordering
  // the table without them misroutes `convert`.
  kYaml = 0,
  kXml = 1,
  kCsv = 2,
  kTypeScript = 3,
  kJava = 4,
  kGo = 5,
  kJsonSchema = 6,
  kTable = 7,
  kUrlQuery = 8,
};

// The fourth field is the entry's direction: `reads_into_json` consults the direction option only
// where it is 2, and 0 marks one-way entries. The last field is the output file type used when the
// conversion does not read into JSON.
constexpr ConverterSpec CONVERTER_TABLE[] = {
    {"yaml", "convert.types.yaml", YAML_OPTIONS, 2, {"YAML", ".yaml", "yaml"}},
    {"xml", "convert.types.xml", XML_OPTIONS, 2, {"XML", ".xml", "xml"}},
    {"csv", "convert.types.csv", CSV_OPTIONS, 2, {"CSV", ".csv", "csv"}},
    {"typescript", "convert.types.ts", TYPE_SCRIPT_OPTIONS, 0, {"TypeScript", ".ts", "ts"}},
    {"java", "convert.types.java", JAVA_OPTIONS, 0, {"Java", ".java", "java"}},
    {"go", "convert.types.go", GO_OPTIONS, 0, {"Go", ".go", "go"}},
    {"json-schema",
     "convert.types.schema",
     SCHEMA_OPTIONS,
     0,
     {"JSON Schema", ".schema.json", "json"}},
    // The table is JSON; its name keeps it apart from its source.
    {"table", "convert.types.table", {}, 0, {"JSON", ".table.json", "json"}},
    {"url-query", "convert.types.query", QUERY_OPTIONS, 0, {"Text", ".txt", "txt"}},
};

// An extra id for a table entry; `entry` is an index into `CONVERTER_TABLE`.
struct Alias {
  std::string_view alias;
  std::size_t entry;
  // Two-way aliases fix the direction; one-way aliases leave it to the entry.
  bool fixes_direction;
};

// `converter_by_id` checks the table ids before these, so an alias equal to an entry id would
// never match. For direction-fixing aliases the "-to-json" suffix decides the direction:
// "yaml-to-json" reads YAML and "json-to-yaml" writes it, whatever the options say.
constexpr Alias ALIASES[] = {
    {"json-to-yaml", kYaml, true},
    {"yaml-to-json", kYaml, true},
    {"json-to-xml", kXml, true},
    {"xml-to-json", kXml, true},
    {"json-to-csv", kCsv, true},
    {"csv-to-json", kCsv, true},
    {"json-to-typescript", kTypeScript, false},
    {"json-to-java", kJava, false},
    {"json-to-go", kGo, false},
    {"json-to-json-schema", kJsonSchema, false},
    {"json-to-table", kTable, false},
    {"json-to-query", kUrlQuery, false},
};

// Pointer difference, meaningful only for pointers into `CONVERTER_TABLE`, which is what
// `converter_by_id` returns. For example, `&CONVERTER_TABLE[2]` gives 2, which is `kCsv`.
std::size_t index_of(const ConverterSpec* spec) {
  return static_cast<std::size_t>(spec - CONVERTER_TABLE);
}

// Replaces each "{}" in turn with the next argument. Once the arguments run out, the remaining
// "{}" are copied literally, and extra arguments are ignored. Example: "a{}b{}" with {"1"} gives
// "a1b{}".
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

// Only the kind is set; every other field keeps its default, so `display` reads only the fields
// its factory filled.
ConvertError make(ConvertErrorKind kind) {
  ConvertError e;
  e.kind = kind;
  return e;
}

// A reader's failure at a line and column.
ConvertError positioned(ConvertErrorKind kind, std::uint64_t line, std::uint64_t column,
                        std::string message) {
  ConvertError e = make(kind);
  e.line = line;
  e.column = column;
  e.message = std::move(message);
  return e;
}

// A converter whose code is not part of this build yet.
std::expected<std::string, ConvertError> not_built(const ConverterSpec& spec) {
  return std::unexpected(ConvertError::unsupported("转换器 " + std::string(spec.id) + " 尚未实现"));
}

} // namespace

// Exposes the table in `ConverterIndex` order, so a caller's position in this span is the same
// number `convert` routes on.
const std::span<const ConverterSpec> CONVERTERS{CONVERTER_TABLE};

// ---- DataFormat and ConvertError ---------------------------------------------------------

std::string_view display(DataFormat format) noexcept {
  // A value outside the listed enumerators falls through the switch and is shown as "JSON".
  switch (format) {
  case DataFormat::Json:
    return "JSON";
  case DataFormat::Yaml:
    return "YAML";
  case DataFormat::Xml:
    return "XML";
  case DataFormat::Csv:
    return "CSV";
  }
  return "JSON";
}

// The unknown id travels in `message`, which `display` inserts into its text.
ConvertError ConvertError::unknown_converter(std::string_view id) {
  ConvertError e = make(ConvertErrorKind::UnknownConverter);
  e.message = std::string(id);
  return e;
}
ConvertError ConvertError::empty_input(DataFormat format) {
  ConvertError e = make(ConvertErrorKind::EmptyInput);
  e.format = format;
  return e;
}
ConvertError ConvertError::no_document(DataFormat format) {
  ConvertError e = make(ConvertErrorKind::NoDocument);
  e.format = format;
  return e;
}
// Both numbers are in bytes and both appear in the displayed text; `output_too_large` below
// follows the same shape.
ConvertError ConvertError::input_too_large(std::uint64_t size, std::uint64_t limit) {
  ConvertError e = make(ConvertErrorKind::InputTooLarge);
  e.size = size;
  e.limit = limit;
  return e;
}
ConvertError ConvertError::output_too_large(std::uint64_t size, std::uint64_t limit) {
  ConvertError e = make(ConvertErrorKind::OutputTooLarge);
  e.size = size;
  e.limit = limit;
  return e;
}
ConvertError ConvertError::too_deep(std::uint64_t depth, std::uint64_t limit) {
  ConvertError e = make(ConvertErrorKind::TooDeep);
  e.depth = depth;
  e.limit = limit;
  return e;
}
ConvertError ConvertError::json(std::uint64_t line, std::uint64_t column, std::string message) {
  return positioned(ConvertErrorKind::Json, line, column, std::move(message));
}
ConvertError ConvertError::yaml(std::uint64_t line, std::uint64_t column, std::string message) {
  return positioned(ConvertErrorKind::Yaml, line, column, std::move(message));
}
ConvertError ConvertError::xml(std::uint64_t line, std::uint64_t column, std::string message) {
  return positioned(ConvertErrorKind::Xml, line, column, std::move(message));
}
// CSV errors carry a line only; `display` prints no column for this kind.
ConvertError ConvertError::csv(std::uint64_t line, std::string message) {
  ConvertError e = make(ConvertErrorKind::Csv);
  e.line = line;
  e.message = std::move(message);
  return e;
}
ConvertError ConvertError::invalid_option(std::string_view key, std::string message) {
  ConvertError e = make(ConvertErrorKind::InvalidOption);
  e.key = key;
  e.message = std::move(message);
  return e;
}
ConvertError ConvertError::unsupported(std::string message) {
  ConvertError e = make(ConvertErrorKind::Unsupported);
  e.message = std::move(message);
  return e;
}
ConvertError ConvertError::cancelled() {
  return make(ConvertErrorKind::Cancelled);
}

// Each kind formats its own fields through `fill`, with `n` turning counts into decimal text. A
// kind not handled by the switch falls back to the raw message.
std::string ConvertError::display() const {
  auto n = [](std::uint64_t v) { return std::to_string(v); };
  switch (kind) {
  case ConvertErrorKind::UnknownConverter:
    return fill("未知的转换器：{}", {message});
  case ConvertErrorKind::EmptyInput:
    return fill("{} 输入为空", {qn_convert::display(format)});
  case ConvertErrorKind::NoDocument:
    return fill("{} 未解析到任何文档", {qn_convert::display(format)});
  case ConvertErrorKind::InputTooLarge:
    return fill("输入过大：{} 字节，上限 {} 字节", {n(size), n(limit)});
  case ConvertErrorKind::OutputTooLarge:
    return fill("输出过大：{} 字节，上限 {} 字节", {n(size), n(limit)});
  case ConvertErrorKind::TooDeep:
    return fill("嵌套过深：{} 层，上限 {} 层", {n(depth), n(limit)});
  case ConvertErrorKind::Json:
    return fill("JSON 解析失败（第 {} 行第 {} 列）：{}", {n(line), n(column), message});
  case ConvertErrorKind::Yaml:
    return fill("YAML 解析失败（第 {} 行第 {} 列）：{}", {n(line), n(column), message});
  case ConvertErrorKind::Xml:
    return fill("XML 解析失败（第 {} 行第 {} 列）：{}", {n(line), n(column), message});
  case ConvertErrorKind::Csv:
    return fill("CSV 解析失败（第 {} 行）：{}", {n(line), message});
  case ConvertErrorKind::InvalidOption:
    return fill("选项 {} 非法：{}", {key, message});
  case ConvertErrorKind::Unsupported:
    return fill("输入结构不支持该转换：{}", {message});
  case ConvertErrorKind::Cancelled:
    return "转换已取消";
  }
  return message;
}

// ---- options -----------------------------------------------------------------------------

OptionValue OptionDefault::to_value() const {
  // The index order here (0 bool, 1 double, 2 string) matches the `get_if` types the getters below
  // use. A kind outside the switch also yields text.
  switch (kind) {
  case Kind::Number:
    return OptionValue(std::in_place_index<1>, number);
  case Kind::Bool:
    return OptionValue(std::in_place_index<0>, flag);
  case Kind::Text:
    break;
  }
  return OptionValue(std::in_place_index<2>, std::string(text));
}

// One value per option spec, in table order. An entry with no options, such as "table", gives
// empty options.
ConvertOptions ConvertOptions::defaults_for(const ConverterSpec& spec) {
  ConvertOptions options;
  for (const OptionSpec& option : spec.options) {
    options.set(option.key, option.default_value.to_value());
  }
  return options;
}

// An existing key is overwritten explicitly, because `emplace` on a present key would keep the old
// value.
void ConvertOptions::set(std::string_view key, OptionValue value) {
  auto it = values_.find(key);
  if (it != values_.end()) {
    it->second = std::move(value);
  } else {
    values_.emplace(std::string(key), std::move(value));
  }
}

// Returns false when the key was absent, leaving the map unchanged.
bool ConvertOptions::erase(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    return false;
  }
  values_.erase(it);
  return true;
}

// The pointer stays valid only until the map is changed by `set` or `erase`.
const OptionValue* ConvertOptions::find(std::string_view key) const noexcept {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

// Only a stored string counts; a number or bool under the key yields the fallback, not its text.
std::string ConvertOptions::text(std::string_view key, std::string_view fallback) const {
  const OptionValue* v = find(key);
  if (v != nullptr) {
    if (const auto* s = std::get_if<std::string>(v)) {
      return *s;
    }
  }
  return std::string(fallback);
}

// Accepts a finite double or a string holding a decimal number. For strings, the text is trimmed,
// checked with `is_decimal_literal`, then read; any failure, a non-finite result or a bool gives
// the fallback. Example: " 4 " gives 4, "abc" gives the fallback.
double ConvertOptions::number(std::string_view key, double fallback) const {
  const OptionValue* v = find(key);
  if (v == nullptr) {
    return fallback;
  }
  if (const auto* d = std::get_if<double>(v)) {
    return std::isfinite(*d) ? *d : fallback;
  }
  if (const auto* s = std::get_if<std::string>(v)) {
    std::string_view t = text::trim(*s);
    if (t.empty() || !text::is_decimal_literal(t, true)) {
      return fallback;
    }
    std::optional<double> value = json::read_number(t);
    if (!value || !std::isfinite(*value)) {
      return fallback;
    }
    return *value;
  }
  return fallback;
}

// The stored string is returned only on an exact, case-sensitive match with an allowed value. The
// fallback itself is not checked against the list.
std::string ConvertOptions::choice(std::string_view key,
                                   std::initializer_list<std::string_view> allowed,
                                   std::string_view fallback) const {
  const OptionValue* v = find(key);
  if (v != nullptr) {
    if (const auto* s = std::get_if<std::string>(v)) {
      for (std::string_view a : allowed) {
        if (*s == a) {
          return *s;
        }
      }
    }
  }
  return std::string(fallback);
}

// Same rule as above, matched against each choice's `value`.
std::string ConvertOptions::choice(std::string_view key, std::span<const OptionChoice> allowed,
                                   std::string_view fallback) const {
  const OptionValue* v = find(key);
  if (v != nullptr) {
    if (const auto* s = std::get_if<std::string>(v)) {
      for (const OptionChoice& a : allowed) {
        if (*s == a.value) {
          return *s;
        }
      }
    }
  }
  return std::string(fallback);
}

// Only a stored bool counts; the string "true" still yields the fallback.
bool ConvertOptions::flag(std::string_view key, bool fallback) const {
  const OptionValue* v = find(key);
  if (v != nullptr) {
    if (const auto* b = std::get_if<bool>(v)) {
      return *b;
    }
  }
  return fallback;
}

// ---- lookup and dispatch -----------------------------------------------------------------

const ConverterSpec* converter_by_id(std::string_view id) noexcept {
  // Linear scans over two small static arrays. The result points into `CONVERTER_TABLE`, or is
  // null for an unknown id.
  for (const ConverterSpec& spec : CONVERTER_TABLE) {
    if (spec.id == id) {
      return &spec;
    }
  }
  for (const Alias& alias : ALIASES) {
    if (alias.alias == id) {
      return &CONVERTER_TABLE[alias.entry];
    }
  }
  return nullptr;
}

// An unknown id reads nothing. An alias that fixes direction decides by its suffix. Every other id
// reads into JSON only when its entry is two-way and the direction option is exactly
// "text-to-json"; any other stored value counts as json-to-text. For example, "json-to-go" reaches
// a direction-0 entry and gives false.
bool reads_into_json(std::string_view id, const ConvertOptions& options) {
  const ConverterSpec* spec = converter_by_id(id);
  if (spec == nullptr) {
    return false;
  }
  for (const Alias& alias : ALIASES) {
    if (alias.alias == id && alias.fixes_direction) {
      return id.ends_with("-to-json");
    }
  }
  return spec->direction == 2 && options.choice("direction", {"json-to-text", "text-to-json"},
                                                "json-to-text") == "text-to-json";
}

// Returns a pointer to static data: `JSON_OUTPUT` when reading into JSON, otherwise the entry's
// own output type.
const OutputFileType* output_file_type(std::string_view id, const ConvertOptions& options) {
  const ConverterSpec* spec = converter_by_id(id);
  if (spec == nullptr) {
    return nullptr;
  }
  return reads_into_json(id, options) ? &JSON_OUTPUT : &spec->output;
}

std::expected<std::string, ConvertError> convert(std::string_view id, std::string_view input,
                                                 const ConvertOptions& options,
                                                 const CancelCheck& cancel) {
  const ConverterSpec* spec = converter_by_id(id);
  if (spec == nullptr) {
    return std::unexpected(ConvertError::unknown_converter(id));
  }
  // The limit is checked on raw bytes before any parsing or cancellation check.
  if (input.size() > CONVERT_MAX_INPUT_BYTES) {
    return std::unexpected(ConvertError::input_too_large(input.size(), CONVERT_MAX_INPUT_BYTES));
  }

  // Direction is fixed before dispatch, so the same options choose both the converter function
  // here and the file type in `output_file_type`.
  const bool reverse = reads_into_json(id, options);

  if (cancel.requested()) {
    return std::unexpected(ConvertError::cancelled());
  }
  std::expected<std::string, ConvertError> result;
  // One case per entry of the table, routed by the entry's own id; one-way entries ignore the
  // direction.
  switch (index_of(spec)) {
  // Only the three two-way entries look at `reverse`; the cases below call their one writer
  // whatever it says.
  case kYaml:
    result = reverse ? yaml::reader::yaml_to_json(input, options, cancel)
                     : yaml::json_to_yaml(input, options, cancel);
    break;

  case kXml:
    result = reverse ? xml::xml_to_json(input, options, cancel)
                     : xml::json_to_xml(input, options, cancel);
    break;

  case kCsv:
    result = reverse ? csv_to_json(input, options, cancel) : json_to_csv(input, options, cancel);
    break;

  // These four converters receive no cancel check, so they can only be stopped by the check after
  // the switch.
  case kTypeScript:
    result = json_to_typescript(input, options);
    break;

  case kJava:
    result = json_to_java(input, options);
    break;

  case kGo:
    result = json_to_go(input, options);
    break;

  case kJsonSchema:
    result = json_to_json_schema(input, options);
    break;

  case kTable:
    result = json_to_table(input, cancel);
    break;

  case kUrlQuery:
    result = json_to_url_query(input, options, cancel);
    break;

  // Any index without a case ends in an Unsupported error naming the entry's id.
  default:
    result = not_built(*spec);
    break;
  }

  // A job asked to stop gives no output, whatever the converter had come to.
  if (cancel.requested()) {
    return std::unexpected(ConvertError::cancelled());
  }
  // A converter's own error is passed through without the output-size check.
  if (!result) {
    return result;
  }
  // The error reports the actual output size alongside the limit, for `display` to show.
  if (result->size() > CONVERT_MAX_OUTPUT_BYTES) {
    return std::unexpected(
        ConvertError::output_too_large(result->size(), CONVERT_MAX_OUTPUT_BYTES));
  }
  return result;
}

} // namespace qn_convert
