/*
 * Tests json_to_go, which infers Go declarations from a JSON document: a root type, a named struct
 * for each object met, fields renamed into exported identifiers, and json tags naming each key.
 * Table tests compare the whole generated text. Two more tests, skipped when the go tool is
 * absent, write the output into a temporary directory named by process id. They then run go vet or
 * go run on it, so the Go compiler and encoding/json check the output.
 */
#include "print_error.hpp"
#include "qn_convert/go.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using qn_convert::ConvertOptions;
using qn_convert::json_to_go;

// Holds no error path: every case here must convert successfully.
struct Case {
  const char* input;
  ConvertOptions options;
  const char* expected;
};

// Covers string, number, array, nested object and null members: the number becomes float64, null
// becomes any, and the nested object becomes a struct named after the root plus the key.
constexpr const char* RECORD =
    R"({"user_name":"a","age":30,"tags":["x"],"addr":{"city":"c"},"n":null})";

TEST(Go, GeneratesStructs) {
  // A struct is named after its parent type plus the Go-cased key, with Item for array elements,
  // and a clash anywhere in the output takes a number. In the "unique over the whole output" case,
  // a.b claims RootAB first, so the struct for aB becomes RootAB2. With usePointer, only members
  // seen solely as objects become pointers: o was null once and stays a value.
  const Case cases[] = {
      {RECORD,
       {},
       "type Root struct {\n"
       "  User_name string `json:\"user_name\"`\n"
       "  Age float64 `json:\"age\"`\n"
       "  Tags []string `json:\"tags\"`\n"
       "  Addr RootAddr `json:\"addr\"`\n"
       "  N any `json:\"n\"`\n"
       "}\n\n"
       "type RootAddr struct {\n"
       "  City string `json:\"city\"`\n"
       "}"},
      {RECORD,
       {{"usePointer", true}, {"jsonTag", false}},
       "type Root struct {\n"
       "  User_name string\n"
       "  Age float64\n"
       "  Tags []string\n"
       "  Addr *RootAddr\n"
       "  N any\n"
       "}\n\n"
       "type RootAddr struct {\n"
       "  City string\n"
       "}"},
      {R"([{"a":1}])",
       {},
       "type RootItem struct {\n  A float64 `json:\"a\"`\n}\n\ntype Root []RootItem"},
      {"[]", {}, "type Root []any"},
      {R"("x")", {}, "type Root string"},
      {"{}", {}, "type Root struct{}"},
      {R"([1,"x"])", {}, "type Root []any"},
      {"null", {}, "type Root any"},
      {R"([[true],[]])", {{"rootName", std::string("list of flags")}}, "type ListOfFlags [][]bool"},
      {R"({"m":{},"e":[],"d":[{}]})",
       {},
       "type Root struct {\n"
       "  M map[string]any `json:\"m\"`\n"
       "  E []any `json:\"e\"`\n"
       "  D []map[string]any `json:\"d\"`\n"
       "}"},
      // Equal field names get 2, 3, ...; a key no json tag can name (encoding/json ignores a
      // tag name holding a quote, a backquote or nothing) is left out of decoding.
      {R"({"a-b":1,"aB":2,"a`b":3,"a\"b":4,"":5})",
       {},
       "type Root struct {\n"
       "  AB float64 `json:\"a-b\"`\n"
       "  AB2 float64 `json:\"aB\"`\n"
       "  AB3 float64 `json:\"-\"` // JSON key \"a`b\"\n"
       "  AB4 float64 `json:\"-\"` // JSON key \"a\\\"b\"\n"
       "  Value float64 `json:\"-\"` // JSON key \"\"\n"
       "}"},
      // An object that was also a string: the member is any, the struct is still declared.
      {R"([{"m":{"x":1}},{"m":"s"}])",
       {},
       "type RootItem struct {\n"
       "  M any `json:\"m\"`\n"
       "}\n\n"
       "type RootItemM struct {\n"
       "  X float64 `json:\"x\"`\n"
       "}\n\n"
       "type Root []RootItem"},
      // Objects also seen as null, arrays and maps get no pointer.
      {R"([{"o":{"x":1},"p":{"y":1},"l":[{"z":1}],"m":{}},{"o":null,"p":{"y":2}}])",
       {{"usePointer", true}},
       "type RootItem struct {\n"
       "  O RootItemO `json:\"o\"`\n"
       "  P *RootItemP `json:\"p\"`\n"
       "  L []RootItemLItem `json:\"l\"`\n"
       "  M map[string]any `json:\"m\"`\n"
       "}\n\n"
       "type RootItemO struct {\n"
       "  X float64 `json:\"x\"`\n"
       "}\n\n"
       "type RootItemP struct {\n"
       "  Y float64 `json:\"y\"`\n"
       "}\n\n"
       "type RootItemLItem struct {\n"
       "  Z float64 `json:\"z\"`\n"
       "}\n\n"
       "type Root []RootItem"},
      // A number already taken by another name is skipped.
      {R"({"a":{"x":1},"a2":{"x":1},"A":{"x":1}})",
       {{"jsonTag", false}},
       "type Root struct {\n"
       "  A RootA\n"
       "  A2 RootA2\n"
       "  A3 RootA3\n"
       "}\n\n"
       "type RootA struct {\n  X float64\n}\n\n"
       "type RootA2 struct {\n  X float64\n}\n\n"
       "type RootA3 struct {\n  X float64\n}"},
      // Type names are unique over the whole output.
      {R"({"a":{"b":{"x":1}},"aB":{"y":1}})",
       {},
       "type Root struct {\n"
       "  A RootA `json:\"a\"`\n"
       "  AB RootAB2 `json:\"aB\"`\n"
       "}\n\n"
       "type RootA struct {\n"
       "  B RootAB `json:\"b\"`\n"
       "}\n\n"
       "type RootAB struct {\n"
       "  X float64 `json:\"x\"`\n"
       "}\n\n"
       "type RootAB2 struct {\n"
       "  Y float64 `json:\"y\"`\n"
       "}"},
      {R"([{"item":{"a":1}},{"x":[{"b":2}]}])",
       {{"rootName", std::string("R")}},
       "type RItem struct {\n"
       "  Item RItemItem `json:\"item\"`\n"
       "  X []RItemXItem `json:\"x\"`\n"
       "}\n\n"
       "type RItemItem struct {\n"
       "  A float64 `json:\"a\"`\n"
       "}\n\n"
       "type RItemXItem struct {\n"
       "  B float64 `json:\"b\"`\n"
       "}\n\n"
       "type R []RItem"},
  };
  // ASSERT stops at the first conversion that fails and prints its error with the input.
  for (const Case& c : cases) {
    auto out = json_to_go(c.input, c.options);
    ASSERT_TRUE(out.has_value()) << c.input << ": " << out.error().display();
    EXPECT_EQ(*out, c.expected) << c.input;
  }
}

