#include "print_error.hpp"
#include "qn_convert/convert.hpp"
#include "qn_convert/go.hpp"
#include "qn_convert/java.hpp"
#include "qn_convert/json_schema.hpp"
#include "qn_convert/typescript.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

using qn_convert::ConvertError;
using qn_convert::ConvertErrorKind;
using qn_convert::ConvertOptions;

using Generator = std::expected<std::string, ConvertError> (*)(std::string_view,
                                                               const ConvertOptions&);

struct Entry {
  const char* id;
  const char* alias;
  Generator generator;
  // Shows that the options reached the generator.
  const char* marker;
};

const Entry kEntries[] = {
    {"typescript", "json-to-typescript", qn_convert::json_to_typescript,
     "export interface DocItem {"},
    {"java", "json-to-java", qn_convert::json_to_java, "public class Doc {"},
    {"go", "json-to-go", qn_convert::json_to_go, "type DocItem struct {"},
    {"json-schema", "json-to-json-schema", qn_convert::json_to_json_schema,
     "\"required\": [\n      \"id\"\n    ]"},
};

// `convert` routes ids and aliases to the generators with the whole option map; the option
// `direction` means nothing to them.
TEST(CodegenRouting, IdsAndAliasesReachTheGenerators) {
  const std::string input = R"([{"id":1,"name":"n","tags":["a"],"geo":{"lat":1.5}},{"id":2}])";
  const ConvertOptions options{{"rootName", std::string("Doc")},
                               {"className", std::string("Doc")},
                               {"direction", std::string("text-to-json")},
                               {"requireAll", false}};
  for (const Entry& e : kEntries) {
    auto direct = e.generator(input, options);
    ASSERT_TRUE(direct.has_value()) << e.id;
    EXPECT_NE(direct->find(e.marker), std::string::npos) << e.id << "\n" << *direct;
    for (const char* id : {e.id, e.alias}) {
      auto routed = qn_convert::convert(id, input, options);
      ASSERT_TRUE(routed.has_value()) << id;
      EXPECT_EQ(*routed, *direct) << id;
    }
  }
}

// The generators fail only as the engine's JSON reader fails (Java also on roots without
// objects), and `convert` hands the error on unchanged.
TEST(CodegenRouting, ReaderErrorsPassThrough) {
  const std::string too_deep = std::string(513, '[') + std::string(513, ']');
  const std::string deepest = std::string(512, '[') + std::string(512, ']');
  for (const Entry& e : kEntries) {
    auto blank = qn_convert::convert(e.id, " \n\t", {});
    ASSERT_FALSE(blank.has_value());
    EXPECT_EQ(blank.error().display(), "JSON 输入为空");
    auto bad = qn_convert::convert(e.id, "[1] x", {});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().display(),
              "JSON 解析失败（第 1 行第 5 列）：trailing characters at line 1 column 5");
    auto deep = qn_convert::convert(e.id, too_deep, {});
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error().display(), "嵌套过深：513 层，上限 512 层");
    auto ok = qn_convert::convert(e.id, deepest, {});
    if (std::string_view(e.id) == "java") {
      ASSERT_FALSE(ok.has_value());
      EXPECT_EQ(ok.error().kind, ConvertErrorKind::Unsupported);
    } else {
      EXPECT_TRUE(ok.has_value()) << e.id;
    }
  }
}

// 512 levels of objects: every generator handles the deepest input the reader lets through.
TEST(CodegenRouting, DeepestObjects) {
  std::string input;
  for (int i = 0; i < 511; ++i) {
    input += "{\"k\":";
  }
  input += "{\"k\":1}";
  input += std::string(511, '}');
  for (const Entry& e : kEntries) {
    auto out = qn_convert::convert(e.id, input, {});
    ASSERT_TRUE(out.has_value()) << e.id << ": " << out.error().display();
  }
  auto ts = qn_convert::json_to_typescript(input, {});
  ASSERT_TRUE(ts.has_value());
  std::string deepest_name = "RootObject";
  for (int i = 0; i < 511; ++i) {
    deepest_name += "K";
  }
  EXPECT_TRUE(ts->starts_with("export interface " + deepest_name + " {\n  k: number;\n}"));
}

// Type names grow with the nesting: a deep chain of long member names would need far more
// memory for its names than the output may hold. The generators stop at the output limit.
TEST(CodegenRouting, GrowingNamesStopAtTheOutputLimit) {
  const std::string key(20000, 'k');
  std::string input;
  constexpr int DEPTH = 300;
  for (int i = 0; i < DEPTH; ++i) {
    input += "{\"" + key + "\":";
  }
  input += "1";
  input += std::string(DEPTH, '}');
  for (const Entry& e : kEntries) {
    if (std::string_view(e.id) == "json-schema") {
      continue; // names do not grow there; its output is about the input's size
    }
    auto out = qn_convert::convert(e.id, input, {});
    ASSERT_FALSE(out.has_value()) << e.id;
    EXPECT_EQ(out.error().kind, ConvertErrorKind::OutputTooLarge) << e.id;
    EXPECT_GT(out.error().size, qn_convert::CONVERT_MAX_OUTPUT_BYTES);
    EXPECT_EQ(out.error().limit, qn_convert::CONVERT_MAX_OUTPUT_BYTES);
  }
}

} // namespace
