/*
 * Tests for the converter table and the `convert` entry point: how ids and aliases resolve to
 * entries, what each entry's defaults and output file type are, how error texts read, and how
 * `ConvertOptions` reads each variant. The `Convert` tests cover the order of checks in `convert`:
 * an unknown id is reported before the input size is checked. They then pin the exact inclusive
 * input and output limits, cancellation before and during a run, and which direction an id or
 * option selects. A converter's own errors reach the caller unchanged.
 */
#include "print_error.hpp"
#include "qn_convert/convert.hpp"
#include "qn_convert/csv.hpp"
#include "qn_convert/output.hpp"
#include "qn_convert/url_query.hpp"
#include "qn_convert/xml_reader.hpp"
#include "qn_convert/xml_writer.hpp"
#include "qn_convert/yaml.hpp"
#include "qn_convert/yaml_reader.hpp"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using qn_convert::ConvertError;
using qn_convert::ConvertErrorKind;
using qn_convert::ConvertOptions;
using qn_convert::DataFormat;
using qn_convert::OptionKind;
using qn_convert::OptionValue;

// The table is checked in order, entry by entry, so inserting or reordering an entry breaks this
// test as well as `DefaultsFillAnOptionMap`, which indexes `options[0]`. The entries with
// direction 2 are exactly the three that list a `direction` option; the rest have 0.
TEST(Converters, TableListsTheNineEntriesWithTheirOptions) {
  struct Expected {
    const char* id;
    const char* title;
    int direction;
    std::vector<std::string_view> options;
  };
  const Expected expected[] = {
      {"yaml", "convert.types.yaml", 2, {"direction", "indent", "lineWidth", "preserveComments"}},
      {"xml",
       "convert.types.xml",
       2,
       {"direction", "rootName", "attributePrefix", "arrayNodeName"}},
      {"csv", "convert.types.csv", 2, {"direction", "delimiter", "header", "typeInference"}},
      {"typescript", "convert.types.ts", 0, {"rootName", "exportInterface", "optionalFields"}},
      {"java", "convert.types.java", 0, {"packageName", "className", "useLombok"}},
      {"go", "convert.types.go", 0, {"rootName", "usePointer", "jsonTag"}},
      {"json-schema", "convert.types.schema", 0, {"draft", "requireAll"}},
      {"table", "convert.types.table", 0, {}},
      {"url-query", "convert.types.query", 0, {"mode", "encode"}},
  };
  ASSERT_EQ(qn_convert::CONVERTERS.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& spec = qn_convert::CONVERTERS[i];
    EXPECT_EQ(spec.id, expected[i].id);
    EXPECT_EQ(spec.title_key, expected[i].title);
    EXPECT_EQ(spec.direction, expected[i].direction);
    std::vector<std::string_view> keys;
    for (const auto& option : spec.options) {
      keys.push_back(option.key);
      // An option has choices exactly when it is a Select; a Select without choices, or choices on
      // any other kind, fails here.
      EXPECT_EQ(option.choices.empty(), option.kind != OptionKind::Select) << option.key;
    }
    EXPECT_EQ(keys, expected[i].options) << spec.id;
  }
}

// `defaults_for` builds the map from each option's own default, so numeric defaults are stored as
// doubles (`2.0`, `0.0`). An entry with no options yields an empty map.
TEST(Converters, DefaultsFillAnOptionMap) {
  auto yaml = ConvertOptions::defaults_for(*qn_convert::converter_by_id("yaml"));
  EXPECT_EQ(yaml, (ConvertOptions{{"direction", std::string("json-to-text")},
                                  {"indent", 2.0},
                                  {"lineWidth", 0.0},
                                  {"preserveComments", false}}));
  auto csv = ConvertOptions::defaults_for(*qn_convert::converter_by_id("csv"));
  EXPECT_EQ(csv.text("delimiter", "?"), ",");
  EXPECT_TRUE(csv.flag("header", false));
  EXPECT_FALSE(csv.flag("typeInference", true));
  auto query = ConvertOptions::defaults_for(*qn_convert::converter_by_id("url-query"));
  EXPECT_EQ(query.text("mode", "?"), "query");
  auto schema = ConvertOptions::defaults_for(*qn_convert::converter_by_id("json-schema"));
  EXPECT_EQ(schema.text("draft", "?"), "draft-07");
  // `options[0]` is `draft`, per the table above; its second choice carries the 2020-12 label key.
  EXPECT_EQ(qn_convert::converter_by_id("json-schema")->options[0].choices[1].label_key,
            "convert.schemaDraft.draft202012");
  EXPECT_TRUE(ConvertOptions::defaults_for(*qn_convert::converter_by_id("table")).values().empty());
}

