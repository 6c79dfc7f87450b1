#include "print_error.hpp"
#include "qn_convert/json.hpp"
#include "qn_convert/xml_parser.hpp"
#include "qn_convert/xml_reader.hpp"
#include "qn_convert/xml_text.hpp"
#include "qn_convert/xml_writer.hpp"
#include "round_trip_values.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qn_convert::convert;
using qn_convert::ConvertError;
using qn_convert::ConvertErrorKind;
using qn_convert::ConvertOptions;
namespace xml = qn_convert::xml;
namespace json = qn_convert::json;

std::string to_xml(std::string_view json_text, const ConvertOptions& options = {}) {
  auto out = convert("json-to-xml", json_text, options);
  EXPECT_TRUE(out.has_value()) << json_text << ": " << (out ? "" : out.error().display());
  return out ? *out : std::string();
}

// The JSON that the XML reads as, compact (the converter writes it pretty with width 2).
std::string from_xml(std::string_view xml_text, const ConvertOptions& options = {}) {
  auto out = convert("xml-to-json", xml_text, options);
  EXPECT_TRUE(out.has_value()) << xml_text << ": " << (out ? "" : out.error().display());
  if (!out) {
    return {};
  }
  auto value = json::parse_input(*out);
  EXPECT_TRUE(value.has_value());
  std::string compact;
  json::write_value(*value, 0, false, 0, compact);
  return compact;
}

std::string value_text(const qn_json::JsonValue& value) {
  std::string out;
  json::write_value(value, 0, false, 0, out);
  return out;
}

ConvertError xml_error(std::string_view xml_text, const ConvertOptions& options = {}) {
  auto out = convert("xml-to-json", xml_text, options);
  EXPECT_FALSE(out.has_value()) << xml_text;
  return out ? ConvertError{} : out.error();
}

struct Case {
  std::string input;
  std::string expected;
};

