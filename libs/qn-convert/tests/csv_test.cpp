/*
 * Tests the CSV side of qn_convert. It covers JSON arrays of objects written as CSV, CSV records
 * read back as pretty JSON, and the helpers that quote fields, name columns and drop blank
 * records. Most tests are tables of Case rows fed to run_cases, which compares either the
 * converter's text or its error's display text against one expected string. Other tests check
 * delimiter detection, byte order marks, a random round trip through both directions, and how
 * csv_to_json measures its output against CONVERT_MAX_OUTPUT_BYTES before writing it.
 */
#include "print_error.hpp"
#include "qn_convert/csv.hpp"
#include "qn_convert/json.hpp"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using qn_convert::ConvertError;
using qn_convert::ConvertErrorKind;
using qn_convert::ConvertOptions;
using qn_convert::DataFormat;

// One table row: a label printed on failure, the converter input, its options, and a single
// expected string that stands for either outcome, so a failing case is written the same way as a
// passing one.
struct Case {
  const char* name;
  std::string input;
  ConvertOptions options;
  std::string expected; // output, or the error's display text
};

// F must return something that tests as bool, dereferences to the output and has
// error().display(); both outcomes become strings before the compare, so an error case also fails
// if conversion succeeds with other text, and the streamed name tells which row broke.
template <class F> void run_cases(const std::vector<Case>& cases, F convert) {
  for (const Case& c : cases) {
    auto r = convert(c.input, c.options);
    EXPECT_EQ(r ? *r : r.error().display(), c.expected) << c.name;
  }
}

TEST(JsonToCsv, WritesRowsOverTheUnionOfColumns) {
  std::vector<Case> cases = {
      {"union", R"([{"a":1,"b":"x,y"},{"c":true}])", {}, "a,b,c\n1,\"x,y\",\n,,true"},
      {"single object", R"({"a":null})", {}, "a\n"},
      {"no header", R"([{"a":1},{"b":2}])", {{"header", false}}, "1,\n,2"},
      {"member order differs from column order",
       R"([{"a":1,"b":2},{"b":3,"c":4,"a":5}])",
       {},
       "a,b,c\n1,2,\n5,3,4"},
      {"quotes and line breaks",
       "[{\"q\":\"say \\\"hi\\\"\",\"n\":\"l1\\nl2\",\"r\":\"a\\rb\"}]",
       {},
       "q,n,r\n\"say \"\"hi\"\"\",\"l1\nl2\",\"a\rb\""},
      {"numbers",
       R"([{"a":1.50,"b":1E2,"c":1e400,"d":-0,"e":[1,2],"f":{"x":"y"}}])",
       {},
       "a,b,c,d,e,f\n1.5,100,0,0,\"[1,2]\",\"{\"\"x\"\":\"\"y\"\"}\""},
      {"semicolon",
       R"([{"a":"1;2","b":"1,2"}])",
       {{"delimiter", std::string(";")}},
       "a;b\n\"1;2\";1,2"},
      {"delimiter e quotes true",
       R"([{"k":true,"x":false}])",
       {{"delimiter", std::string("e")}},
       "kex\n\"true\"e\"false\""},
      {"tab", R"([{"a":"1","b":"2"}])", {{"delimiter", std::string("\t")}}, "a\tb\n1\t2"},
      {"multi-byte delimiter",
       R"([{"a":"x；y","b":"2"},{"b":3}])",
       {{"delimiter", std::string("；")}},
       "a；b\n\"x；y\"；2\n；3"},
      {"header names are quoted", R"([{"a,b":1,"":2}])", {}, "\"a,b\",\n1,2"},
      {"empty object row keeps its line", R"([{"a":1},{}])", {}, "a\n1\n"},
      {"wrong variants count as missing",
       R"([{"a":1}])",
       {{"delimiter", 3.0}, {"header", std::string("false")}},
       "a\n1"},
      // Errors.
      {"empty delimiter",
       "not json",
       {{"delimiter", std::string()}},
       "选项 delimiter 非法：delimiter 必须是单个字符，例如 , 或 ;"},
      {"two characters",
       "not json",
       {{"delimiter", std::string(";;")}},
       "选项 delimiter 非法：delimiter 必须是单个字符，例如 , 或 ;"},
      {"not json",
       "[1",
       {},
       "JSON 解析失败（第 1 行第 2 列）：EOF while parsing a list at line 1 column 2"},
      {"empty array", "[]", {}, "输入结构不支持该转换：JSON 数组为空，无法转换为 CSV"},
      {"scalar element",
       R"([{"a":1},2])",
       {},
       "输入结构不支持该转换：第 2 个数组元素不是对象，无法转换为 CSV 行"},
      {"scalar root", "5", {}, "输入结构不支持该转换：第 1 个数组元素不是对象，无法转换为 CSV 行"},
      {"no columns",
       "[{},{}]",
       {},
       "输入结构不支持该转换：所有数组元素都是空对象，无法确定 CSV 列"},
  };
  // Adapts json_to_csv to the call shape run_cases expects.
  run_cases(cases, [](const std::string& in, const ConvertOptions& o) {
    return qn_convert::json_to_csv(in, o);
  });
}