// Lookup is an exact string match: different case, a trailing space, the empty id or an alias that
// is not in the table all give null.
TEST(ConverterById, AcceptsIdsAndAliasesExactly) {
  struct Case {
    const char* id;
    const char* entry; // null: none
  };
  const Case cases[] = {
      {"yaml", "yaml"},
      {"json-to-yaml", "yaml"},
      {"yaml-to-json", "yaml"},
      {"xml-to-json", "xml"},
      {"json-to-xml", "xml"},
      {"csv-to-json", "csv"},
      {"json-to-csv", "csv"},
      {"json-to-typescript", "typescript"},
      {"json-to-java", "java"},
      {"json-to-go", "go"},
      {"json-to-json-schema", "json-schema"},
      {"json-to-table", "table"},
      {"json-to-query", "url-query"},
      {"url-query", "url-query"},
      {"YAML", nullptr},
      {"", nullptr},
      {"yaml ", nullptr},
      {"json-to-url-query", nullptr},
      {"ts", nullptr},
  };
  for (const Case& c : cases) {
    const auto* spec = qn_convert::converter_by_id(c.id);
    if (c.entry == nullptr) {
      EXPECT_EQ(spec, nullptr) << c.id;
    } else {
      ASSERT_NE(spec, nullptr) << c.id;
      EXPECT_EQ(spec->id, c.entry);
    }
  }
}