// Names that would not be legal exported identifiers get one; the tag keeps the JSON name.
TEST(Go, MakesNamesLegalExportedIdentifiers) {
  // A key that doesn't start with a letter gets a Value prefix (_id as Value_id, 9lives as
  // Value9lives), while $ is dropped from $ref to give Ref. Nested type names join the parent
  // name, so _meta under Root gives Root_meta.
  const Case cases[] = {
      {R"({"$ref":"x","_id":1,"$":true,"9lives":1,"_":null,"ok":{"$ref":{"a":1}},"_meta":{"b":1}})",
       {},
       "type Root struct {\n"
       "  Ref string `json:\"$ref\"`\n"
       "  Value_id float64 `json:\"_id\"`\n"
       "  Value bool `json:\"$\"`\n"
       "  Value9lives float64 `json:\"9lives\"`\n"
       "  Value_ any `json:\"_\"`\n"
       "  Ok RootOk `json:\"ok\"`\n"
       "  Value_meta Root_meta `json:\"_meta\"`\n"
       "}\n\n"
       "type RootOk struct {\n"
       "  Ref RootOkRef `json:\"$ref\"`\n"
       "}\n\n"
       "type RootOkRef struct {\n"
       "  A float64 `json:\"a\"`\n"
       "}\n\n"
       "type Root_meta struct {\n"
       "  B float64 `json:\"b\"`\n"
       "}"},
      {"1", {{"rootName", std::string("$root")}}, "type Root float64"},
      {"1", {{"rootName", std::string("_")}}, "type Value_ float64"},
      {"1", {{"rootName", std::string("root_")}}, "type Root_ float64"},
  };
  for (const Case& c : cases) {
    auto out = json_to_go(c.input, c.options);
    ASSERT_TRUE(out.has_value()) << c.input << ": " << out.error().display();
    EXPECT_EQ(*out, c.expected) << c.input;
  }
  // go_identifier keeps an already legal name and drops $ characters elsewhere.
  EXPECT_EQ(qn_convert::go_identifier("UserName"), "UserName");
  EXPECT_EQ(qn_convert::go_identifier("A$b$"), "AB");
}