// Quoting depends on the given delimiter (a char32_t, so a multi-byte delimiter is one code
// point), on double quotes and on CR. A comma under ';' stays bare, an inner quote is doubled
// inside added quotes, and the empty field stays empty.
TEST(CsvQuoteField, QuotesOnlyWhenNeeded) {
  EXPECT_EQ(qn_convert::csv_quote_field("", U','), "");
  EXPECT_EQ(qn_convert::csv_quote_field("plain", U','), "plain");
  EXPECT_EQ(qn_convert::csv_quote_field("a\"b", U','), "\"a\"\"b\"");
  EXPECT_EQ(qn_convert::csv_quote_field("a,b", U';'), "a,b");
  EXPECT_EQ(qn_convert::csv_quote_field("a\rb", U';'), "\"a\rb\"");
  EXPECT_EQ(qn_convert::csv_quote_field("a；b", U'；'), "\"a；b\"");
}

// Cells come back as JSON strings unless typeInference is on. A short row is filled with empty
// strings, a long row is cut to the header's width, and a record whose cells are all blank is
// skipped, including one empty quoted cell. Unlike json_to_csv, ";;" is accepted here and its
// first character is used.
TEST(CsvToJson, ReadsRecordsIntoObjects) {
  auto rows = [](std::initializer_list<std::initializer_list<std::pair<const char*, const char*>>>
                     objects) {
    // Builds the expected pretty text; values are JSON texts.
    std::string out = "[";
    // The first object and first member get no leading comma; later ones put ',' before the
    // newline, giving two spaces of indent for objects and four for members.
    bool first_row = true;
    for (const auto& object : objects) {
      out += first_row ? "\n  {" : ",\n  {";
      first_row = false;
      bool first = true;
      for (const auto& [k, v] : object) {
        out += first ? "\n    \"" : ",\n    \"";
        first = false;
        out += std::string(k) + "\": " + v;
      }
      out += "\n  }";
    }
    return out + "\n]";
  };
  // Shared by the inference cases. With it, only exact forms change type: 30, -0 as 0, 1e5 as
  // 100000, true, false and null. " 1", "01", "TRUE", "+1", "1.", "-" and 1e999 stay strings.
  const ConvertOptions infer{{"typeInference", true}};
  std::vector<Case> cases = {
      {"basic", "a,b\n1,2", {}, rows({{{"a", "\"1\""}, {"b", "\"2\""}}})},
      {"no header",
       "1,2\n3",
       {{"header", false}},
       rows({{{"column1", "\"1\""}, {"column2", "\"2\""}},
             {{"column1", "\"3\""}, {"column2", "\"\""}}})},
      {"long rows are cut", "a\n1,2,3", {}, rows({{{"a", "\"1\""}}})},
      {"header only", "a,b\n", {}, "[]"},
      {"mixed line ends",
       "a,b\r\n1,2\r3,4\n5,6",
       {},
       rows({{{"a", "\"1\""}, {"b", "\"2\""}},
             {{"a", "\"3\""}, {"b", "\"4\""}},
             {{"a", "\"5\""}, {"b", "\"6\""}}})},
      {"quoted cells hold every line end",
       "a,b\n\"x\r\ny\rz\nw\",\"q\"\"\"",
       {},
       rows({{{"a", "\"x\\r\\ny\\rz\\nw\""}, {"b", "\"q\\\"\""}}})},
      {"blank records skipped",
       "a,b\n\n , \n\"\"\n1,2\n\n",
       {},
       rows({{{"a", "\"1\""}, {"b", "\"2\""}}})},
      {"cells keep their spaces", "a, b \n 1 ,x", {}, rows({{{"a", "\" 1 \""}, {"b", "\"x\""}}})},
      {"quote inside unquoted cell", "a\nx\"y", {}, rows({{{"a", "\"x\\\"y\""}}})},
      {"quoted empty cell then more", "a,b\n\"\",x", {}, rows({{{"a", "\"\""}, {"b", "\"x\""}}})},
      {"last line without line end", "a\n\"z\"", {}, rows({{{"a", "\"z\""}}})},
      {"trailing delimiter adds a cell", "a,b\n1,", {}, rows({{{"a", "\"1\""}, {"b", "\"\""}}})},
      {"type inference", "a,b,c,d,e,f,g,h,i,j\n30,-0,1e5,true,null, 1,01,TRUE,1e999,1.50", infer,
       rows({{{"a", "30"},
              {"b", "0"},
              {"c", "100000"},
              {"d", "true"},
              {"e", "null"},
              {"f", "\" 1\""},
              {"g", "\"01\""},
              {"h", "\"TRUE\""},
              {"i", "\"1e999\""},
              {"j", "1.5"}}})},
      {"inference leaves near-numbers", "a,b,c,d,e\n+1,1.,false,,-", infer,
       rows({{{"a", "\"+1\""}, {"b", "\"1.\""}, {"c", "false"}, {"d", "\"\""}, {"e", "\"-\""}}})},
      {"explicit delimiter takes the first character",
       "a;b\n1;2",
       {{"delimiter", std::string(";;")}},
       rows({{{"a", "\"1\""}, {"b", "\"2\""}}})},
      {"multi-byte delimiter",
       "a；b\n\"1；\"；2",
       {{"delimiter", std::string("；")}},
       rows({{{"a", "\"1；\""}, {"b", "\"2\""}}})},
      {"escapes in names and cells", "\"a\tb\"\n\u0001", {}, rows({{{"a\\tb", "\"\\u0001\""}}})},
      // Errors.
      {"blank", " \u3000\n\t", {}, "CSV 输入为空"},
      {"only blank records",
       "\n;;\n ; \n\"\"\r\n",
       {{"delimiter", std::string(";")}},
       "输入结构不支持该转换：CSV 内容为空，未解析到任何数据行"},
      {"unterminated", "a\n\"x", {}, "CSV 解析失败（第 2 行）：Quoted field unterminated"},
      {"trailing quote",
       "\"a\"b",
       {},
       "CSV 解析失败（第 1 行）：Trailing quote on quoted field is malformed"},
      {"error line counts kept records",
       "a\n\n\"x\ny\",1\n\"z\"q",
       {},
       "CSV 解析失败（第 3 行）：Trailing quote on quoted field is malformed"},
  };
  run_cases(cases, [](const std::string& in, const ConvertOptions& o) {
    return qn_convert::csv_to_json(in, o);
  });
}

