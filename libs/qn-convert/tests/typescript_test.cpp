#include "print_error.hpp"
#include "qn_convert/typescript.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using qn_convert::ConvertOptions;
using qn_convert::json_to_typescript;

struct Case {
  const char* input;
  ConvertOptions options;
  const char* expected;
};

TEST(TypeScript, GeneratesInterfacesAndTypes) {
  const Case cases[] = {
      {R"({"user":{"first name":"a","age":1},"tags":["x",2],"n":null})",
       {},
       "export interface RootObjectUser {\n"
       "  \"first name\": string;\n"
       "  age: number;\n"
       "}\n\n"
       "export interface RootObject {\n"
       "  user: RootObjectUser;\n"
       "  tags: (string | number)[];\n"
       "  n: null;\n"
       "}"},
      {R"([{"a":1},{"b":"x"}])",
       {},
       "export interface RootObjectItem {\n"
       "  a?: number;\n"
       "  b?: string;\n"
       "}\n\n"
       "export type RootObject = RootObjectItem[];"},
      {R"([{"a":1},{"b":"x"}])",
       {{"optionalFields", false}},
       "export interface RootObjectItem {\n"
       "  a: number;\n"
       "  b: string;\n"
       "}\n\n"
       "export type RootObject = RootObjectItem[];"},
      {"[]", {}, "export type RootObject = unknown[];"},
      {"{}", {}, "export type RootObject = Record<string, unknown>;"},
      {R"("x")", {{"exportInterface", false}}, "type RootObject = string;"},
      {"null", {{"exportInterface", std::string("false")}}, "export type RootObject = null;"},
      // Union members follow a fixed order, whatever order they were seen in.
      {R"([{"a":null},{"a":"x"}])",
       {},
       "export interface RootObjectItem {\n"
       "  a: string | null;\n"
       "}\n\n"
       "export type RootObject = RootObjectItem[];"},
      {R"([null,{"a":1},{},[],true,"s",1])",
       {},
       "export interface RootObjectItem {\n"
       "  a?: number;\n"
       "}\n\n"
       "export type RootObject = (string | number | boolean | unknown[] | RootObjectItem | "
       "null)[];"},
      // Arrays of arrays: element types holding " | " are wrapped at every level.
      {R"({"m":[[1,"a"],[{"k":true}]],"o":[{"x":1},null]})",
       {},
       "export interface RootObjectMItemItem {\n"
       "  k?: boolean;\n"
       "}\n\n"
       "export interface RootObjectOItem {\n"
       "  x?: number;\n"
       "}\n\n"
       "export interface RootObject {\n"
       "  m: ((string | number | RootObjectMItemItem)[])[];\n"
       "  o: (RootObjectOItem | null)[];\n"
       "}"},
      {R"({"a":1})",
       {{"rootName", std::string("my root")}},
       "export interface MyRoot {\n  a: number;\n}"},
      {"1", {{"rootName", std::string("")}}, "export type Value = number;"},
      {"1", {{"rootName", 3.0}}, "export type RootObject = number;"},
      // Equal names get 2, 3, ... in the order met; every object place has its own interface.
      {R"({"user-name":{"a":1},"userName":{"b":2},"user name":{"a":1}})",
       {},
       "export interface RootObjectUserName {\n  a: number;\n}\n\n"
       "export interface RootObjectUserName2 {\n  b: number;\n}\n\n"
       "export interface RootObjectUserName3 {\n  a: number;\n}\n\n"
       "export interface RootObject {\n"
       "  \"user-name\": RootObjectUserName;\n"
       "  userName: RootObjectUserName2;\n"
       "  \"user name\": RootObjectUserName3;\n"
       "}"},
      // Member names that are not identifiers are quoted JSON strings.
      {R"({"$ok":1,"_x":1,"a1":1,"1a":1,"é":1,"a\"b":1,"":1,"tab\t":1})",
       {},
       "export interface RootObject {\n"
       "  $ok: number;\n"
       "  _x: number;\n"
       "  a1: number;\n"
       "  \"1a\": number;\n"
       "  \"é\": number;\n"
       "  \"a\\\"b\": number;\n"
       "  \"\": number;\n"
       "  \"tab\\t\": number;\n"
       "}"},
  };
  for (const Case& c : cases) {
    auto out = json_to_typescript(c.input, c.options);
    ASSERT_TRUE(out.has_value()) << c.input << ": " << out.error().display();
    EXPECT_EQ(*out, c.expected) << c.input;
  }
}

