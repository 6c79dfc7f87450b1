/*
 * Checks json_to_json_schema against whole expected schema texts. Each Case pairs a JSON sample
 * and its ConvertOptions with the exact pretty-printed output, indented by two spaces and headed
 * by a $schema line. The loop converts each sample, stops the test on a conversion error, and
 * compares the text byte for byte. Key order, indentation and the place of "required" therefore
 * all count. The cases cover required members with and without requireAll, merged array items,
 * mixed kinds in the order first seen, empty containers, draft selection, and sample keys that
 * look like schema keywords.
 */
#include "print_error.hpp"
#include "qn_convert/json_schema.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using qn_convert::ConvertOptions;
using qn_convert::json_to_json_schema;

// One table row: the sample text, the options passed through to the converter, and the full
// expected output text.
struct Case {
  const char* input;
  // Filled from a brace list of name and value pairs, such as requireAll set to false or draft set
  // to a string. An empty list {} leaves the defaults, which require every member seen.
  ConvertOptions options;
  const char* expected;
};

// The draft-07 $schema line at two-space indent, with its trailing comma and newline, spliced into
// expected texts by literal concatenation. It is the default, and it is also what the "draft-2020"
// case below expects, while "2020-12" selects the other $schema URL.
#define DRAFT7 "  \"$schema\": \"http://json-schema.org/draft-07/schema#\",\n"

TEST(JsonSchema, DescribesTheSample) {
  // The "[]" case expects an empty items schema, and the "{}" case expects an empty properties
  // object with no required array at all.
  const Case cases[] = {
      {R"({"a":1})",
       {},
       "{\n" DRAFT7 "  \"type\": \"object\",\n"
       "  \"properties\": {\n"
       "    \"a\": {\n"
       "      \"type\": \"number\"\n"
       "    }\n"
       "  },\n"
       "  \"required\": [\n"
       "    \"a\"\n"
       "  ]\n"
       "}"},
      {R"([{"a":1},{"b":2}])",
       {{"requireAll", false}},
       "{\n" DRAFT7 "  \"type\": \"array\",\n"
       "  \"items\": {\n"
       "    \"type\": \"object\",\n"
       "    \"properties\": {\n"
       "      \"a\": {\n"
       "        \"type\": \"number\"\n"
       "      },\n"
       "      \"b\": {\n"
       "        \"type\": \"number\"\n"
       "      }\n"
       "    }\n"
       "  }\n"
       "}"},
      {R"([{"a":1},{"b":2}])",
       {},
       "{\n" DRAFT7 "  \"type\": \"array\",\n"
       "  \"items\": {\n"
       "    \"type\": \"object\",\n"
       "    \"properties\": {\n"
       "      \"a\": {\n"
       "        \"type\": \"number\"\n"
       "      },\n"
       "      \"b\": {\n"
       "        \"type\": \"number\"\n"
       "      }\n"
       "    },\n"
       "    \"required\": [\n"
       "      \"a\",\n"
       "      \"b\"\n"
       "    ]\n"
       "  }\n"
       "}"},
      {"[]", {}, "{\n" DRAFT7 "  \"type\": \"array\",\n  \"items\": {}\n}"},
      {R"([1,"x"])",
       {},
       "{\n" DRAFT7 "  \"type\": \"array\",\n"
       "  \"items\": {\n"
       "    \"type\": [\n"
       "      \"number\",\n"
       "      \"string\"\n"
       "    ]\n"
       "  }\n"
       "}"},
      // Kinds in the order seen (TypeScript uses a fixed order instead).
      {R"([{"a":null},{"a":"x"}])",
       {},
       "{\n" DRAFT7 "  \"type\": \"array\",\n"
       "  \"items\": {\n"
       "    \"type\": \"object\",\n"
       "    \"properties\": {\n"
       "      \"a\": {\n"
       "        \"type\": [\n"
       "          \"null\",\n"
       "          \"string\"\n"
       "        ]\n"
       "      }\n"
       "    },\n"
       "    \"required\": [\n"
       "      \"a\"\n"
       "    ]\n"
       "  }\n"
       "}"},
      // Without requireAll only the members present in every sample are required.
      {R"([{"a":1,"b":true},{"a":2}])",
       {{"requireAll", false}},
       "{\n" DRAFT7 "  \"type\": \"array\",\n"
       "  \"items\": {\n"
       "    \"type\": \"object\",\n"
       "    \"properties\": {\n"
       "      \"a\": {\n"
       "        \"type\": \"number\"\n"
       "      },\n"
       "      \"b\": {\n"
       "        \"type\": \"boolean\"\n"
       "      }\n"
       "    },\n"
       "    \"required\": [\n"
       "      \"a\"\n"
       "    ]\n"
       "  }\n"
       "}"},
      // An object and an array at one place: properties, required, then items.
      {R"([{"k":1},[2]])",
       {},
       "{\n" DRAFT7 "  \"type\": \"array\",\n"
       "  \"items\": {\n"
       "    \"type\": [\n"
       "      \"object\",\n"
       "      \"array\"\n"
       "    ],\n"
       "    \"properties\": {\n"
       "      \"k\": {\n"
       "        \"type\": \"number\"\n"
       "      }\n"
       "    },\n"
       "    \"required\": [\n"
       "      \"k\"\n"
       "    ],\n"
       "    \"items\": {\n"
       "      \"type\": \"number\"\n"
       "    }\n"
       "  }\n"
       "}"},
      {"{}", {}, "{\n" DRAFT7 "  \"type\": \"object\",\n  \"properties\": {}\n}"},
      {"null",
       {{"draft", std::string("2020-12")}},
       "{\n  \"$schema\": \"https://json-schema.org/draft/2020-12/schema\",\n"
       "  \"type\": \"null\"\n}"},
      {"true", {{"draft", std::string("draft-2020")}}, "{\n" DRAFT7 "  \"type\": \"boolean\"\n}"},
      {R"({"$schema":"s","type":"t"})",
       {},
       "{\n" DRAFT7 "  \"type\": \"object\",\n"
       "  \"properties\": {\n"
       "    \"$schema\": {\n"
       "      \"type\": \"string\"\n"
       "    },\n"
       "    \"type\": {\n"
       "      \"type\": \"string\"\n"
       "    }\n"
       "  },\n"
       "  \"required\": [\n"
       "    \"$schema\",\n"
       "    \"type\"\n"
       "  ]\n"
       "}"},
  };
  for (const Case& c : cases) {
    auto out = json_to_json_schema(c.input, c.options);
    // ASSERT rather than EXPECT, because dereferencing out after a failed conversion would be
    // invalid; the failure prints the input and the error's display text.
    ASSERT_TRUE(out.has_value()) << c.input << ": " << out.error().display();
    // Exact string comparison, so a single space or newline difference fails the case; the input
    // is printed to tell the rows apart.
    EXPECT_EQ(*out, c.expected) << c.input;
  }
}

} // namespace