// An empty delimiter option makes csv_to_json pick one from the first line. Each check reads the
// first key of the first row: "a" means the header was split as expected, while "abc" means no
// candidate appeared and comma was used.
TEST(CsvToJson, DetectsTheDelimiterOnTheFirstLine) {
  struct Detect {
    const char* input;
    const char* first_column;
  };
  const Detect cases[] = {
      {"a;b;c|d\n1;2;3|4", "a"},                      // ";" is most frequent
      {"a,b;c\n1,2;3", "a"},                          // tie: "," wins
      {"abc\n1;2", "abc"},                            // none: ","
      {"a|b\r\n1|2", "a"},                            // CR before LF is not part of the line
      {"x\ty\n1\t2", "x"},       {"p\n;;;;\n1", "p"}, // only the first line is looked at
  };
  for (const Detect& c : cases) {
    auto r = qn_convert::csv_to_json(c.input, ConvertOptions{{"delimiter", std::string()}});
    ASSERT_TRUE(r.has_value()) << c.input;
    auto value = qn_convert::json::parse_input(*r);
    ASSERT_TRUE(value.has_value());
    ASSERT_FALSE(value->as_array().empty()) << c.input;
    EXPECT_EQ(value->as_array()[0].as_object().at(0).key(), c.first_column) << c.input;
  }
  // The semicolon case in full: "|" is not split on, so c|d stays one column name and 3|4 one
  // value.
  auto semi =
      qn_convert::csv_to_json("a;b;c|d\n1;2;3|4", ConvertOptions{{"delimiter", std::string()}});
  EXPECT_EQ(*semi, "[\n  {\n    \"a\": \"1\",\n    \"b\": \"2\",\n    \"c|d\": \"3|4\"\n  }\n]");
}