// A member missing from some records is optional; one present in all is not, also when its
// kinds vary.
TEST(TypeScript, OptionalMembersFollowCounts) {
  auto out = json_to_typescript(
      R"({"list":[{"id":1,"tag":"a","meta":{"x":1}},{"id":2,"meta":{"y":"b"}},{"id":"3"}]})", {});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, "export interface RootObjectListItemMeta {\n"
                  "  x?: number;\n"
                  "  y?: string;\n"
                  "}\n\n"
                  "export interface RootObjectListItem {\n"
                  "  id: string | number;\n"
                  "  tag?: string;\n"
                  "  meta?: RootObjectListItemMeta;\n"
                  "}\n\n"
                  "export interface RootObject {\n"
                  "  list: RootObjectListItem[];\n"
                  "}");
}

// A root name that is a global type of the standard library (Record is also used by the
// output) takes the numeric suffix, for interfaces and for the root alias alike.
TEST(TypeScript, TypeNamesAvoidGlobalTypes) {
  const Case cases[] = {
      {R"({"a":{}})",
       {{"rootName", std::string("Record")}},
       "export interface Record2 {\n  a: Record<string, unknown>;\n}"},
      {"{}",
       {{"rootName", std::string("record")}},
       "export type Record2 = Record<string, unknown>;"},
      {R"([{"a":1}])",
       {{"rootName", std::string("Array")}},
       "export interface ArrayItem {\n  a: number;\n}\n\nexport type Array2 = ArrayItem[];"},
      {R"({"s":"x"})",
       {{"rootName", std::string("String")}, {"exportInterface", false}},
       "interface String2 {\n  s: string;\n}"},
      {"1", {{"rootName", std::string("Number")}}, "export type Number2 = number;"},
      {R"({"o":{"b":true}})",
       {{"rootName", std::string("Object")}},
       "export interface Object2O {\n  b: boolean;\n}\n\n"
       "export interface Object2 {\n  o: Object2O;\n}"},
      {"true", {{"rootName", std::string("Boolean")}}, "export type Boolean2 = boolean;"},
      // Other names stay as they are.
      {"{}",
       {{"rootName", std::string("Records")}},
       "export type Records = Record<string, unknown>;"},
  };
  for (const Case& c : cases) {
    auto out = json_to_typescript(c.input, c.options);
    ASSERT_TRUE(out.has_value()) << c.input << ": " << out.error().display();
    EXPECT_EQ(*out, c.expected) << c.input;
  }
}

// Where tsc is installed, the generated declarations compile in strict mode, as modules and as
// scripts (where an interface named like a global type would merge with it), and values of
// the sampled documents fit them.
TEST(TypeScript, GeneratedCodeCompiles) {
  if (std::system("command -v tsc >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tsc is not installed";
  }
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("qn-tsc-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const char* sample = R"({"s":"x","n":1.5,"b":true,"o":{},"l":["x"],"u":[1,"x"],
                          "r":{"first name":"a","id":2,"tags":[{"k":null}]}})";
  std::string files;
  int n = 0;
  for (const char* root :
       {"Record", "Array", "Object", "String", "Number", "Boolean", "Map", "Sample"}) {
    for (bool exported : {true, false}) {
      auto out = json_to_typescript(
          sample, {{"rootName", std::string(root)}, {"exportInterface", exported}});
      ASSERT_TRUE(out.has_value());
      // The root type: the name of the last interface.
      std::string::size_type at = out->rfind("interface ") + 10;
      std::string type = out->substr(at, out->find(' ', at) - at);
      // Scripts share one global scope, where each root name comes once.
      std::string name = "sample" + std::to_string(n++);
      std::ofstream(dir / (name + ".ts"))
          << *out << "\n\n"
          << "const value" << n << ": " << type << " = " << sample << ";\n"
          << "const text" << n << ": string = value" << n << ".s;\n"
          << "const record" << n << ": Record<string, unknown> = value" << n << ".o;\n"
          << (exported ? "export {};\n" : "");
      files += " " + name + ".ts";
    }
  }
  std::string command = "cd '" + dir.string() + "' && tsc --noEmit --strict" + files + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  fs::remove_all(dir);
}

} // namespace