// Each tag names exactly its key for encoding/json: it splits a tag at the first comma and
// ignores a name with other characters than letters, digits, spaces and some punctuation.
TEST(Go, TagsNameExactlyTheirKeys) {
  struct TagCase {
    const char* key; // as JSON text
    const char* field;
  };
  // A lone "-" is tagged "-," because a bare "-" tag tells encoding/json to skip the field. Keys
  // with a comma, line break, backslash, single quote or non-printing character are tagged "-" and
  // named in a trailing comment as a quoted Go string.
  const TagCase cases[] = {
      {R"("a b")", "AB float64 `json:\"a b\"`"},
      {R"("é")", "Value float64 `json:\"é\"`"},
      {R"("数据")", "Value float64 `json:\"数据\"`"},
      {R"("x.y-z_0:1/(2)[3]{4}@5#6$7%8&9*+;<=>?^|~!")",
       "XYZ_0123456789 float64 `json:\"x.y-z_0:1/(2)[3]{4}@5#6$7%8&9*+;<=>?^|~!\"`"},
      {R"("-")", "Value float64 `json:\"-,\"`"},
      {R"("a,b")", "AB float64 `json:\"-\"` // JSON key \"a,b\""},
      {R"("a\nb")", "AB float64 `json:\"-\"` // JSON key \"a\\nb\""},
      {R"("a\\b")", "AB float64 `json:\"-\"` // JSON key \"a\\\\b\""},
      {R"("x'y")", "XY float64 `json:\"-\"` // JSON key \"x'y\""},
      {R"("😀\u2028\u0001")", "Value float64 `json:\"-\"` // JSON key \"😀\\u2028\\x01\""},
  };
  for (const TagCase& c : cases) {
    const std::string input = std::string("{") + c.key + ":1}";
    auto out = json_to_go(input, {});
    ASSERT_TRUE(out.has_value()) << input;
    EXPECT_EQ(*out, std::string("type Root struct {\n  ") + c.field + "\n}") << input;
  }
  // Without tags no key needs a comment.
  EXPECT_EQ(*json_to_go(R"({"a,b":1})", {{"jsonTag", false}}),
            "type Root struct {\n  AB float64\n}");
}

