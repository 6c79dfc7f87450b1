// I-Regexp patterns: which ones are valid, how they translate, and what they match once the
// match and search functions run them.

#include "test_support.hpp"

namespace {

using namespace qn_jsonpath_test;

// The list covers empty alternatives, every quantifier form including {0,0}, hyphens at either
// edge of a class, escaped class metacharacters, Unicode property classes, anchors anywhere and
// multibyte literals. The C++ source doubles each backslash, so "\\p{L}" reaches the translator as
// \p{L}.
TEST(JsonPathIRegexp, ValidPatterns) {
  for (const char* p : {"",
                        "a",
                        "abc",
                        "a|b",
                        "a|",
                        "|",
                        "()",
                        "(a)(b)",
                        "((a|b)c)*",
                        "a*",
                        "a+",
                        "a?",
                        "a{2}",
                        "a{2,}",
                        "a{2,5}",
                        "a{0,0}",
                        ".",
                        "[a]",
                        "[^a]",
                        "[a-z]",
                        "[-a]",
                        "[a-]",
                        "[-]",
                        "[^-]",
                        "[a-z0-9_]",
                        "[\\]]",
                        "[\\[\\]\\-\\^\\\\]",
                        "[\\n\\r\\t]",
                        "[.*+?(){}|^$]",
                        "\\p{L}",
                        "\\P{Lu}",
                        "\\p{Nd}+",
                        "[\\p{L}\\p{N}]",
                        "[^\\p{Z}]",
                        "\\p{Cn}",
                        "\\P{C}",
                        "[\\p{Cn}a]",
                        "\\(\\)\\*\\+\\-\\.\\?\\[\\]\\^\\{\\|\\}\\\\",
                        "$",
                        "^",
                        "a^b$",
                        "/",
                        ",",
                        "é",
                        "😀",
                        "[é-ü]",
                        "[\\x{41}]"}) {
    SCOPED_TRACE(p);
    if (std::string_view(p) == "[\\x{41}]") {
      // \x is no I-Regexp escape.
      EXPECT_FALSE(qn_jsonpath::iregexp_to_re2(p).has_value());
      // Without the skip, the general check below would expect this pattern to translate.
      continue;
    }
    auto translated = qn_jsonpath::iregexp_to_re2(p);
    // Google Test evaluates the streamed message only when the expectation fails, so error() is
    // read only when there is no value.
    EXPECT_TRUE(translated.has_value()) << translated.error().message;
  }
}

// Refused are unbalanced groups, quantifiers with nothing to repeat or stacked on another,
// malformed or reversed braces, empty or reversed classes, and ranges with a property or a second
// hyphen. So are escapes outside I-Regexp, quantified anchors, unknown or surrogate categories,
// and group flags or backreferences. Note that "[^\\p{Cn}]" is refused while "[\\p{Cn}a]" in
// ValidPatterns is accepted.
TEST(JsonPathIRegexp, InvalidPatterns) {
  for (const char* p : {"(",          ")",          "a)",
                        "(a",         "*",          "+a",
                        "?",          "a**",        "a*?",
                        "a+?",        "a{2}{3}",    "|*",
                        "(*)",        "{1}",        "a{",
                        "a{}",        "a{,3}",      "a{3,2}",
                        "a{1",        "a{x}",       "[",
                        "]",          "}",          "[]",
                        "[^]",        "[a",         "[z-a]",
                        "[a-b-c]",    "[--a]",      "[[]",
                        "[\\p{L}-z]", "[a-\\p{L}]", "[a-",
                        "[a-\\",      "\\",         "\\d",
                        "\\w",        "\\s",        "\\b",
                        "\\x41",      "\\u0041",    "\\/",
                        "\\$",        "\\p{Xx}",    "^*",
                        "$+",         "a|^?",       "\\p{Cs}",
                        "\\p{L",      "\\pL",       "\\p{IsBasicLatin}",
                        "(?:a)",      "(?i)a",      "a\\1",
                        "[^\\p{Cn}]"}) {
    SCOPED_TRACE(p);
    auto translated = qn_jsonpath::iregexp_to_re2(p);
    // As in ValidPatterns, the value is dereferenced only on failure, that is only when there is
    // one.
    EXPECT_FALSE(translated.has_value()) << *translated;
  }
}

TEST(JsonPathIRegexp, TranslationKeepsLiteralsLiteral) {
  // A refused pattern turns into "<invalid>", so it fails as an unequal string instead of throwing
  // from value().
  auto t = [](const char* p) { return qn_jsonpath::iregexp_to_re2(p).value_or("<invalid>"); };
  EXPECT_EQ(t("a.b"), "a[^\\n\\r]b");
  // The anchors become whole-text anchors, which is why "a$" does not match "a\n" in the Matching
  // test.
  EXPECT_EQ(t("^$"), "\\A\\z");
  EXPECT_EQ(t("\\^[$^]"), "\\x{5E}[\\x{24}\\x{5E}]");
  // Groups come out non-capturing.
  EXPECT_EQ(t("(a|b)*"), "(?:a|b)*");
  EXPECT_EQ(t("\\."), "\\x{2E}");
  EXPECT_EQ(t("\\n"), "\\x{A}");
  // Leading zeros are dropped from repetition counts.
  EXPECT_EQ(t("x{02,010}"), "x{2,10}");
  EXPECT_EQ(t("[^a-c]"), "[^a-c]");
  EXPECT_EQ(t("\\p{Lu}"), "\\p{Lu}");
  EXPECT_EQ(t("é"), "\\x{E9}");
  auto error = qn_jsonpath::iregexp_to_re2("ab)");
  ASSERT_FALSE(error);
  // The position is zero-based, pointing at the ')' of "ab)".
  EXPECT_EQ(error.error().message, "invalid regular expression: unbalanced ')' at position 2");
  // The expansion bound names the place where the pattern passed it.
  auto large = qn_jsonpath::iregexp_to_re2("ab(c|d){500}");
  ASSERT_FALSE(large);
  // Position 7 is the zero-based index of the '{' that opens {500}.
  EXPECT_EQ(large.error().message,
            "regular expression too large: its repetitions expand it past 1000 characters at "
            "position 7");
}

TEST(JsonPathIRegexp, TheTranslatorAndTheParserRefuseTheSamePatterns) {
  // One group holding 20,001 '|' characters, so 20,002 empty alternatives.
  const std::string many_groups = "(" + std::string(20'001, '|') + ")";
  const struct {
    std::string pattern;
    bool refused;
  } cases[] = {
      {"a[ab]{990,}c", false},
      {"\\\\p{L}{99}", false},
      {many_groups, false},
      // Too many groups for the matcher that can stop midway, which an unbounded pattern needs.
      {many_groups + "*", true},
      {"ab(c|d){500}", true},
      {"(a|b){1000}(a|b){1000}c", true},
  };
  for (const auto& c : cases) {
    // The trace is cut to 40 characters because many_groups is over 20,000 characters long.
    SCOPED_TRACE(c.pattern.substr(0, 40));
    // The query spells a backslash twice; the translator gets the pattern itself.
    std::string plain;
    // Each doubled backslash collapses to one, so the source text "\\\\p{L}{99}" (two backslash
    // characters) reaches the translator as \p{L}{99}, while the query keeps both, as its string
    // literal needs.
    for (std::size_t i = 0; i < c.pattern.size(); ++i) {
      plain += c.pattern[i];
      // compare() clamps the length at the end of the string, so a final single backslash is read
      // safely and simply kept.
      i += c.pattern.compare(i, 2, "\\\\") == 0 ? 1 : 0;
    }
    const auto translated = qn_jsonpath::iregexp_to_re2(plain);
    const auto parsed = qn_jsonpath::parse("$[?search(@.s, '" + c.pattern + "')]");
    EXPECT_EQ(!translated, c.refused);
    EXPECT_EQ(!parsed, c.refused);
    // When both refuse, both must refuse for size, so a syntax error in either spelling cannot
    // pass as agreement.
    if (!translated && !parsed) {
      EXPECT_NE(parsed.error().message.find("regular expression too large"), std::string::npos);
      EXPECT_NE(translated.error().message.find("regular expression too large"), std::string::npos);
    }
  }
}

// Runs match and search with the pattern and the subject as document values, so that no
// query quoting gets in the way.
struct Outcomes {
  // True when match() selected the one item.
  bool match;
  // True when search() selected it.
  bool search;
};

// Builds [{"p": pattern, "s": subject}]. Each filter selects that item or nothing, so exactly one
// value means the function returned true.
Outcomes run_pattern(std::string_view pattern, std::string_view subject) {
  qn_json::JsonObject item;
  item.insert("p", qn_json::JsonValue::string(pattern));
  item.insert("s", qn_json::JsonValue::string(subject));
  qn_json::JsonArray items;
  items.push_back(qn_json::JsonValue::object(std::move(item)));
  auto doc = qn_json::JsonValue::array(std::move(items));
  Outcome m = run("$[?match(@.s, @.p)]", doc);
  Outcome s = run("$[?search(@.s, @.p)]", doc);
  // An evaluation error fails here; its empty result then reads as false in both fields.
  EXPECT_TRUE(m.ok && s.ok);
  return {m.values.size() == 1, s.values.size() == 1};
}

// match() must cover the whole subject, while search() may find any substring. In every row, a
// true match therefore comes with a true search.
TEST(JsonPathIRegexp, Matching) {
  struct Case {
    const char* pattern;
    const char* subject;
    bool match;
    bool search;
  };
  // Subjects are raw bytes. For example, "$" against "$" is false for match because the unescaped
  // $ is an anchor that needs an empty whole text, but true for search, where the anchor matches
  // the empty place at the end.
  const Case cases[] = {
      {"a", "a", true, true},
      {"a", "ba", false, true},
      {"a", "", false, false},
      {"", "", true, true},
      {"", "x", false, true},
      {"a|bc", "bc", true, true},
      {"a|bc", "abc", false, true},
      {"(ab)+", "ababab", true, true},
      {"(ab)+", "ababa", false, true},
      {"a{2,3}", "aaa", true, true},
      {"a{2,3}", "aaaa", false, true},
      {"a{2}", "a", false, false},
      {".", "\n", false, false},
      {".", "\r", false, false},
      {".", "\t", true, true},
      {".", "\xF0\x9F\x98\x80", true, true}, // one character, four bytes
      {"..", "\xF0\x9F\x98\x80", false, false},
      {"[^a]", "\n", true, true},
      // Unescaped ^ and $ outside a class anchor at the ends of the whole text.
      {"$", "$", false, true},
      {"^", "^", false, true},
      {"a$", "a$b", false, false},
      {"a[$]", "a$b", false, true},
      {"^a", "a", true, true},
      {"^a", "ba", false, false},
      {"a$", "a\n", false, false},
      {"^ab.*", "abc", true, true},
      {"^ab.*", "xab", false, false},
      {".*bc$", "abc", true, true},
      {".*bc$", "abcx", false, false},
      {"bc$", "abc", false, true},
      {"bc$", "abcx", false, false},
      {"^b|c$", "abc", false, true},
      {"(^a)(b$)", "ab", true, true},
      {"\\^a", "^a", true, true},
      {"[$^]", "^", true, true},
      {"[.]", "x", false, false},
      {"[.]", ".", true, true},
      {"[a-cx-z]", "y", true, true},
      {"[a-cx-z]", "d", false, false},
      {"[^a-c]", "d", true, true},
      {"[-a]", "-", true, true},
      {"[a-]", "-", true, true},
      {"\\p{L}+", "Grüße", true, true},
      {"\\p{Lu}", "a", false, false},
      {"\\P{L}", "1", true, true},
      {"\\p{N}", "٣", true, true},
      {"\\p{Zs}", " ", true, true},
      {"[\\p{L}\\p{Nd}]+", "ab12", true, true},
      {"[^\\p{L}]", "a", false, false},
      // U+0378 is unassigned, U+0001 is a control character.
      {"\\p{Cn}", "\xCD\xB8", true, true},
      {"\\p{Cn}", "a", false, false},
      {"\\p{C}", "\xCD\xB8", true, true},
      {"\\p{C}", "\x01", true, true},
      {"\\P{C}", "\x01", false, false},
      {"[a\\p{Cn}]", "\xCD\xB8", true, true},
      {"[a\\p{Cn}]", "a", true, true},
      {"[a\\p{Cn}]", "b", false, false},
      {"\\\\", "\\", true, true},
      {"\\n", "\n", true, true},
      {"(a|)b", "b", true, true},
      {"a{0}", "", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.subject);
    Outcomes o = run_pattern(c.pattern, c.subject);
    // The trace names the pattern and subject, so a failing row is identified among the rows of
    // the table.
    EXPECT_EQ(o.match, c.match);
    EXPECT_EQ(o.search, c.search);
  }
}

} // namespace
