/*
 * Tests json_to_java, which writes one Java class for a JSON object or an array of objects. The
 * class has an optional package line, either Lombok's @Data or explicit getters and setters, and a
 * static nested class for each object met, all at one depth. Table tests compare whole outputs.
 * Others cover field name mapping, class names that would shadow types the output uses, and
 * refusal of roots without objects. When javac is present, generated samples are also compiled in
 * a temporary directory against a stub lombok.Data.
 */
#include "print_error.hpp"
#include "qn_convert/java.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using qn_convert::ConvertError;
using qn_convert::ConvertOptions;
using qn_convert::json_to_java;

struct Case {
  const char* input;
  ConvertOptions options;
  const char* expected;
};

// The number becomes Double, null becomes Object and the string array becomes List<String>, which
// brings in the java.util.List import.
constexpr const char* RECORD =
    R"({"user_name":"a","age":30,"tags":["x"],"addr":{"city":"c"},"n":null})";

TEST(Java, GeneratesClasses) {
  // A packageName of " \t" trims to nothing, so no package line is written, and className "my doc"
  // becomes MyDoc. Field iD gets the accessors getID and setID, with the first letter raised. The
  // last case has no list field and no List import.
  const Case cases[] = {
      {RECORD,
       {},
       "package com.example.model;\n"
       "\n"
       "import lombok.Data;\n"
       "import java.util.List;\n"
       "\n"
       "@Data\n"
       "public class Root {\n"
       "  private String user_name;\n"
       "  private Double age;\n"
       "  private List<String> tags;\n"
       "  private RootAddr addr;\n"
       "  private Object n;\n"
       "\n"
       "  @Data\n"
       "  public static class RootAddr {\n"
       "    private String city;\n"
       "  }\n"
       "}"},
      {R"({"class":1,"ID":"x"})",
       {{"useLombok", false}, {"packageName", std::string(" \t")}},
       "public class Root {\n"
       "  private Double classValue;\n"
       "  private String iD;\n"
       "\n"
       "  public Double getClassValue() {\n"
       "    return this.classValue;\n"
       "  }\n"
       "\n"
       "  public void setClassValue(Double classValue) {\n"
       "    this.classValue = classValue;\n"
       "  }\n"
       "\n"
       "  public String getID() {\n"
       "    return this.iD;\n"
       "  }\n"
       "\n"
       "  public void setID(String iD) {\n"
       "    this.iD = iD;\n"
       "  }\n"
       "}"},
      // Classes nested three deep are all written at depth 1, in the order met; the package
      // name is trimmed.
      {R"({"a":{"b":{"c":{"d":1}}},"e":[{"f":true}]})",
       {{"packageName", std::string("  org.sample ")}, {"className", std::string("my doc")}},
       "package org.sample;\n"
       "\n"
       "import lombok.Data;\n"
       "import java.util.List;\n"
       "\n"
       "@Data\n"
       "public class MyDoc {\n"
       "  private MyDocA a;\n"
       "  private List<MyDocEItem> e;\n"
       "\n"
       "  @Data\n"
       "  public static class MyDocA {\n"
       "    private MyDocAB b;\n"
       "  }\n"
       "\n"
       "  @Data\n"
       "  public static class MyDocAB {\n"
       "    private MyDocABC c;\n"
       "  }\n"
       "\n"
       "  @Data\n"
       "  public static class MyDocABC {\n"
       "    private Double d;\n"
       "  }\n"
       "\n"
       "  @Data\n"
       "  public static class MyDocEItem {\n"
       "    private Boolean f;\n"
       "  }\n"
       "}"},
      // An array of objects describes the object; other kinds beside it are ignored.
      {R"([{"a":1},2])",
       {{"packageName", std::string("")}, {"useLombok", false}},
       "public class Root {\n"
       "  private Double a;\n"
       "\n"
       "  public Double getA() {\n"
       "    return this.a;\n"
       "  }\n"
       "\n"
       "  public void setA(Double a) {\n"
       "    this.a = a;\n"
       "  }\n"
       "}"},
      // Equal field names get 2, 3, ...; mixed kinds, maps and empty arrays are Object.
      {R"({"user-name":"a","userName":"b","mixed":[1,"x"],"m":{},"l":[],"v":[{"a":1},"s"]})",
       {{"packageName", std::string("")}},
       "import lombok.Data;\n"
       "import java.util.List;\n"
       "\n"
       "@Data\n"
       "public class Root {\n"
       "  private String userName;\n"
       "  private String userName2;\n"
       "  private List<Object> mixed;\n"
       "  private Object m;\n"
       "  private List<Object> l;\n"
       "  private List<Object> v;\n"
       "\n"
       "  @Data\n"
       "  public static class RootVItem {\n"
       "    private Double a;\n"
       "  }\n"
       "}"},
      {"{}", {{"packageName", std::string("")}, {"useLombok", false}}, "public class Root {\n}"},
      // Names that are no Java identifiers take the "Value" suffix like reserved words do.
      {R"({"_":1,"true":true,"false":false,"null":null,"True":1,"$ref":"r","int":2})",
       {{"packageName", std::string("")}, {"className", std::string("_")}},
       "import lombok.Data;\n"
       "\n"
       "@Data\n"
       "public class _Value {\n"
       "  private Double _Value;\n"
       "  private Boolean trueValue;\n"
       "  private Boolean falseValue;\n"
       "  private Object nullValue;\n"
       "  private Double trueValue2;\n"
       "  private String $ref;\n"
       "  private Double intValue;\n"
       "}"},
  };
  for (const Case& c : cases) {
    auto out = json_to_java(c.input, c.options);
    ASSERT_TRUE(out.has_value()) << c.input << ": " << out.error().display();
    EXPECT_EQ(*out, c.expected) << c.input;
  }
}

