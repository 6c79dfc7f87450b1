// The examples of RFC 9535, run against the documents the RFC gives for them.

#include "test_support.hpp"

namespace {

using namespace qn_jsonpath_test;

// The bookstore document that the first group of examples runs on. Its books differ in two ways
// the filters below test: only the last two carry an isbn, and only books 0 and 2 cost under 10.
const char* const kBookstore = R"({ "store": {
    "book": [
      { "category": "reference",
        "author": "Nigel Rees",
        "title": "Sayings of the Century",
        "price": 8.95
      },
      { "category": "fiction",
        "author": "Evelyn Waugh",
        "title": "Sword of Honour",
        "price": 12.99
      },
      { "category": "fiction",
        "author": "Herman Melville",
        "title": "Moby Dick",
        "isbn": "0-553-21311-3",
        "price": 8.99
      },
      { "category": "fiction",
        "author": "J. R. R. Tolkien",
        "title": "The Lord of the Rings",
        "isbn": "0-395-19395-8",
        "price": 22.99
      }
    ],
    "bicycle": {
      "color": "red",
      "price": 399
    }
  }
})";

// Runs the bookstore queries by value. It then checks the whole $..* listing by its count and by
// the order of its first and last normalized paths.
TEST(JsonPathRfcExamples, Bookstore) {
  auto doc = json(kBookstore);
  // Each book is written out once in compact form, so the expected arrays below are built from the
  // same text the selected nodes should equal.
  const char* book0 =
      R"({"category":"reference","author":"Nigel Rees","title":"Sayings of the Century","price":8.95})";
  const char* book1 =
      R"({"category":"fiction","author":"Evelyn Waugh","title":"Sword of Honour","price":12.99})";
  const char* book2 =
      R"({"category":"fiction","author":"Herman Melville","title":"Moby Dick","isbn":"0-553-21311-3","price":8.99})";
  const char* book3 =
      R"({"category":"fiction","author":"J. R. R. Tolkien","title":"The Lord of the Rings","isbn":"0-395-19395-8","price":22.99})";
  // Joins already-serialized JSON texts into one array text. A comma goes in only once s holds
  // more than the opening bracket, so {a, b} gives "[a,b]" and an empty list gives "[]".
  auto list = [](std::initializer_list<const char*> items) {
    std::string s = "[";
    for (const char* i : items) {
      s += (s.size() > 1 ? "," : "");
      s += i;
    }
    return s + "]";
  };
  std::string books = list({book0, book1, book2, book3});
  std::string third = list({book2});
  std::string last = list({book3});
  std::string first_two = list({book0, book1});
  // Books 2 and 3 are the only ones with an isbn member, the set $..book[?@.isbn] must keep.
  std::string with_isbn = list({book2, book3});
  // Prices 8.95 and 8.99 are the only ones under 10, so these two books are what
  // $..book[?@.price<10] keeps.
  std::string cheap = list({book0, book2});
  // $.store.* yields the store's two member values in stored order. The first is the book array
  // itself, nested as one item; the second is the bicycle object.
  std::string store = "[" + books + R"(,{"color":"red","price":399}])";
  const char* authors = R"(["Nigel Rees","Evelyn Waugh","Herman Melville","J. R. R. Tolkien"])";
  // $..book[2].publisher expects an empty array, because a name that no book has selects nothing.
  expect_values(doc, {
                         {"$.store.book[*].author", authors},
                         {"$..author", authors},
                         {"$.store.*", store.c_str()},
                         {"$.store..price", "[8.95,12.99,8.99,22.99,399]"},
                         {"$..book[2]", third.c_str()},
                         {"$..book[2].author", R"(["Herman Melville"])"},
                         {"$..book[2].publisher", "[]"},
                         {"$..book[-1]", last.c_str()},
                         {"$..book[0,1]", first_two.c_str()},
                         {"$..book[:2]", first_two.c_str()},
                         {"$..book[?@.isbn]", with_isbn.c_str()},
                         {"$..book[?@.price<10]", cheap.c_str()},
                     });
  Outcome all = run("$..*", doc);
  ASSERT_TRUE(all.ok);
  // store, book, bicycle, four books with 4 or 5 members each, the array items, two bicycle
  // members.
  EXPECT_EQ(all.values.size(), 1u + 2 + 4 + 4 + 4 + 5 + 5 + 2);
  // The total above works out to 27 nodes. The descendant order lists store, then both of its
  // members, before going into the book array, so paths[3] is the first book and the bicycle's
  // price comes last.
  EXPECT_EQ(all.paths.front(), "$['store']");
  EXPECT_EQ(all.paths[1], "$['store']['book']");
  EXPECT_EQ(all.paths[2], "$['store']['bicycle']");
  EXPECT_EQ(all.paths[3], "$['store']['book'][0]");
  EXPECT_EQ(all.paths.back(), "$['store']['bicycle']['price']");
}