TEST(JsonToXml, WritesTheMappingConvention) {
  const std::vector<Case> cases = {
      {"null", "<root/>\n"},
      {"5", "<root>5</root>\n"},
      {"\"a<b\"", "<root>a&lt;b</root>\n"},
      {"\"'\\\"&>\"", "<root>&apos;&quot;&amp;&gt;</root>\n"},
      {"{}", "<root></root>\n"},
      {"[]", "<root></root>\n"},
      {"[1, 2]", "<root>\n  <item>1</item>\n  <item>2</item>\n</root>\n"},
      {"[[1]]", "<root>\n  <item>\n    <item>1</item>\n  </item>\n</root>\n"},
      {"{\"a\": null}", "<root>\n  <a/>\n</root>\n"},
      {"{\"@_on\": true, \"@_off\": false, \"@_none\": null}", "<root on off=\"false\"></root>\n"},
      {"{\"@_id\": 1, \"#text\": \"hi\"}", "<root id=\"1\">hi</root>\n"},
      {"{\"#text\": \"hi\", \"b\": 1}", "<root>\nhi\n  <b>1</b>\n</root>\n"},
      {"{\"#text\": \"\", \"b\": 1}", "<root>\n  <b>1</b>\n</root>\n"},
      {"{\"b\": 1, \"@_x\": \"<\\\"\"}", "<root x=\"&lt;&quot;\">\n  <b>1</b>\n</root>\n"},
      {"[1, null, 2]", "<root>\n  <item/>\n  <item>1</item>\n  <item>2</item>\n</root>\n"},
      {"{\"a\": []}", "<root>\n  <a></a>\n</root>\n"},
      {"{\"a\": [1, 2]}",
       "<root>\n  <a>\n    <item>1</item>\n    <item>2</item>\n  </a>\n</root>\n"},
      {"{\"a\": 1e400, \"b\": 1.50}", "<root>\n  <a>0</a>\n  <b>1.5</b>\n</root>\n"},
      // Containers as scalar text are compact JSON of the wrapped value.
      {"{\"@_x\": [1, 2]}", "<root x=\"{&quot;item&quot;:[1,2]}\"></root>\n"},
      {"{\"#text\": {\"a\": [1]}}", "<root>{&quot;a&quot;:{&quot;item&quot;:[1]}}</root>\n"},
      // Member names are written as they are.
      {"{\"x:y z\": 1}", "<root>\n  <x:y z>1</x:y z>\n</root>\n"},
      {"{\"user\": {\"@_admin\": true, \"name\": \"A&B\", \"tags\": [\"x\", null, \"y\"]}}",
       "<root>\n  <user admin>\n    <name>A&amp;B</name>\n    <tags>\n      <item/>\n"
       "      <item>x</item>\n      <item>y</item>\n    </tags>\n  </user>\n</root>\n"},
      {"{\"user\": {\"@_id\": 7}}", "<root>\n  <user id=\"7\"></user>\n</root>\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_xml(c.input), c.expected) << c.input;
  }
}

TEST(JsonToXml, Options) {
  EXPECT_EQ(to_xml("{\"@_id\": 1}", {{"attributePrefix", std::string()}}),
            "<root>\n  <@_id>1</@_id>\n</root>\n");
  EXPECT_EQ(to_xml("{\"-id\": 1}", {{"attributePrefix", std::string("-")}}),
            "<root id=\"1\"></root>\n");
  EXPECT_EQ(to_xml("[1]", {{"rootName", std::string(" data ")}}),
            "<data>\n  <item>1</item>\n</data>\n");
  EXPECT_EQ(to_xml("1", {{"rootName", std::string("  ")}}), "<root>1</root>\n");
  EXPECT_EQ(to_xml("1", {{"rootName", 3.0}}), "<root>1</root>\n");
  EXPECT_EQ(to_xml("[1]", {{"arrayNodeName", std::string("li")}}),
            "<root>\n  <li>1</li>\n</root>\n");
  // An item name that starts with the prefix makes the wrapper member an attribute.
  EXPECT_EQ(to_xml("[1, [2]]",
                   {{"arrayNodeName", std::string("it")}, {"attributePrefix", std::string("i")}}),
            "<root t=\"[1,{&quot;it&quot;:[2]}]\"></root>\n");
}

TEST(JsonToXml, Errors) {
  struct ErrorCase {
    ConvertOptions options;
    std::string input;
    std::string display;
  };
  const std::vector<ErrorCase> cases = {
      {{{"rootName", std::string("1abc")}},
       "{}",
       "选项 rootName 非法：rootName 不是合法的 XML 节点名：1abc"},
      {{{"rootName", std::string("ns:root")}},
       "{}",
       "选项 rootName 非法：rootName 不是合法的 XML 节点名：ns:root"},
      {{{"arrayNodeName", std::string("a b")}},
       "{}",
       "选项 arrayNodeName 非法：arrayNodeName 不是合法的 XML 节点名：a b"},
      // Options are checked before the input is read.
      {{{"rootName", std::string("1st")}},
       "",
       "选项 rootName 非法：rootName 不是合法的 XML 节点名：1st"},
      {{}, "  ", "JSON 输入为空"},
      {{}, "[1,]", ""},
  };
  for (const auto& c : cases) {
    auto out = convert("json-to-xml", c.input, c.options);
    ASSERT_FALSE(out.has_value()) << c.input;
    if (!c.display.empty()) {
      EXPECT_EQ(out.error().display(), c.display);
    } else {
      EXPECT_EQ(out.error().kind, ConvertErrorKind::Json);
    }
  }
  EXPECT_TRUE(xml::check_name("_a-1.b", "rootName"));
  EXPECT_FALSE(xml::check_name("-a", "rootName"));
  EXPECT_FALSE(xml::check_name("é", "rootName"));
}

TEST(XmlToJson, ReadsTheMappingConvention) {
  const std::vector<Case> cases = {
      {"<root><a>1</a><a>2</a><b>true</b><c>0x1F</c><d>007</d><e> x </e></root>",
       R"({"a":[1,2],"b":true,"c":31,"d":7,"e":"x"})"},
      {"<root><list><item>1</item></list></root>", R"({"list":[1]})"},
      {"<root><item>a</item></root>", R"(["a"])"},
      {"<a>x<b/>y</a>", R"({"b":"","#text":"xy"})"},
      {"<a>1 &amp; 2</a>", R"("1 & 2")"},
      {"<a>&#65;&nbsp;</a>", R"("&#65;&nbsp;")"},
      {"<a><b x=\"&lt;&bogus;\"/></a>", R"({"b":{"@_x":"<&bogus;"}})"},
      {"<a><![CDATA[ 5 ]]></a>", R"(" 5 ")"},
      {"<a><![CDATA[5]]></a>", "5"},
      {"<a><![CDATA[<&>]]> x </a>", R"("<&>x")"},
      {"<a></a>", R"("")"},
      {"<a/>", R"("")"},
      // Text typing.
      {"<r><a>false</a><b>True</b><c>0XfF</c><d>-0x1F</d><e>1.</e><f>.5</f><g>+3</g>"
       "<h>1e400</h><i>1.50</i><j>0x1FFFFFFFFFFFFFFFF</j><k>1e</k><l>-0</l></r>",
       R"({"a":false,"b":"True","c":255,"d":"-0x1F","e":1,"f":0.5,"g":3,"h":"1e400","i":1.5,)"
       R"("j":"0x1FFFFFFFFFFFFFFFF","k":"1e","l":0})"},
      // Attributes are never typed; they follow the children and the text.
      {"<r n=\"1\"><a>2</a>t</r>", R"({"a":2,"#text":"t","@_n":"1"})"},
      // Comments, declarations, instructions and document types are skipped.
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE r><!-- c --><r><?pi x?>1<!-- d --></r>", "1"},
      // Text outside the root is dropped.
      {"junk<r>1</r>more", "1"},
      {"<a><x:b>1</x:b></a>", R"({"x:b":1})"},
      {"<r><a>1</a><b/><a>2</a></r>", R"({"a":[1,2],"b":""})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_xml(c.input), c.expected) << c.input;
  }
}

TEST(XmlToJson, RootAndOptions) {
  const std::string doc = "<data x=\"1\">t</data>";
  EXPECT_EQ(from_xml(doc, {{"rootName", std::string("root")}}),
            R"({"data":{"#text":"t","@_x":"1"}})");
  EXPECT_EQ(from_xml(doc, {{"rootName", std::string()}}), R"({"#text":"t","@_x":"1"})");
  EXPECT_EQ(from_xml(doc, {{"rootName", std::string(" data ")}}), R"({"#text":"t","@_x":"1"})");
  // Only a stored text counts: a missing or non-text value removes the root.
  EXPECT_EQ(from_xml(doc), R"({"#text":"t","@_x":"1"})");
  EXPECT_EQ(from_xml(doc, {{"rootName", true}}), R"({"#text":"t","@_x":"1"})");
  EXPECT_EQ(from_xml(doc, {{"attributePrefix", std::string("-")}}), R"({"#text":"t","-x":"1"})");
  // With an empty prefix an attribute replaces children of the same name in their place.
  EXPECT_EQ(from_xml("<r a=\"x\"><a>1</a><b>2</b></r>", {{"attributePrefix", std::string()}}),
            R"({"a":"x","b":2})");
  EXPECT_EQ(from_xml("<r><li>1</li><li>2</li></r>", {{"arrayNodeName", std::string("li")}}),
            "[1,2]");
  // The root kept under its name when it differs from rootName; wrappers still collapse.
  EXPECT_EQ(from_xml("<item><item>1</item></item>", {{"rootName", std::string("root")}}),
            R"({"item":[1]})");
}

TEST(XmlToJson, Errors) {
  struct ErrorCase {
    std::string input;
    std::string display;
  };
  const std::vector<ErrorCase> cases = {
      {"   ", "XML 输入为空"},
      {"<!-- c -->", "XML 解析失败（第 1 行第 1 列）：XML 文档缺少根元素"},
      {"<a><b>x</b>", "XML 解析失败（第 1 行第 1 列）：XML 文档缺少根元素"},
      {"<a/><b/>", "XML 解析失败（第 1 行第 1 列）：XML 文档只能有一个根元素"},
      // A second root that is never closed is still a second root.
      {"<a/><b>x", "XML 解析失败（第 1 行第 1 列）：XML 文档只能有一个根元素"},
      {"<a>AT&T</a>",
       "XML 解析失败（第 1 行第 6 列）：\"&\" in character data is not closed by \";\" (write "
       "&amp; for a literal \"&\")"},
      {"<a></b>",
       "XML 解析失败（第 1 行第 8 列）：end tag </b> does not match the open start tag <a>"},
      {"<a>\r\n</b>",
       "XML 解析失败（第 2 行第 5 列）：end tag </b> does not match the open start tag <a>"},
      {"<a>é😀</b>",
       "XML 解析失败（第 1 行第 10 列）：end tag </b> does not match the open start tag <a>"},
      {"<a>\n<b x=1/></a>",
       "XML 解析失败（第 2 行第 9 列）：the value of attribute \"x\" is not quoted"},
      {"<a x='1' x='2'/>",
       "XML 解析失败（第 1 行第 17 列）：attribute \"x\" is repeated in one tag"},
      // A reader error later in the input wins over the root count.
      {"<a/><b/><c></d>",
       "XML 解析失败（第 1 行第 16 列）：end tag </d> does not match the open start tag <c>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xml_error(c.input).display(), c.display) << c.input;
  }
  EXPECT_EQ(xml_error("<a/>", {{"rootName", std::string("1x")}}).display(),
            "选项 rootName 非法：rootName 不是合法的 XML 节点名：1x");
  EXPECT_EQ(xml_error("<a/>", {{"arrayNodeName", std::string("a:b")}}).display(),
            "选项 arrayNodeName 非法：arrayNodeName 不是合法的 XML 节点名：a:b");
}

TEST(XmlToJson, HugeTagIsCheckedForRepeatsInOnePass) {
  // 400,000 attributes of one tag, each checked against all those before it.
  constexpr int COUNT = 400'000;
  std::string tag = "<r";
  for (int i = 0; i < COUNT; ++i) {
    tag += " a" + std::to_string(i) + "=\"" + std::to_string(i % 10) + "\"";
  }
  auto read = convert("xml-to-json", tag + "/>", {});
  ASSERT_TRUE(read.has_value()) << read.error().display();
  auto value = json::parse_input(*read);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->as_object().size(), static_cast<std::size_t>(COUNT));
  EXPECT_EQ(value->as_object().find("@_a399999")->as_string(), "9");

  // A repeat of the first name at the very end is still found.
  auto repeated = xml_error(tag + " a0=\"x\"/>");
  EXPECT_EQ(repeated.kind, ConvertErrorKind::Xml);
  EXPECT_EQ(repeated.message, "attribute \"a0\" is repeated in one tag");
}

// Many attributes of a tag become members in their order: alone (appended without a look-up)
// and beside a child and text, where a name without prefix takes the child's place.
TEST(XmlToJson, ManyAttributesKeepTheirOrderAloneOrBesideChildren) {
  std::string attributes;
  std::string alone = "{";
  std::string beside = R"({"a3":"v3","#text":"t")";
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    attributes += " a" + n + "=\"v" + n + "\"";
    alone += (i ? ",\"@_a" : "\"@_a") + n + "\":\"v" + n + "\"";
    if (i != 3) {
      beside += ",\"a" + n + "\":\"v" + n + "\"";
    }
  }
  EXPECT_EQ(from_xml("<r" + attributes + "/>"), alone + "}");
  EXPECT_EQ(from_xml("<r" + attributes + "><a3>c</a3>t</r>", {{"attributePrefix", std::string()}}),
            beside + "}");
}

TEST(XmlToJson, DepthLimit) {
  const auto nested = [](std::size_t levels, std::string_view inner) {
    std::string s;
    for (std::size_t i = 0; i < levels; ++i) {
      s += "<e>";
    }
    s += inner;
    for (std::size_t i = 0; i < levels; ++i) {
      s += "</e>";
    }
    return s;
  };
  EXPECT_TRUE(convert("xml-to-json", nested(512, "1"), {}).has_value());
  EXPECT_TRUE(convert("xml-to-json", nested(511, "<f/>"), {}).has_value());
  for (const auto& deep : {nested(513, "1"), nested(512, "<f/>")}) {
    auto out = convert("xml-to-json", deep, {});
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().display(), "嵌套过深：513 层，上限 512 层");
  }
  // An attribute error on the 513th tag comes first.
  auto out = convert("xml-to-json", nested(512, "<f x/>"), {});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind, ConvertErrorKind::Xml);
}

TEST(XmlHelpers, EscapeUnescape) {
  EXPECT_EQ(xml::escape("a&<>\"'\x01é"), "a&amp;&lt;&gt;&quot;&apos;\x01é");
  const std::vector<Case> cases = {
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"&amp;lt;", "&lt;"},
      {"&#65;&nbsp;&", "&#65;&nbsp;&"},
      {"a&amp", "a&amp"},
      {"&&amp;", "&&"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xml::unescape(c.input), c.expected) << c.input;
  }
}

TEST(XmlHelpers, WrapThenWriteElement) {
  const auto value = json::parse_input(R"({"a": [1, [2]], "@_k": [3], "b": {"c": []}})");
  ASSERT_TRUE(value);
  const auto wrapped = xml::wrap_arrays(*value, "item");
  std::string wrapped_text;
  json::write_value(wrapped, 0, false, 0, wrapped_text);
  EXPECT_EQ(wrapped_text,
            R"({"a":{"item":[1,{"item":[2]}]},"@_k":{"item":[3]},"b":{"c":{"item":[]}}})");
  EXPECT_EQ(xml::write_element("root", wrapped, 0, "@_") + "\n", to_xml(value_text(*value)));
  // An array given directly: every element under the same name at the same depth.
  const auto list = json::parse_input("[1, null]");
  ASSERT_TRUE(list);
  EXPECT_EQ(xml::write_element("x", *list, 3, "@_"), "<x>1</x>\n<x/>");
  EXPECT_EQ(xml::scalar_text(wrapped.as_object().at(1).value), R"({"item":[3]})");
}

TEST(XmlRoundTrip, DefaultsRoundTrip) {
  EXPECT_EQ(to_xml("{\"a\": [1, 2]}"),
            "<root>\n  <a>\n    <item>1</item>\n    <item>2</item>\n  </a>\n</root>\n");
  EXPECT_EQ(from_xml(to_xml("{\"a\": [1, 2]}")), R"({"a":[1,2]})");
  EXPECT_EQ(from_xml(to_xml("{\"a\": []}")), R"({"a":""})");
  EXPECT_EQ(from_xml(to_xml("{\"a\": null}")), R"({"a":""})");
  EXPECT_EQ(from_xml(to_xml("{\"a\": [1, null]}")), R"({"a":["",1]})");
}

// Generated values that the convention can carry: objects with names that are XML names,
// no empty containers, no nulls, strings that do not read as numbers or booleans and have no
// outer white space, arrays of two or more elements (one element reads back as a scalar),
// never an array directly inside an array.
TEST(XmlRoundTrip, GeneratedValuesReadBack) {
  qn_test::ValueGenerator gen(7);
  gen.xml_safe = true;
  for (int i = 0; i < 300; ++i) {
    const std::string json_text = gen.document();
    const std::string xml_text = to_xml(json_text);
    // Well-formed: the reader goes through it without an error.
    xml::parser::Reader reader(xml_text);
    for (;;) {
      auto event = reader.next();
      ASSERT_TRUE(event.has_value()) << xml_text;
      if (event->kind == xml::parser::EventKind::Eof) {
        break;
      }
    }
    EXPECT_EQ(reader.open_elements(), 0u);
    auto value = json::parse_input(json_text);
    ASSERT_TRUE(value);
    std::string expected;
    json::write_value(*value, 0, false, 0, expected);
    EXPECT_EQ(from_xml(xml_text), expected) << json_text;
  }
}

} // namespace