// Arrays of scalars, scalars, null, an empty array and an array of arrays are all refused.
TEST(Java, RefusesRootsWithoutObjects) {
  for (const char* input : {"[1,2]", "\"x\"", "null", "[]", "[[{\"a\":1}]]"}) {
    auto out = json_to_java(input, {});
    ASSERT_FALSE(out.has_value()) << input;
    // Both the error value (unsupported kind with its message) and its display text with the
    // prefix are checked.
    EXPECT_EQ(out.error(),
              ConvertError::unsupported("Java POJO 生成仅支持 JSON 对象或对象数组作为根节点"));
    EXPECT_EQ(out.error().display(),
              "输入结构不支持该转换：Java POJO 生成仅支持 JSON 对象或对象数组作为根节点");
  }
}

TEST(Java, FieldNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"class", "classValue"}, {"Class", "classValue"}, {"ID", "iD"},    {"user-name", "userName"},
      {"_", "_Value"},         {"null", "nullValue"},   {"", "value"},   {"9a", "value9a"},
      {"goto", "gotoValue"},   {"var", "var"},          {"Über", "ber"}, {"$", "$"},
  };
  // Characters outside a Java identifier are dropped, and the letter after a dash is raised
  // (user-name as userName). A leading capital is lowered, so Class becomes class and then
  // classValue. Reserved words, literals and a lone _ take Value, the empty key becomes value, and
  // a leading digit gets value in front. var and $ stay as they are, and the non-ASCII Ü is
  // dropped from Über.
  for (auto [in, want] : cases) {
    EXPECT_EQ(qn_convert::java_field_name(in), want) << in;
  }
}

// A class name that java.lang, the list import or Lombok's annotation already gives takes the
// numeric suffix; "Data" only with Lombok.
TEST(Java, ClassNamesAvoidTheNamesTheOutputUses) {
  struct NameCase {
    const char* class_name;
    bool lombok;
    const char* declared;
  };
  // The class name is capitalised first, so "list" also meets List and becomes List2.
  const NameCase cases[] = {
      {"List", true, "List2"},        {"list", false, "List2"},     {"Data", true, "Data2"},
      {"Data", false, "Data"},        {"String", false, "String2"}, {"Double", true, "Double2"},
      {"Boolean", false, "Boolean2"}, {"Object", false, "Object2"}, {"Long", false, "Long2"},
      {"Integer", true, "Integer2"},  {"Root", true, "Root"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.class_name);
    // The declared name also prefixes nested classes, so member a is typed declared + "A".
    auto out = json_to_java(R"({"a":{"b":[1]}})", {{"className", std::string(c.class_name)},
                                                   {"useLombok", c.lombok},
                                                   {"packageName", std::string()}});
    ASSERT_TRUE(out.has_value());
    const std::string declared = c.declared;
    EXPECT_NE(out->find("public class " + declared + " {\n"), std::string::npos) << *out;
    EXPECT_NE(out->find("  private " + declared + "A a;\n"), std::string::npos) << *out;
    EXPECT_NE(out->find("public static class " + declared + "A {\n"), std::string::npos) << *out;
  }
}