// Bracketed names may hold spaces, dots and quotes. In the normalized paths shown, names are
// wrapped in single quotes, so a name that is itself a single quote comes back escaped as \'.
TEST(JsonPathRfcExamples, NameSelector) {
  auto doc = json(R"({"o": {"j j": {"k.k": 3}}, "'": {"@": 2}})");
  expect_values(doc, {
                         {"$.o['j j']", R"([{"k.k": 3}])"},
                         {"$.o['j j']['k.k']", "[3]"},
                         {R"($.o["j j"]["k.k"])", "[3]"},
                         {R"($["'"]["@"])", "[2]"},
                     });
  expect_paths(doc, {
                        {"$.o['j j']", {"$['o']['j j']"}},
                        {"$.o['j j']['k.k']", {"$['o']['j j']['k.k']"}},
                        {R"($["'"]["@"])", {R"($['\'']['@'])"}},
                    });
}

// A union of two wildcards runs each in turn, so every member of o is selected twice, in the same
// stored order both times.
TEST(JsonPathRfcExamples, WildcardSelector) {
  auto doc = json(R"({"o": {"j": 1, "k": 2}, "a": [5, 3]})");
  expect_values(doc, {
                         {"$[*]", R"([{"j": 1, "k": 2}, [5, 3]])"},
                         {"$.o[*]", "[1, 2]"},
                         {"$.o[*, *]", "[1, 2, 1, 2]"},
                         {"$.a[*]", "[5, 3]"},
                     });
  expect_paths(doc, {
                        {"$[*]", {"$['o']", "$['a']"}},
                        {"$.o[*, *]", {"$['o']['j']", "$['o']['k']", "$['o']['j']", "$['o']['k']"}},
                        {"$.a[*]", {"$['a'][0]", "$['a'][1]"}},
                    });
}

// A negative index counts back from the end. In the two-item array, -2 picks index 0, and the
// normalized path reports that non-negative index.
TEST(JsonPathRfcExamples, IndexSelector) {
  auto doc = json(R"(["a","b"])");
  expect_values(doc, {{"$[1]", R"(["b"])"}, {"$[-2]", R"(["a"])"}});
  expect_paths(doc, {{"$[1]", {"$[1]"}}, {"$[-2]", {"$[0]"}}});
}

// For $[5:1:-2], the slice walks backward from 5 and stops before reaching 1, taking indexes 5 and
// 3, which are "f" and "d".
TEST(JsonPathRfcExamples, SliceSelector) {
  auto doc = json(R"(["a", "b", "c", "d", "e", "f", "g"])");
  expect_values(doc, {
                         {"$[1:3]", R"(["b", "c"])"},
                         {"$[5:]", R"(["f", "g"])"},
                         {"$[1:5:2]", R"(["b", "d"])"},
                         {"$[5:1:-2]", R"(["f", "d"])"},
                         {"$[::-1]", R"(["g", "f", "e", "d", "c", "b", "a"])"},
                     });
  expect_paths(doc, {{"$[5:1:-2]", {"$[5]", "$[3]"}}});
}

// Array a mixes plain numbers with objects whose b is a string or an empty object. Object o holds
// numbers and one nested object t, and e is a plain string.
const char* const kFilterDocument = R"({
  "a": [3, 5, 1, 2, 4, 6,
        {"b": "j"},
        {"b": "k"},
        {"b": {}},
        {"b": "kilo"}
       ],
  "o": {"p": 1, "q": 2, "r": 3, "s": 5, "t": {"u": 6}},
  "e": "f"
})";