// Where Go is installed, generated code must build.
TEST(Go, GeneratedCodeBuilds) {
  // command -v fails when go is not on the PATH, and the test is then skipped rather than failed.
  if (std::system("command -v go >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "go is not installed";
  }
  namespace fs = std::filesystem;
  // The process id in the directory name keeps simultaneous runs apart.
  fs::path dir = fs::temp_directory_path() / ("qn-go-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const char* samples[] = {
      RECORD,
      R"([{"$ref":"x","_id":1,"a-b":{"c":[[1]]},"aB":{"c":"s"},"m":{},"":null}])",
      R"([{"v":[{"k":1},"s"]},{"v":null}])",
      R"({"a,b":1,"a\nb":2,"a`b":3,"a\"b":4,"-":5,"😀":6,"a\\b":7})",
  };
  std::string source = "package sample\n";
  int n = 0;
  for (const char* sample : samples) {
    // Each sample is generated with and without pointers, and the running number in rootName keeps
    // every declaration distinct within one package.
    for (bool pointer : {false, true}) {
      ConvertOptions options{{"usePointer", pointer},
                             {"rootName", std::string("Sample") + std::to_string(n++)}};
      auto out = json_to_go(sample, options);
      ASSERT_TRUE(out.has_value());
      source += "\n" + *out + "\n";
    }
  }
  // Root names that are predeclared Go identifiers once capitalised stay legal.
  for (const char* root : {"string", "any", "map", "error", "bool", "float64", "struct"}) {
    auto out = json_to_go(R"({"a":{"b":1},"c":["x"]})", {{"rootName", std::string(root)}});
    ASSERT_TRUE(out.has_value());
    source += "\n" + *out + "\n";
  }
  std::ofstream(dir / "sample.go") << source;
  // go vet type-checks the file; a nonzero exit fails the test and prints the source.
  std::string command = "cd '" + dir.string() + "' && go vet ./sample.go";
  EXPECT_EQ(std::system(command.c_str()), 0) << source;
  fs::remove_all(dir);
}

// Where Go is installed, decoding a document through the generated struct and encoding it
// again gives back every key a tag names, each with its own value, and nothing else.
TEST(Go, GeneratedTagsDecodeTheirKeys) {
  if (std::system("command -v go >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "go is not installed";
  }
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("qn-go-decode-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string doc =
      R"({"plain":1,"a b":2,"é":3,"数据":4,"-":5,"a,b":6,"a":7,"b":8,"a\nb":9,"ab":10,)"
      R"("a`b":11,"a\"b":12,"":13,"value":14,"😀":15,"x'y":16,"xy":17})";
  auto out = json_to_go(doc, {{"rootName", std::string("Sample")}});
  ASSERT_TRUE(out.has_value());
  std::ofstream(dir / "doc.json") << doc;
  // The program reads doc.json, decodes it into Sample (exit code 2 if that fails), encodes it
  // again and prints it to out.json.
  std::ofstream(dir / "main.go") << "package main\n\nimport (\n\t\"encoding/json\"\n\t\"os\"\n)\n\n"
                                 << *out
                                 << "\n\nfunc main() {\n"
                                    "\tdata, _ := os.ReadFile(\"doc.json\")\n"
                                    "\tvar v Sample\n"
                                    "\tif json.Unmarshal(data, &v) != nil {\n\t\tos.Exit(2)\n\t}\n"
                                    "\tout, _ := json.Marshal(v)\n"
                                    "\tos.Stdout.Write(out)\n"
                                    "}\n";
  const std::string command = "cd '" + dir.string() + "' && go run ./main.go > out.json";
  ASSERT_EQ(std::system(command.c_str()), 0) << *out;
  std::ifstream in(dir / "out.json");
  std::string decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Keys tagged "-" are gone: a,b, a\nb, a`b, a"b, the empty key, the emoji and x'y. Their
  // look-alikes a, b, ab, value and xy keep 7, 8, 10, 14 and 17, so no field took another key's
  // value.
  EXPECT_EQ(decoded,
            R"({"plain":1,"a b":2,"é":3,"数据":4,"-":5,"a":7,"b":8,"ab":10,"value":14,"xy":17})")
      << *out;
  fs::remove_all(dir);
}

} // namespace
