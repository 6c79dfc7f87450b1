/*
 * Tests the XML pull reader. Each call to Reader::next hands over one event or an error that
 * carries a byte position, and events() drains a reader into short strings so a whole input can be
 * compared as one list. The cases cover well-formed inputs, where errors stop, that an error
 * repeats once it has occurred, the bound on open elements and input with many elements.
 * AttributeReader reads the raw rest of a start tag one attribute at a time, apart from the
 * Reader. line_column turns a byte offset into a 1-based line and column.
 */
#include "qn_convert/xml_parser.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace parser = qn_convert::xml::parser;
using parser::EventKind;

namespace {

// The events of a whole input in a compact form: "<a|rest", "</a", "<a/|rest", "t:text",
// "c:cdata", "!:comment", "?xml:decl", "?:pi", "d:doctype"; an error ends the list with
// "error@position".
std::vector<std::string> events(std::string_view input) {
  parser::Reader reader(input);
  std::vector<std::string> out;
  // The guard stops a reader that never reaches Eof after 1000 events, reporting it through
  // ADD_FAILURE instead of looping forever; every case here needs far fewer events.
  for (int guard = 0; guard < 1000; ++guard) {
    auto event = reader.next();
    if (!event) {
      out.push_back("error@" + std::to_string(event.error().position));
      // The reader must already stand at the error's position. For example, "<a></b>" gives
      // error@7, the full input length, just past the end tag.
      EXPECT_EQ(reader.position(), event.error().position);
      EXPECT_FALSE(event.error().description.empty());
      return out;
    }
    // For start and empty tags the text is everything after the name, left unparsed. For example,
    // "<a b=\"1\" c='2'>" gives the text " b=\"1\" c='2'".
    const std::string name(event->name);
    const std::string text(event->text);
    switch (event->kind) {
    case EventKind::Start:
      out.push_back("<" + name + "|" + text);
      break;
    case EventKind::Empty:
      out.push_back("<" + name + "/|" + text);
      break;
    case EventKind::End:
      out.push_back("</" + name);
      break;
    case EventKind::Text:
      out.push_back("t:" + text);
      break;
    case EventKind::CData:
      out.push_back("c:" + text);
      break;
    case EventKind::Comment:
      out.push_back("!:" + text);
      break;
    case EventKind::Declaration:
      out.push_back("?xml:" + text);
      break;
    case EventKind::ProcessingInstruction:
      out.push_back("?:" + text);
      break;
    case EventKind::DocType:
      out.push_back("d:" + text);
      break;
    // Eof adds no entry, so an empty input yields an empty list.
    case EventKind::Eof:
      return out;
    }
  }
  ADD_FAILURE() << "the reader did not reach the end";
  return out;
}

struct EventCase {
  std::string input;
  std::vector<std::string> expected;
};

TEST(XmlReader, EventsOfWellFormedInput) {
  const std::vector<EventCase> cases = {
      {"", {}},
      {"<a/>", {"<a/|"}},
      {"<a></a>", {"<a|", "</a"}},
      {"<a> x </a>", {"<a|", "t: x ", "</a"}},
      {"<a b=\"1\" c='2'>t</a >", {"<a| b=\"1\" c='2'", "t:t", "</a"}},
      {"<a b=\"x>y\"/>", {"<a/| b=\"x>y\""}},
      {"<x:item/>", {"<x:item/|"}},
      {"\xEF\xBB\xBF<a/>", {"<a/|"}},
      {"<?xml version=\"1.0\"?>\n<a/>", {"?xml:xml version=\"1.0\"", "t:\n", "<a/|"}},
      {"<?xml-stylesheet href=\"s\"?><a/>", {"?:xml-stylesheet href=\"s\"", "<a/|"}},
      {"<!-- c > d --><a/>", {"!: c > d ", "<a/|"}},
      {"<a><![CDATA[ <b>&x ]]></a>", {"<a|", "c: <b>&x ", "</a"}},
      {"<!DOCTYPE a [<!ENTITY e \"x>y\"> <!-- ] > -->]><a/>",
       {"d: a [<!ENTITY e \"x>y\"> <!-- ] > -->]", "<a/|"}},
      {"<a>1 &amp; 2 &#65; &;</a>", {"<a|", "t:1 &amp; 2 &#65; &;", "</a"}},
      {"<a>a & b;</a>", {"<a|", "t:a & b;", "</a"}}, // closed by ";" before the next "&"
      {"<a><b/>x<c></c></a>", {"<a|", "<b/|", "t:x", "<c|", "</c", "</a"}},
      // Open elements at the end are no error of the reader.
      {"<a><b>x", {"<a|", "<b|", "t:x"}},
      {"text only", {"t:text only"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(events(c.input), c.expected) << c.input;
  }
}

TEST(XmlReader, ErrorsStopAtTheirPosition) {
  const std::vector<EventCase> cases = {
      // Mismatched and unopened end tags: just past the end tag.
      {"<a></b>", {"<a|", "error@7"}},
      {"</a>", {"error@4"}},
      {"<a/></a>", {"<a/|", "error@8"}},
      // A bare "&": at the "&".
      {"<a>AT&T</a>", {"<a|", "error@5"}},
      {"<a>x &amp</a>", {"<a|", "error@5"}},
      {"<a>&a&b;</a>", {"<a|", "error@3"}},
      {"&x", {"error@0"}},
      // Unclosed markup: at the end of the input.
      {"<a", {"error@2"}},
      {"<a b=\"x>", {"error@8"}},
      {"<a><!-- x", {"<a|", "error@9"}},
      {"<a><![CDATA[x", {"<a|", "error@13"}},
      {"<?xml", {"error@5"}},
      {"<!DOCTYPE a [", {"error@13"}},
      {"<a></a", {"<a|", "error@6"}},
      // Malformed tags.
      {"<>", {"error@2"}},
      {"< a>", {"error@4"}},
      {"<!ELEMENT a>", {"error@0"}},
      {"<a/b>", {"error@5"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(events(c.input), c.expected) << c.input;
  }
}

TEST(XmlReader, ErrorIsSticky) {
  parser::Reader reader("<a></b><c/>");
  ASSERT_TRUE(reader.next());
  const auto first = reader.next();
  ASSERT_FALSE(first);
  const auto again = reader.next();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), first.error());
}

TEST(XmlReader, OpenElementsAreBounded) {
  std::string input;
  for (std::size_t i = 0; i < parser::MAX_OPEN_ELEMENTS; ++i) {
    input += "<e>";
  }
  {
    const std::string text = input + "<e/>";
    parser::Reader reader(text);
    std::size_t deepest = 0;
    for (auto event = reader.next(); event && event->kind != EventKind::Eof;
         event = reader.next()) {
      deepest = std::max(deepest, event->depth);
    }
    EXPECT_EQ(deepest, 513u);
  }
  {
    // The 513th start tag is handed over with its depth; the reader stops after it.
    const std::string text = input + "<f><g/>";
    parser::Reader reader(text);
    for (std::size_t i = 0; i < parser::MAX_OPEN_ELEMENTS; ++i) {
      auto event = reader.next();
      ASSERT_TRUE(event);
      EXPECT_EQ(event->depth, i + 1);
    }
    auto deep = reader.next();
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->name, "f");
    EXPECT_EQ(deep->depth, 513u);
    // The call after the over-deep start tag fails, and the count of open elements stays at the
    // limit, so "f" was not added to the open stack.
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(reader.open_elements(), parser::MAX_OPEN_ELEMENTS);
  }
}

TEST(XmlReader, DeepInputIsReadIteratively) {
  // Far deeper than any stack could take: closed in order, nothing recursive.
  std::string input;
  // These are 200,000 siblings rather than nested elements, and each "<e/>" yields a single Empty
  // event with no End. The count must therefore equal the number of tags.
  for (int i = 0; i < 200000; ++i) {
    input += "<e/>";
  }
  parser::Reader reader(input);
  std::size_t count = 0;
  for (auto event = reader.next(); event && event->kind != EventKind::Eof; event = reader.next()) {
    ++count;
  }
  EXPECT_EQ(count, 200000u);
}

struct AttributeCase {
  std::string rest;
  std::vector<std::string> expected; // "name=value", or "error" last
};

TEST(XmlReader, AttributesAreCheckedAndRaw) {
  const std::vector<AttributeCase> cases = {
      {"", {}},
      {"  ", {}},
      {" a=\"1\" b='&lt;&bogus;'", {"a=1", "b=&lt;&bogus;"}},
      {" a = \"x y\"\n\tb=\"\"", {"a=x y", "b="}},
      {" a=\"it's\" b='say \"hi\"'", {"a=it's", "b=say \"hi\""}},
      {" a", {"error"}},
      {" a b=\"1\"", {"error"}},
      {" a=1", {"error"}},
      {" a=\"1", {"error"}},
      {" a=\"1\" a='2'", {"a=1", "error"}},
      {" =\"1\"", {"error"}},
  };
  for (const auto& c : cases) {
    // Names and values come back raw: entities stay as written ("&lt;&bogus;" is not resolved),
    // and either quote style is accepted.
    parser::AttributeReader reader(c.rest);
    std::vector<std::string> got;
    for (;;) {
      auto attribute = reader.next();
      // next() returns an error with a non-empty message, an empty optional at the end of the tag,
      // or one attribute.
      if (!attribute) {
        EXPECT_FALSE(attribute.error().empty());
        got.push_back("error");
        break;
      }
      if (!*attribute) {
        break;
      }
      got.push_back(std::string((*attribute)->name) + "=" + std::string((*attribute)->value));
    }
    EXPECT_EQ(got, c.expected) << c.rest;
  }
}

TEST(XmlReader, RepeatedNameFoundAmongManyAttributes) {
  std::string rest;
  // There are 5000 distinct names followed by a repeat of a2500, so the reader must compare the
  // last name against one far back. All 5000 distinct names come out first, and the error names
  // "a2500".
  for (int i = 0; i < 5000; ++i) {
    rest += " a" + std::to_string(i) + "=\"\"";
  }
  rest += " a2500=\"x\"";
  parser::AttributeReader reader(rest);
  int count = 0;
  for (;;) {
    auto attribute = reader.next();
    if (!attribute) {
      EXPECT_NE(attribute.error().find("a2500"), std::string::npos);
      break;
    }
    ASSERT_TRUE(*attribute) << "the repeat was not found";
    ++count;
  }
  EXPECT_EQ(count, 5000);
}

TEST(XmlReader, LineColumn) {
  struct Case {
    std::string text;
    std::size_t offset;
    std::uint64_t line;
    std::uint64_t column;
  };
  const std::vector<Case> cases = {
      {"abc", 0, 1, 1},     {"abc", 2, 1, 3},     {"abc", 99, 1, 4},
      {"a\nbc", 2, 2, 1},   {"a\r\nbc", 2, 1, 3}, // the CR is the last character of its line
      {"a\r\nbc", 5, 2, 3}, {"é😀x", 6, 1, 3}, // characters, not bytes; one above U+FFFF counts once
      {"\n\n\n", 3, 4, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parser::line_column(c.text, c.offset), std::make_pair(c.line, c.column))
        << c.text << " @" << c.offset;
  }
}

} // namespace