// What a file of each converter's output is called and offered as: by its entry, whichever id
// or alias names it, and JSON when the direction reads text back; nothing for an unknown id.
TEST(ConverterById, EveryEntryNamesTheFileTypeOfItsOutput) {
  // `reverse` shows that the direction option switches the file type only for entries whose output
  // can be JSON read back from text; `go` keeps Go, because it ignores the option.
  const ConvertOptions reverse{{"direction", std::string("text-to-json")}};
  struct Case {
    const char* id;
    ConvertOptions options;
    const char* name;
    const char* extension;
    const char* filter;
  };
  const Case cases[] = {
      {"yaml", {}, "YAML", ".yaml", "yaml"},
      {"json-to-yaml", reverse, "YAML", ".yaml", "yaml"},
      {"yaml", reverse, "JSON", ".json", "json"},
      {"yaml-to-json", {}, "JSON", ".json", "json"},
      {"xml", {}, "XML", ".xml", "xml"},
      {"xml-to-json", {}, "JSON", ".json", "json"},
      {"csv", {}, "CSV", ".csv", "csv"},
      {"csv", reverse, "JSON", ".json", "json"},
      {"typescript", {}, "TypeScript", ".ts", "ts"},
      {"json-to-java", {}, "Java", ".java", "java"},
      {"go", reverse, "Go", ".go", "go"},
      {"json-schema", {}, "JSON Schema", ".schema.json", "json"},
      {"table", {}, "JSON", ".table.json", "json"},
      {"json-to-query", {}, "Text", ".txt", "txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const qn_convert::OutputFileType* type = qn_convert::output_file_type(c.id, c.options);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(*type, (qn_convert::OutputFileType{c.name, c.extension, c.filter}));
  }
  // Every entry of the table states its own.
  for (const qn_convert::ConverterSpec& spec : qn_convert::CONVERTERS) {
    // With empty options the lookup hands back the address of the entry's own `output` field, so
    // this compares pointers rather than values.
    EXPECT_EQ(qn_convert::output_file_type(spec.id, {}), &spec.output) << spec.id;
    EXPECT_FALSE(spec.output.extension.empty()) << spec.id;
  }
  for (const char* unknown : {"", "YAML", "ts", "json-to-url-query"}) {
    EXPECT_EQ(qn_convert::output_file_type(unknown, {}), nullptr) << unknown;
  }
}

// The message argument is inserted verbatim: the braces in "m {}" and "{} y" stay in the text and
// are not read as a further template.
TEST(ConvertError, DisplayTextsFillTheTemplates) {
  struct Case {
    ConvertError error;
    const char* text;
  };
  const Case cases[] = {
      {ConvertError::unknown_converter("YAML"), "未知的转换器：YAML"},
      {ConvertError::empty_input(DataFormat::Csv), "CSV 输入为空"},
      {ConvertError::no_document(DataFormat::Yaml), "YAML 未解析到任何文档"},
      {ConvertError::empty_input(DataFormat::Xml), "XML 输入为空"},
      {ConvertError::input_too_large(33554433, 33554432),
       "输入过大：33554433 字节，上限 33554432 字节"},
      {ConvertError::output_too_large(134217729, 134217728),
       "输出过大：134217729 字节，上限 134217728 字节"},
      {ConvertError::too_deep(513, 512), "嵌套过深：513 层，上限 512 层"},
      {ConvertError::json(1, 5, "m"), "JSON 解析失败（第 1 行第 5 列）：m"},
      {ConvertError::yaml(2, 3, "m"), "YAML 解析失败（第 2 行第 3 列）：m"},
      {ConvertError::xml(4, 1, "m {}"), "XML 解析失败（第 4 行第 1 列）：m {}"},
      {ConvertError::csv(2, "Quoted field unterminated"),
       "CSV 解析失败（第 2 行）：Quoted field unterminated"},
      {ConvertError::invalid_option("delimiter", "x"), "选项 delimiter 非法：x"},
      {ConvertError::unsupported("{} y"), "输入结构不支持该转换：{} y"},
      {ConvertError::cancelled(), "转换已取消"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.display(), c.text);
  }
}

// `text` returns a stored string even when it is empty; a number, a bool or a missing key falls
// back to the default.
TEST(ConvertOptions, TextTakesOnlyStoredText) {
  ConvertOptions o{{"empty", std::string()}, {"n", 3.0}, {"b", true}, {"t", std::string("x")}};
  EXPECT_EQ(o.text("empty", "d"), "");
  EXPECT_EQ(o.text("n", "d"), "d");
  EXPECT_EQ(o.text("b", "d"), "d");
  EXPECT_EQ(o.text("t", "d"), "x");
  EXPECT_EQ(o.text("missing", "d"), "d");
}

// `number` accepts a finite double as it stands and decimal text after trimming whitespace,
// including U+3000 and a newline. The text may carry a sign, a leading or trailing dot and an
// exponent. NaN, infinity, bools, units, hex, bare dots, incomplete exponents and the words
// inf/NaN give the default. Underflow (`1e-400`) rounds to 0, while overflow (`1e400`) is
// rejected.
TEST(ConvertOptions, NumberReadsFiniteNumbersAndDecimalText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    OptionValue value;
    double expected;
  };
  const Case cases[] = {
      {4.5, 4.5},
      {nan, -1},
      {inf, -1},
      {true, -1},
      {std::string(" 4 "), 4},
      {std::string("\u3000-2.5e1\n"), -25},
      {std::string("+3."), 3},
      {std::string(".5"), 0.5},
      {std::string("1e-400"), 0},
      {std::string("4px"), -1},
      {std::string(""), -1},
      {std::string("  "), -1},
      {std::string("inf"), -1},
      {std::string("NaN"), -1},
      {std::string("1e400"), -1},
      {std::string("0x10"), -1},
      {std::string("1e"), -1},
      {std::string("."), -1},
  };
  for (const Case& c : cases) {
    ConvertOptions o{{"k", c.value}};
    // The variant index is printed so a failing case can be told apart when values print alike.
    EXPECT_EQ(o.number("k", -1), c.expected) << c.value.index();
  }
  EXPECT_EQ(ConvertOptions{}.number("k", 2), 2);
}