// One UTF-8 byte order mark at the very start is dropped before header reading, quoting and
// delimiter detection. A second mark, or one past the first line, stays in the text as U+FEFF.
TEST(CsvToJson, SkipsOneLeadingByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Read {
    const char* name;
    std::string input;
    ConvertOptions options;
    std::vector<std::string> keys; // of the first row
    std::string first_value;       // of the first row's first member
  };
  const Read cases[] = {
      {"spreadsheet header", bom + "name,age\r\nAda,36\r\n", {}, {"name", "age"}, "Ada"},
      {"quoted first name", bom + "\"name\",age\n1,2", {}, {"name", "age"}, "1"},
      {"detected delimiter", bom + "a;b\n1;2", {{"delimiter", std::string()}}, {"a", "b"}, "1"},
      {"no header: the first cell", bom + "x,y", {{"header", false}}, {"column1", "column2"}, "x"},
      {"only one mark is taken off", bom + bom + "name\n1", {}, {"\uFEFFname"}, "1"},
      {"a mark further on stays", "a\n" + bom + "x", {}, {"a"}, "\uFEFFx"},
  };
  for (const Read& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = qn_convert::csv_to_json(c.input, c.options);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    auto value = qn_convert::json::parse_input(*r);
    ASSERT_TRUE(value.has_value());
    ASSERT_FALSE(value->as_array().empty());
    const auto& row = value->as_array()[0].as_object();
    std::vector<std::string> keys;
    for (const auto& member : row) {
      keys.emplace_back(member.key());
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(row.at(0).value.as_string(), c.first_value);
  }
  // A mark and nothing else, or before blank lines only, is empty input.
  for (const std::string& input : {bom, bom + "\r\n \n"}) {
    auto r = qn_convert::csv_to_json(input, {});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), "CSV 输入为空");
  }
  // After the mark, a header line alone gives no rows.
  EXPECT_EQ(qn_convert::csv_to_json(bom + "a\n", {}).value_or(""), "[]");
}

// Names are trimmed (U+3000 included), a blank name becomes column plus its 1-based position, and
// a repeat gets _2, _3 and so on, skipping taken names. In the second case the blank at position 2
// would be column2, which is taken, so it becomes column2_2.
TEST(CsvColumnNames, TrimsFillsAndUniques) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(qn_convert::csv_column_names({" a ", "a", "", ""}),
            (Names{"a", "a_2", "column3", "column4"}));
  EXPECT_EQ(qn_convert::csv_column_names({"column2", "", ""}),
            (Names{"column2", "column2_2", "column3"}));
  EXPECT_EQ(qn_convert::csv_column_names({"a", "a_2", "a", "a", "\u3000"}),
            (Names{"a", "a_2", "a_3", "a_4", "column5"}));
  // Many cells with one name stay linear and keep counting up.
  std::vector<std::string> same(50000, "x");
  Names names = qn_convert::csv_column_names(same);
  EXPECT_EQ(names[1], "x_2");
  EXPECT_EQ(names.back(), "x_50000");
}

TEST(PushCsvRecord, SkipsBlankRecords) {
  std::vector<qn_convert::CsvRecord> records;
  // A record is stored unless every cell is empty or whitespace. Tabs and U+3000 count as blank,
  // so only the fourth push is kept.
  qn_convert::push_csv_record(records, {"", " "});
  qn_convert::push_csv_record(records, {""});
  qn_convert::push_csv_record(records, {"\u3000", "\t"});
  qn_convert::push_csv_record(records, {"", "x"});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][1], "x");
}