// $[?@.*] keeps a and o, which have children, but not the string e. $[?@[?@.b]] keeps only a. In
// $.a[?@.b == $.x] both sides are empty, and empty equals empty, so the six numbers match. The
// objects don't, since their b exists. match needs the whole string to fit, while search accepts
// any substring, which is why "kilo" passes only search.
TEST(JsonPathRfcExamples, FilterSelector) {
  auto doc = json(kFilterDocument);
  const char* a = R"([3,5,1,2,4,6,{"b":"j"},{"b":"k"},{"b":{}},{"b":"kilo"}])";
  std::string just_a = std::string("[") + a + "]";
  std::string a_and_o = std::string("[") + a + R"(,{"p":1,"q":2,"r":3,"s":5,"t":{"u":6}}])";
  expect_values(doc,
                {
                    {"$.a[?@.b == 'kilo']", R"([{"b": "kilo"}])"},
                    {"$.a[?(@.b == 'kilo')]", R"([{"b": "kilo"}])"},
                    {"$.a[?@>3.5]", "[5, 4, 6]"},
                    {"$.a[?@.b]", R"([{"b": "j"}, {"b": "k"}, {"b": {}}, {"b": "kilo"}])"},
                    {"$[?@.*]", a_and_o.c_str()},
                    {"$[?@[?@.b]]", just_a.c_str()},
                    {"$.o[?@<3, ?@<3]", "[1, 2, 1, 2]"},
                    {R"($.a[?@<2 || @.b == "k"])", R"([1, {"b": "k"}])"},
                    {R"($.a[?match(@.b, "[jk]")])", R"([{"b": "j"}, {"b": "k"}])"},
                    {R"($.a[?search(@.b, "[jk]")])", R"([{"b": "j"}, {"b": "k"}, {"b": "kilo"}])"},
                    {"$.o[?@>1 && @<4]", "[2, 3]"},
                    {"$.o[?@.u || @.x]", R"([{"u": 6}])"},
                    {"$.a[?@.b == $.x]", "[3, 5, 1, 2, 4, 6]"},
                    {"$.a[?@ == @]", a},
                });
  expect_paths(
      doc, {
               {"$.a[?@.b == 'kilo']", {"$['a'][9]"}},
               {"$.a[?@>3.5]", {"$['a'][1]", "$['a'][4]", "$['a'][5]"}},
               {"$[?@.*]", {"$['a']", "$['o']"}},
               {"$.o[?@<3, ?@<3]", {"$['o']['p']", "$['o']['q']", "$['o']['p']", "$['o']['q']"}},
               {"$.o[?@.u || @.x]", {"$['o']['t']"}},
           });
}

// The comparison table: each expression as the whole filter over a two-member object, so a
// true expression selects both members and a false one none.
TEST(JsonPathRfcExamples, Comparisons) {
  auto doc = json(R"({"obj": {"x": "y"}, "arr": [2, 3]})");
  struct Case {
    const char* expression;
    bool result;
  };
  // Absent queries compare equal to each other and unequal to any value. Ordering between an
  // object, an array or a number of another kind is false both ways. <= still holds for a
  // container compared with itself, because <= includes equality.
  const Case cases[] = {
      {"$.absent1 == $.absent2", true},
      {"$.absent1 <= $.absent2", true},
      {"$.absent == 'g'", false},
      {"$.absent1 != $.absent2", false},
      {"$.absent != 'g'", true},
      {"1 <= 2", true},
      {"1 > 2", false},
      {"13 == '13'", false},
      {"'a' <= 'b'", true},
      {"'a' > 'b'", false},
      {"$.obj == $.arr", false},
      {"$.obj != $.arr", true},
      {"$.obj == $.obj", true},
      {"$.obj != $.obj", false},
      {"$.arr == $.arr", true},
      {"$.arr != $.arr", false},
      {"$.obj == 17", false},
      {"$.obj != 17", true},
      {"$.obj <= $.arr", false},
      {"$.obj < $.arr", false},
      {"$.obj <= $.obj", true},
      {"$.arr <= $.arr", true},
      {"1 <= $.arr", false},
      {"1 >= $.arr", false},
      {"1 > $.arr", false},
      {"1 < $.arr", false},
      {"true <= true", true},
      {"true > true", false},
  };
  for (const auto& c : cases) {
    // Wrapping the expression as the whole filter turns true or false into two selected members or
    // none. SCOPED_TRACE names the failing query in the test output.
    std::string query = std::string("$[?") + c.expression + "]";
    SCOPED_TRACE(query);
    Outcome outcome = run(query, doc);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.values.size(), c.result ? 2u : 0u);
  }
}