// `choice` needs a string variant that matches an allowed value exactly and case-sensitively.
// `flag` reads only a bool variant, so the text "false" and the number 0 fall back to their
// defaults.
TEST(ConvertOptions, ChoiceAndFlagAcceptOnlyTheirOwnVariant) {
  ConvertOptions o{{"upper", std::string("TEXT-TO-JSON")},
                   {"ok", std::string("text-to-json")},
                   {"bool", true},
                   {"text", std::string("false")},
                   {"num", 0.0}};
  const auto allowed = {std::string_view("json-to-text"), std::string_view("text-to-json")};
  EXPECT_EQ(o.choice("upper", allowed, "json-to-text"), "json-to-text");
  EXPECT_EQ(o.choice("ok", allowed, "json-to-text"), "text-to-json");
  EXPECT_EQ(o.choice("bool", allowed, "json-to-text"), "json-to-text");
  EXPECT_TRUE(o.flag("bool", false));
  EXPECT_TRUE(o.flag("text", true));
  EXPECT_FALSE(o.flag("num", false));
  EXPECT_TRUE(o.flag("missing", true));
}

// The input is one byte over the input limit, yet the error is `unknown_converter`, which proves
// the id is resolved before the size is checked.
TEST(Convert, UnknownIdComesBeforeTheSizeCheck) {
  std::string big(qn_convert::CONVERT_MAX_INPUT_BYTES + 1, ' ');
  for (std::string_view id : {"YAML", ""}) {
    auto r = qn_convert::convert(id, big, {});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), ConvertError::unknown_converter(id));
  }
}

// The document is sized to exactly the limit: the 6 bytes of `{"a":"` plus the 2 bytes of `"}`
// leave `limit - 8` x's.
TEST(Convert, InputLimitIsInclusive) {
  const std::size_t limit = qn_convert::CONVERT_MAX_INPUT_BYTES;
  std::string doc = "{\"a\":\"";
  doc.append(limit - doc.size() - 2, 'x');
  doc += "\"}";
  ASSERT_EQ(doc.size(), limit);
  auto ok = qn_convert::convert("url-query", doc, {});
  ASSERT_TRUE(ok.has_value());
  // The query output is `a=` followed by the x's, so 2 + limit − 8 bytes.
  EXPECT_EQ(ok->size(), 2 + limit - 8);

  // One extra byte, here a trailing space, is enough to cross the limit; the error reports both
  // the actual size and the limit.
  doc.push_back(' ');
  auto r = qn_convert::convert("url-query", doc, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), ConvertError::input_too_large(limit + 1, limit));
  EXPECT_EQ(r.error().display(), "输入过大：33554433 字节，上限 33554432 字节");
}

// An array of `rows` objects, each with one member of its own: with `header` off, every CSV
// line holds `rows - 1` delimiters and one cell. The first cell is `first_cell`.
std::string diagonal(std::size_t rows, const std::string& first_cell) {
  // Row 0 holds `k0` with `first_cell`; row i holds its own key `k<i>` set to 1, so the CSV has
  // `rows` columns and each line fills just one of them.
  std::string doc = "[";
  for (std::size_t i = 0; i < rows; ++i) {
    doc += i == 0 ? "{\"k0\":\"" + first_cell + "\"}" : ",{\"k" + std::to_string(i) + "\":1}";
  }
  doc += "]";
  return doc;
}