// javac compiles the generated classes, with and without Lombok (its annotation stubbed).
TEST(Java, GeneratedCodeCompiles) {
  if (std::system("command -v javac >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "javac is not installed";
  }
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("qn-javac-" + std::to_string(::getpid()));
  // Clears anything left by an earlier run with the same process id.
  fs::remove_all(dir);
  fs::create_directories(dir / "lombok");
  // A stub annotation lets javac resolve lombok.Data without the library; it generates no
  // accessors, which is why Check calls setters only on the non-Lombok classes.
  std::ofstream(dir / "lombok" / "Data.java") << "package lombok;\n"
                                                 "public @interface Data {}\n";
  const char* samples[] = {
      RECORD,
      R"([{"class":{"x":[[1.5]]},"_":1,"true":true,"$ref":"r","user-name":{"a":[{"b":null}]},
          "userName":{"a":2},"ID":"x","m":{},"l":[],"v":[{"k":1},"s"]},{"extra":"e"}])",
      R"({"a":{"b":{"c":{"d":1}}},"e":[{"f":true}],"é":1,"9":2})",
  };
  std::string files;
  int n = 0;
  for (const char* sample : samples) {
    for (bool lombok : {true, false}) {
      std::string name = "Sample" + std::to_string(n++);
      ConvertOptions options{{"useLombok", lombok},
                             {"className", name},
                             {"packageName", std::string("com.example.model")}};
      auto out = json_to_java(sample, options);
      ASSERT_TRUE(out.has_value());
      std::ofstream(dir / (name + ".java")) << *out << "\n";
      files += " " + name + ".java";
    }
  }
  // Classes named like the types the output uses: javac must accept them, and the setters must
  // take the standard types (a class named Double would make setD take itself).
  std::string check = "public class Check {\n  public static void main(String[] args) {\n";
  for (const char* class_name :
       {"List", "Data", "String", "Double", "Boolean", "Object", "Long", "Integer"}) {
    for (bool lombok : {true, false}) {
      std::string package = "p" + std::to_string(n++);
      auto out = json_to_java(R"({"s":"x","d":1.5,"b":true,"o":{},"l":["x"],"n":{"i":1}})",
                              {{"useLombok", lombok},
                               {"className", std::string(class_name)},
                               {"packageName", package}});
      ASSERT_TRUE(out.has_value());
      // 13 is the length of "public class "; the declared name runs up to the next space.
      std::string::size_type at = out->find("public class ") + 13;
      std::string declared = out->substr(at, out->find(' ', at) - at);
      fs::create_directories(dir / package);
      std::ofstream(dir / package / (declared + ".java")) << *out << "\n";
      files += " " + package + "/" + declared + ".java";
      if (!lombok) {
        std::string v = "v" + package;
        check += "    " + package + "." + declared + " " + v + " = new " + package + "." +
                 declared + "();\n";
        for (const char* call : {".setS(\"x\");", ".setD(1.5);", ".setB(true);",
                                 ".setO(new Object());", ".setL(java.util.List.of(\"x\"));"}) {
          check += "    " + v + call + "\n";
        }
      }
    }
  }
  std::ofstream(dir / "Check.java") << check << "  }\n}\n";
  // -d out writes class files under out, -nowarn quiets warnings, and 2>&1 merges diagnostics into
  // the test log.
  std::string command = "cd '" + dir.string() + "' && javac -nowarn -d out lombok/Data.java" +
                        files + " Check.java 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  fs::remove_all(dir);
}

} // namespace