// $..[0] reaches only the two arrays, a and a[2], giving 5 and {"j": 4}. $.o..[*, *] gives o's
// members twice, since none of them has children. In $..*, the root's children come first, then
// o's, then a's, then those of a[2] and deeper.
TEST(JsonPathRfcExamples, DescendantSegment) {
  auto doc = json(R"({
  "o": {"j": 1, "k": 2},
  "a": [5, 3, [{"j": 4}, {"k": 6}]]
})");
  const char* everything =
      R"([{"j": 1, "k": 2}, [5, 3, [{"j": 4}, {"k": 6}]], 1, 2, 5, 3, [{"j": 4}, {"k": 6}], {"j": 4}, {"k": 6}, 4, 6])";
  expect_values(doc, {
                         {"$..j", "[1, 4]"},
                         {"$..[0]", R"([5, {"j": 4}])"},
                         {"$..[*]", everything},
                         {"$..*", everything},
                         {"$..o", R"([{"j": 1, "k": 2}])"},
                         {"$.o..[*, *]", "[1, 2, 1, 2]"},
                         {"$.a..[0, 1]", R"([5, 3, {"j": 4}, {"k": 6}])"},
                     });
  expect_paths(doc, {
                        {"$..j", {"$['o']['j']", "$['a'][2][0]['j']"}},
                        {"$..[0]", {"$['a'][0]", "$['a'][2][0]"}},
                        {"$..*",
                         {"$['o']", "$['a']", "$['o']['j']", "$['o']['k']", "$['a'][0]",
                          "$['a'][1]", "$['a'][2]", "$['a'][2][0]", "$['a'][2][1]",
                          "$['a'][2][0]['j']", "$['a'][2][1]['k']"}},
                        {"$.a..[0, 1]", {"$['a'][0]", "$['a'][1]", "$['a'][2][0]", "$['a'][2][1]"}},
                    });
}

// null is a real value. $.a selects it, but neither an index nor a name finds anything inside it.
// $.b[?@] keeps the null item because the test is existence, not truth. $.c[?@.d==null] is empty
// because an absent d does not equal null. Finally, "null" used as a member name is only a name.
TEST(JsonPathRfcExamples, NullSemantics) {
  auto doc = json(R"({"a": null, "b": [null], "c": [{}], "null": 1})");
  expect_values(doc, {
                         {"$.a", "[null]"},
                         {"$.a[0]", "[]"},
                         {"$.a.d", "[]"},
                         {"$.b[0]", "[null]"},
                         {"$.b[*]", "[null]"},
                         {"$.b[?@]", "[null]"},
                         {"$.b[?@==null]", "[null]"},
                         {"$.c[?@.d==null]", "[]"},
                         {"$.null", "[1]"},
                     });
}

TEST(JsonPathRfcExamples, NormalizedPaths) {
  auto doc = json(R"({"a": {"b": [0, 1, 2]}, "\u000b": 1, "k": [0, 1, 2, 3, 4]})");
  expect_paths(doc, {
                        {"$.a", {"$['a']"}},
                        {"$.k[1]", {"$['k'][1]"}},
                        {"$.k[-3]", {"$['k'][2]"}},
                        {"$.a.b[1:2]", {"$['a']['b'][1]"}},
                        {R"($["\u000B"])", {R"($['\u000b'])"}},
                        {R"($["\u0061"])", {"$['a']"}},
                    });
}

// length(@.authors) >= 5 holds for item 0, a five-element array, and item 2, a six-character
// string. count(@..color) is 1, 1 and 2 across the items. value(@..color) gives nothing for item
// 2, whose two colors make it fail the == "red" test. Every item has four members, so length(@) <
// 3 selects none.
TEST(JsonPathRfcExamples, Functions) {
  auto doc = json(R"([
    {"authors": ["a", "b", "c", "d", "e"], "author": "Bob", "timezone": "Europe/Paris", "color": "red"},
    {"authors": ["a"], "author": "Rob", "timezone": "America/Lima", "x": {"color": "red"}},
    {"authors": "abcdef", "author": "Alice", "timezone": "Europe", "x": [{"color": "blue"}, {"color": "red"}]}
  ])");
  expect_paths(doc, {
                        {"$[?length(@.authors) >= 5]", {"$[0]", "$[2]"}},
                        {"$[?count(@.*.author) >= 5]", {}},
                        {"$[?count(@..color) == 1]", {"$[0]", "$[1]"}},
                        {"$[?match(@.timezone, 'Europe/.*')]", {"$[0]"}},
                        {"$[?search(@.author, '[BR]ob')]", {"$[0]", "$[1]"}},
                        {"$[?value(@..color) == \"red\"]", {"$[0]", "$[1]"}},
                        {"$[?length(@) < 3]", {}},
                    });
  // Well-typedness examples: valid and invalid uses of the functions.
  expect_valid({
      "$[?length(@) < 3]",
      "$[?count(@.*) == 1]",
      "$[?match(@.timezone, 'Europe/.*')]",
      "$[?value(@..color) == \"red\"]",
  });
  // These are rejected: length given a nodelist, count given a literal, an undefined function, a
  // match result compared with true, and value used alone as a test.
  expect_invalid({
      "$[?length(@.*) < 3]",
      "$[?count(1) == 1]",
      "$[?count(foo(@.*)) == 1]",
      "$[?match(@.timezone, 'Europe/.*') == true]",
      "$[?value(@..color)]",
  });
}

} // namespace
