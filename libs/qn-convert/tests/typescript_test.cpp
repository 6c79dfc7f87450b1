#include "print_error.hpp"
#include "qn_convert/typescript.hpp"

#include <gtest/gtest.h>
#include <string>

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

} // namespace