// The first line is `rows − 1` commas plus `pad` bytes; every other line is `rows` bytes. The
// total is therefore base − 1 + pad, which is exactly the limit. Adding one more x gives limit +
// 1. `rows` must keep `base` (11584² + 11583 bytes) below the limit, or `pad` would wrap around.
TEST(Convert, OutputLimitIsInclusiveAndReportsTheExactSize) {
  const std::uint64_t limit = qn_convert::CONVERT_MAX_OUTPUT_BYTES;
  const std::size_t rows = 11584;
  // rows lines of `rows` bytes, joined by LF; the first cell makes up the rest.
  const std::uint64_t base = rows * rows + rows - 1;
  const std::size_t pad = static_cast<std::size_t>(limit - base) + 1;
  ConvertOptions options{{"header", false}};

  auto ok = qn_convert::convert("json-to-csv", diagonal(rows, std::string(pad, 'x')), options);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->size(), limit);

  auto over =
      qn_convert::convert("json-to-csv", diagonal(rows, std::string(pad + 1, 'x')), options);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), ConvertError::output_too_large(limit + 1, limit));
}

// With 100000 rows the output would be 10¹⁰ + 99999 bytes, far beyond the limit. The error still
// reports that exact size, so the writer keeps counting bytes after it has stopped storing them.
TEST(Convert, HugeSparseOutputIsCountedNotHeld) {
  const std::uint64_t rows = 100000;
  auto r = qn_convert::convert("csv", diagonal(rows, "1"), ConvertOptions{{"header", false}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), ConvertError::output_too_large(rows * rows + rows - 1,
                                                      qn_convert::CONVERT_MAX_OUTPUT_BYTES));
}

// With the flag set before the call, every entry returns `cancelled`. Clearing the same flag lets
// the same `CancelCheck` succeed, so the check reads the flag at each use rather than copying its
// value.
TEST(Convert, ASetCancelFlagStopsEveryConverter) {
  std::atomic<bool> flag{true};
  const qn_convert::CancelCheck cancel(flag);
  for (const qn_convert::ConverterSpec& spec : qn_convert::CONVERTERS) {
    auto r = qn_convert::convert(spec.id, R"([{"a":1}])", {}, cancel);
    ASSERT_FALSE(r.has_value()) << spec.id;
    EXPECT_EQ(r.error(), ConvertError::cancelled()) << spec.id;
  }
  flag = false;
  EXPECT_TRUE(qn_convert::convert("csv", R"([{"a":1}])", {}, cancel));
}

// Each input holds 20 000 items, so the readers and writers reach their periodic checks; calling
// the converters directly skips the entry's check done before a run starts.
TEST(Convert, ConvertersAskTheCancelFlagWhileTheyRun) {
  // Each converter called on its own, past the entry's check: the readers ask every few
  // thousand events, the writers every MiB of output.
  std::atomic<bool> flag{true};
  const qn_convert::CancelCheck cancel(flag);
  std::string records = "[";
  for (int i = 0; i < 20'000; ++i) {
    records += (i ? ",{\"name\":" : "{\"name\":") + std::to_string(i) + ",\"text\":\"" +
               std::string(60, 'x') + "\"}";
  }
  records += "]";
  // The query converter accepts only an object as root (see `ConverterErrorsPassUnchanged`), so
  // the records are wrapped in one.
  const std::string query = "{\"rows\":" + records + "}";
  std::string yaml;
  std::string xml = "<r>";
  std::string csv = "a,b\n";
  for (int i = 0; i < 20'000; ++i) {
    yaml += "- " + std::to_string(i) + "\n";
    xml += "<i>" + std::to_string(i) + "</i>";
    csv += std::to_string(i) + "," + std::string(60, 'y') + "\n";
  }
  xml += "</r>";
  struct Case {
    const char* name;
    std::expected<std::string, ConvertError> result;
  };
  const Case cases[] = {
      {"json-to-yaml", qn_convert::yaml::json_to_yaml(records, {}, cancel)},
      {"yaml-to-json", qn_convert::yaml::reader::yaml_to_json(yaml, {}, cancel)},
      {"json-to-xml", qn_convert::xml::json_to_xml(records, {}, cancel)},
      {"xml-to-json", qn_convert::xml::xml_to_json(xml, {}, cancel)},
      {"json-to-csv", qn_convert::json_to_csv(records, {}, cancel)},
      {"csv-to-json", qn_convert::csv_to_json(csv, {}, cancel)},
      {"table", qn_convert::json_to_table(records, cancel)},
      {"url-query", qn_convert::json_to_url_query(query, {}, cancel)},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result.has_value()) << c.name;
    EXPECT_EQ(c.result.error(), ConvertError::cancelled()) << c.name;
  }
}