// The output object lists columns as the union of keys in first-seen order (b before a here) and
// rows as the input objects with their own member order. An empty array is accepted here, although
// json_to_csv refuses it.
TEST(JsonToTable, ListsColumnsBesideUnchangedRows) {
  std::vector<Case> cases = {
      {"union",
       R"([{"b":1},{"a":2,"b":3}])",
       {},
       "{\n  \"columns\": [\n    \"b\",\n    \"a\"\n  ],\n  \"rows\": [\n    {\n      \"b\": 1\n   "
       " },"
       "\n    {\n      \"a\": 2,\n      \"b\": 3\n    }\n  ]\n}"},
      {"empty", "[]", {}, "{\n  \"columns\": [],\n  \"rows\": []\n}"},
      {"empty rows", "[{}]", {}, "{\n  \"columns\": [],\n  \"rows\": [\n    {}\n  ]\n}"},
      {"root object", R"({"a":1})", {}, "输入结构不支持该转换：JSON → 表格仅支持数组作为根节点"},
      {"element", "[{},1]", {}, "输入结构不支持该转换：第 2 个数组元素不是对象，无法转换为表格行"},
      {"not json", "", {}, "JSON 输入为空"},
  };
  // json_to_table takes no options, so the case options are ignored.
  run_cases(cases, [](const std::string& in, const ConvertOptions&) {
    return qn_convert::json_to_table(in);
  });
}

// Random tables of string cells, some of them missing, through CSV and back.
TEST(CsvRoundTrip, GeneratedTablesComeBackUnchanged) {
  // A fixed seed makes the 200 rounds repeatable.
  std::mt19937 rng(7);
  // The pieces include every tested delimiter, quotes, both line-end forms, multi-byte text,
  // whitespace and a digit, so cells need quoting under each delimiter.
  const std::vector<std::string> pieces = {"a", "b c",  ",", ";",  "\"", "\n",  "\r\n",
                                           "é", "数据", " ", "\t", "0",  "x\"y"};
  const char* delimiters[] = {",", ";", "\t", "|"};
  for (int round = 0; round < 200; ++round) {
    const std::size_t columns = 1 + rng() % 6;
    const std::size_t rows = 1 + rng() % 8;
    std::string delimiter = delimiters[rng() % 4];
    // Every row has a non-blank first cell, so that no record is skipped as blank.
    std::string json = "[";
    std::string expected = "[";
    for (std::size_t r = 0; r < rows; ++r) {
      json += r ? ",{" : "{";
      expected += r ? ",{" : "{";
      for (std::size_t c = 0; c < columns; ++c) {
        std::string cell;
        if (c == 0) {
          cell = "r";
          cell += std::to_string(r);
        }
        for (std::size_t k = rng() % 4; k > 0; --k) {
          cell += pieces[rng() % pieces.size()];
        }
        std::string quoted;
        // Escapes the cell into a JSON string literal, used in both the input text and the
        // expected text.
        qn_convert::json::write_string(cell, quoted);
        std::string key = c ? ",\"c" : "\"c";
        key += std::to_string(c);
        key += "\":";
        // Row 0 holds every key, so the CSV header lists c0, c1, ... in the order expected builds
        // them. A key left out of a later row comes back as an empty string, which is what
        // expected records.
        bool present = c == 0 || r == 0 || rng() % 4 != 0;
        if (present) {
          json += key;
          json += quoted;
        }
        expected += key;
        expected += present ? quoted : std::string("\"\"");
      }
      json += "}";
      expected += "}";
    }
    json += "]";
    expected += "]";

    ConvertOptions options{{"delimiter", delimiter}};
    auto csv = qn_convert::json_to_csv(json, options);
    ASSERT_TRUE(csv.has_value()) << json;
    // The same options are used both ways, so the reader splits on the delimiter the writer used.
    auto back = qn_convert::csv_to_json(*csv, options);
    ASSERT_TRUE(back.has_value()) << *csv << "\n" << back.error().display();
    auto got = qn_convert::json::parse_input(*back);
    auto want = qn_convert::json::parse_input(expected);
    ASSERT_TRUE(got && want);
    // Parsed values are compared rather than texts, so layout differences don't matter.
    EXPECT_EQ(*got, *want) << *csv;
  }
}