// The buffer asks the flag once per `CANCEL_CHECK_INTERVAL` bytes. It is first filled up to one
// interval with the flag clear: nothing is cancelled yet, and `view()` still holds every counted
// byte.
TEST(Convert, OutputBufferStopsStoringOnceTheFlagIsFound) {
  std::atomic<bool> flag{false};
  qn_convert::OutputBuffer out(qn_convert::CONVERT_MAX_OUTPUT_BYTES, qn_convert::CancelCheck(flag));
  const std::string chunk(4096, 'x');
  const std::uint64_t interval = qn_convert::OutputBuffer::CANCEL_CHECK_INTERVAL;
  while (out.size() < interval) {
    out.append(chunk);
  }
  EXPECT_FALSE(out.cancelled());
  EXPECT_EQ(out.view().size(), out.size());
  // Growing the buffer to three intervals after the flag is set crosses at least one check. From
  // then on the buffer stops storing, and `finish` turns into the cancelled error.
  flag = true;
  while (out.size() < 3 * interval) {
    out.append(chunk);
  }
  EXPECT_TRUE(out.cancelled());
  EXPECT_FALSE(out.storing());
  EXPECT_EQ(std::move(out).finish().error(), ConvertError::cancelled());
}

TEST(Convert, ChoosesTheDirection) {
  const std::string json = R"([{"a":1}])";
  const std::string csv = "a\n1";
  // The CSV reader keeps "1" as a string, because `typeInference` defaults to off.
  const std::string csv_json = "[\n  {\n    \"a\": \"1\"\n  }\n]";
  struct Case {
    const char* id;
    ConvertOptions options;
    std::string input;
    std::string output;
  };
  // An alias fixes the direction whatever the option says. The option itself counts only as the
  // exact lowercase string `text-to-json`; a wrong case or a bool leaves the entry running
  // forward.
  const Case cases[] = {
      // The alias wins over the option.
      {"csv-to-json", {{"direction", std::string("json-to-text")}}, csv, csv_json},
      {"json-to-csv", {{"direction", std::string("text-to-json")}}, json, csv},
      {"csv", {{"direction", std::string("text-to-json")}}, csv, csv_json},
      {"csv", {}, json, csv},
      // Wrong case or variant counts as missing: forward.
      {"csv", {{"direction", std::string("TEXT-TO-JSON")}}, json, csv},
      {"csv", {{"direction", true}}, json, csv},
      // One-way entries ignore it.
      {"json-to-query", {{"direction", std::string("text-to-json")}}, R"({"a":1})", "a=1"},
      {"json-to-table",
       {{"direction", std::string("text-to-json")}},
       "[]",
       "{\n  \"columns\": [],\n  \"rows\": []\n}"},
  };
  for (const Case& c : cases) {
    auto r = qn_convert::convert(c.id, c.input, c.options);
    ASSERT_TRUE(r.has_value()) << c.id << ": " << r.error().display();
    EXPECT_EQ(*r, c.output) << c.id;
  }
}

// `url-query` rejects an array root with its own Unsupported text, and blank CSV input gives the
// CSV `empty_input`; `convert` passes both on untouched.
TEST(Convert, ConverterErrorsPassUnchanged) {
  auto r = qn_convert::convert("url-query", "[1]", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "输入结构不支持该转换：JSON → Query 仅支持对象作为根节点");
  auto empty = qn_convert::convert("csv-to-json", " \n", {});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), ConvertError::empty_input(DataFormat::Csv));
}

} // namespace