// 1.50 goes out as 1.5 and comes back a number under inference. null was written as an empty cell,
// so it returns as "". 01 stays a string because a leading zero is not inferred.
TEST(CsvRoundTrip, NumbersComeBackWithTypeInference) {
  const std::string json = R"([{"n":1.50,"m":-3e-7,"b":true,"z":null,"s":"01"}])";
  auto csv = qn_convert::json_to_csv(json, {});
  ASSERT_TRUE(csv.has_value());
  EXPECT_EQ(*csv, "n,m,b,z,s\n1.5,-3e-7,true,,01");
  auto back = qn_convert::csv_to_json(*csv, {{"typeInference", true}});
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back,
            "[\n  {\n    \"n\": 1.5,\n    \"m\": -3e-7,\n    \"b\": true,\n    \"z\": \"\",\n"
            "    \"s\": \"01\"\n  }\n]");
}

} // namespace

namespace {

// A header of `columns` names c0, c1, ... and `rows` rows holding only "x".
std::string wide_csv(std::size_t columns, std::size_t rows, std::size_t blank_lines = 0) {
  // The header has no trailing line end. Each row adds "\n" and one cell x, so the reader fills
  // every other column with an empty string.
  std::string csv;
  for (std::size_t c = 0; c < columns; ++c) {
    csv += c ? ",c" : "c";
    csv += std::to_string(c);
  }
  for (std::size_t r = 0; r < rows; ++r) {
    csv += "\nx";
  }
  // Extra line ends are blank records that the reader skips, so they add input length but no rows.
  csv.append(blank_lines, '\n');
  return csv;
}

// The length of csv_to_json's output for wide_csv(columns, rows).
std::uint64_t wide_json_size(std::size_t columns, std::size_t rows) {
  std::uint64_t row = 5 + 3 + 4; // "[\n  {" or ",\n  {", "\"x\"", "\n  }"
  for (std::size_t c = 0; c < columns; ++c) {
    // For 3 columns and 2 rows: the fixed part is 12 per row; column 0 adds 5+2+1+1+2 = 11;
    // columns 1 and 2 add 12+2 = 14 each. That gives 51 per row, and 2*51 + 2 = 104 in total.
    row += (c ? 6 : 5) + 2 + std::to_string(c).size() + 1 + 2; // ",\n    " "\"c{n}\"" ": "
    row += c ? 2 : 0;                                          // "\"\""
  }
  return rows * row + 2;
}

TEST(CsvToJson, ShortRowsUnderAWideHeaderAreCountedPastTheLimit) {
  ASSERT_EQ(qn_convert::csv_to_json(wide_csv(3, 2), {})->size(), wide_json_size(3, 2));

  const std::size_t columns = 20000;
  const std::size_t rows = 600; // about 240 MiB of output
  auto r = qn_convert::csv_to_json(wide_csv(columns, rows), {});
  ASSERT_FALSE(r.has_value());
  // The error carries the full computed size, not the limit, so the count runs over every row,
  // empty cells included, even past the limit.
  EXPECT_EQ(r.error(), ConvertError::output_too_large(wide_json_size(columns, rows),
                                                      qn_convert::CONVERT_MAX_OUTPUT_BYTES));

  // Many line breaks but few rows: counted first, then written in full.
  auto few = qn_convert::csv_to_json(wide_csv(columns, 3, 200000), {});
  ASSERT_TRUE(few.has_value());
  EXPECT_EQ(*few, *qn_convert::csv_to_json(wide_csv(columns, 3), {}));
  EXPECT_EQ(few->size(), wide_json_size(columns, 3));

  // A reading error after the rows still wins over the size.
  auto broken = qn_convert::csv_to_json(wide_csv(columns, rows) + "\n\"", {});
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error(), ConvertError::csv(rows + 2, "Quoted field unterminated"));
}

} // namespace
