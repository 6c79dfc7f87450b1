#include "block.hpp"
#include "qn_json/reader.hpp"
#include "qn_json/value.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using qn_json::JsonArray;
using qn_json::JsonKind;
using qn_json::JsonObject;
using qn_json::JsonValue;

namespace {

JsonValue deep_array(std::size_t depth) {
  JsonValue v = JsonValue::array();
  for (std::size_t i = 0; i < depth; ++i) {
    JsonArray items;
    items.push_back(std::move(v));
    v = JsonValue::array(std::move(items));
  }
  return v;
}

} // namespace

TEST(JsonValue, ScalarsKeepTheirTextInlineAndOnTheHeap) {
  const std::string long_text(100, 'x');
  struct Case {
    JsonValue value;
    JsonKind kind;
    std::string text;
  } cases[] = {
      {JsonValue::number("1.50e+3"), JsonKind::Number, "1.50e+3"},
      {JsonValue::number("123456789012345678901234"), JsonKind::Number, "123456789012345678901234"},
      {JsonValue::string(""), JsonKind::String, ""},
      {JsonValue::string("exactly14chars"), JsonKind::String, "exactly14chars"},
      {JsonValue::string("fifteen chars!!"), JsonKind::String, "fifteen chars!!"},
      {JsonValue::string(long_text), JsonKind::String, long_text},
      {JsonValue::string(std::string("a\0b", 3)), JsonKind::String, std::string("a\0b", 3)},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.value.kind(), c.kind);
    EXPECT_EQ(c.value.text(), c.text);
    JsonValue copy = c.value;
    EXPECT_EQ(copy.text(), c.text);
    JsonValue moved = std::move(copy);
    EXPECT_EQ(moved.text(), c.text);
    EXPECT_TRUE(copy.is_null());
  }
  EXPECT_TRUE(JsonValue::boolean(true).as_bool());
  EXPECT_FALSE(JsonValue::boolean(false).as_bool());
}

TEST(JsonValue, EqualityComparesNumbersByTextAndMembersInOrder) {
  EXPECT_EQ(JsonValue::number("1"), JsonValue::number("1"));
  EXPECT_NE(JsonValue::number("1"), JsonValue::number("1.0"));
  EXPECT_NE(JsonValue::number("1"), JsonValue::string("1"));
  EXPECT_NE(JsonValue::null(), JsonValue::boolean(false));

  JsonObject ab;
  ab.insert("a", JsonValue::number("1"));
  ab.insert("b", JsonValue::number("2"));
  JsonObject ba;
  ba.insert("b", JsonValue::number("2"));
  ba.insert("a", JsonValue::number("1"));
  EXPECT_EQ(JsonValue::object(ab), JsonValue::object(ab));
  EXPECT_NE(JsonValue::object(ab), JsonValue::object(ba));
}

TEST(JsonObject, RepeatedKeyKeepsFirstPlaceAndTakesLastValue) {
  JsonObject o;
  EXPECT_TRUE(o.insert("a", JsonValue::number("1")).second);
  EXPECT_TRUE(o.insert("b", JsonValue::number("2")).second);
  EXPECT_FALSE(o.insert("a", JsonValue::number("3")).second);
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o.at(0).key(), "a");
  EXPECT_EQ(o.at(0).value.text(), "3");
  EXPECT_EQ(o.at(1).key(), "b");
}

TEST(JsonObject, LargeObjectsFindEveryKeyThroughTheIndex) {
  JsonObject o;
  for (int i = 0; i < 5000; ++i) {
    o.insert("key" + std::to_string(i), JsonValue::number(std::to_string(i)));
  }
  o.insert("key42", JsonValue::string("again"));
  ASSERT_EQ(o.size(), 5000u);
  for (int i = 0; i < 5000; i += 7) {
    const JsonValue* v = o.find("key" + std::to_string(i));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(o.index_of("key" + std::to_string(i)), static_cast<std::size_t>(i));
  }
  EXPECT_EQ(o.find("key42")->text(), "again");
  EXPECT_EQ(o.find("missing"), nullptr);

  EXPECT_TRUE(o.erase("key0"));
  EXPECT_FALSE(o.erase("key0"));
  EXPECT_EQ(o.at(0).key(), "key1");
  EXPECT_EQ(o.index_of("key4999"), 4998u);

  o.stable_sort_by_key([](std::string_view a, std::string_view b) { return a > b; });
  EXPECT_EQ(o.at(0).key(), "key999");
  EXPECT_EQ(o.find("key1")->text(), "1");

  JsonObject copy = o;
  EXPECT_EQ(copy, o);
  EXPECT_EQ(copy.find("key2500")->text(), "2500");
}

// Inserting into a large object finds a repeated key in the same probe that would place a new
// one: with and without room reserved, through both forms of the key, repeats keep their first
// place and take the last value at every size the index passes through.
TEST(JsonObject, InsertsIntoLargeObjectsKeepFirstPlaceAndLastValue) {
  for (const bool reserved : {false, true}) {
    for (const bool text_keys : {false, true}) {
      JsonObject o;
      if (reserved) {
        o.reserve(3000);
      }
      std::vector<std::string> order;
      std::map<std::string, std::string> last;
      for (int i = 0; i < 3000; ++i) {
        // Every third insert repeats an earlier key (some twice), the rest are new.
        const std::string key = i % 3 == 2 ? "k" + std::to_string(i / 5) : "k" + std::to_string(i);
        const std::string value = std::to_string(i);
        const bool is_new = !last.contains(key);
        const bool inserted =
            text_keys ? o.insert(qn_json::JsonText(key), JsonValue::number(value)).second
                      : o.insert(key, JsonValue::number(value)).second;
        ASSERT_EQ(inserted, is_new) << key;
        if (is_new) {
          order.push_back(key);
        }
        last[key] = value;
      }
      ASSERT_EQ(o.size(), order.size());
      for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(o.at(i).key(), order[i]);
        EXPECT_EQ(o.at(i).value.text(), last[order[i]]);
        EXPECT_EQ(o.index_of(order[i]), i);
      }
      EXPECT_EQ(o.find("k3000"), nullptr);
    }
  }
}

// Members appended without a look-up are found as inserted ones are: with room reserved (the
// index built once), without, and after an object read with its inline table.
TEST(JsonObject, MembersAppendedWithoutLookUpAreFoundInOrder) {
  for (const std::size_t reserve : {std::size_t{0}, std::size_t{5}, std::size_t{2000}}) {
    std::string text = "{";
    for (int i = 0; i < 20; ++i) {
      text += (i ? ", \"r" : "\"r") + std::to_string(i) + "\": 0";
    }
    auto read = qn_json::read(text + "}");
    ASSERT_TRUE(read.has_value());
    for (JsonObject* start : {static_cast<JsonObject*>(nullptr), &read->as_object()}) {
      JsonObject appended = start ? *start : JsonObject();
      JsonObject inserted = appended;
      appended.reserve(reserve);
      for (int i = 0; i < 2000; ++i) {
        const std::string key = "k" + std::to_string(i);
        appended.append_new(qn_json::JsonText(key), JsonValue::number(std::to_string(i)));
        inserted.insert(key, JsonValue::number(std::to_string(i)));
      }
      EXPECT_EQ(appended, inserted);
      for (std::size_t i = 0; i < inserted.size(); ++i) {
        EXPECT_EQ(appended.index_of(inserted.at(i).key()), i);
      }
      EXPECT_EQ(appended.find("k2000"), nullptr);
      // Still an ordinary object afterwards.
      EXPECT_FALSE(appended.insert("k7", JsonValue::string("again")).second);
      EXPECT_EQ(appended.find("k7")->text(), "again");
    }
  }
}

// A large object as a reader builds it, its index in its own block, then changed in each way
// an object can change: every key is still found, at its new place.
TEST(JsonObject, ReadLargeObjectsFindEveryKeyBeforeAndAfterChanges) {
  using Change = void (*)(JsonObject&);
  const std::pair<const char*, Change> changes[] = {
      {"none", [](JsonObject&) {}},
      {"append", [](JsonObject& o) { o.insert("extra", JsonValue::number("1")); }},
      {"replace", [](JsonObject& o) { o.insert("k5", JsonValue::number("55")); }},
      {"erase", [](JsonObject& o) { o.erase("k0"); }},
      {"reserve", [](JsonObject& o) { o.reserve(500); }},
      {"sort",
       [](JsonObject& o) {
         o.stable_sort_by_key([](std::string_view a, std::string_view b) { return a > b; });
       }},
      {"copy", [](JsonObject& o) { o = JsonObject(std::as_const(o)); }},
  };
  for (int members : {13, 40, 300}) {
    std::string doc = "{";
    for (int i = 0; i < members; ++i) {
      doc += (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    }
    // A repeated name keeps its first place.
    doc += ",\"k3\":\"again\"}";
    for (const auto& [name, change] : changes) {
      JsonValue v = qn_json::read(doc).value();
      JsonObject& o = v.as_object();
      change(o);
      for (int i = 0; i < members; ++i) {
        std::string key = "k" + std::to_string(i);
        const JsonValue* found = std::as_const(o).find(key);
        if (std::string_view(name) == "erase" && i == 0) {
          EXPECT_EQ(found, nullptr);
          continue;
        }
        ASSERT_NE(found, nullptr) << name << " " << members << " " << key;
        EXPECT_EQ(o.at(o.index_of(key)).key(), key) << name;
        std::string expected = i == 3                                          ? "again"
                               : i == 5 && std::string_view(name) == "replace" ? "55"
                                                                               : std::to_string(i);
        EXPECT_EQ(found->text(), expected) << name << " " << key;
      }
      EXPECT_EQ(o.find("missing"), nullptr) << name;
      EXPECT_EQ(o.find("extra") != nullptr, std::string_view(name) == "append") << name;
    }
  }
}

TEST(JsonValue, DeepNestingCopiesComparesAndDestroysWithoutRecursion) {
  // Far deeper than any call stack could take recursively.
  JsonValue deep = deep_array(1'000'000);
  JsonValue copy = deep;
  EXPECT_EQ(copy, deep);
  copy = JsonValue::null();

  JsonObject inner;
  inner.insert("x", deep_array(500'000));
  JsonValue obj = JsonValue::object(std::move(inner));
  JsonValue obj_copy = obj;
  EXPECT_EQ(obj, obj_copy);
}

TEST(JsonValue, AssigningAChildToItsParentKeepsTheChild) {
  JsonArray items;
  items.push_back(JsonValue::string("a long enough string to live on the heap"));
  JsonValue v = JsonValue::array(std::move(items));
  v = std::move(v.as_array()[0]);
  ASSERT_TRUE(v.is_string());
  EXPECT_EQ(v.as_string(), "a long enough string to live on the heap");
}

// A tree read in one piece is freed without a walk; taking parts out of it, changing it,
// copying it and repeated names must leave every block freed exactly once (the sanitizer
// build checks) and every surviving part intact.
TEST(JsonValue, ReadTreesSurviveMovesChangesAndCopiesOfTheirParts) {
  const std::string long_text(40, 'x');
  const std::string doc = R"({"a":[1,[2,")" + long_text + R"("],{"k":")" + long_text +
                          R"("}],"b":{"c":[3,4],"d":")" + long_text + R"("}})";
  {
    auto v = qn_json::read(doc).value();
    JsonValue taken = std::move(v.as_object().find("a")->as_array()[1]);
    v = JsonValue();
    EXPECT_EQ(taken.as_array()[1].as_string(), long_text);
  }
  {
    auto v = qn_json::read(doc).value();
    JsonArray& inner = v.as_object().find("a")->as_array()[1].as_array();
    for (int i = 0; i < 20; ++i) {
      inner.push_back(JsonValue::string(long_text));
    }
    JsonValue copy = v;
    v = JsonValue();
    EXPECT_EQ(copy.find("a")->as_array()[1].as_array().size(), 22u);
    EXPECT_EQ(copy.find("b")->find("d")->as_string(), long_text);
  }
  {
    // The repeated name replaces a whole tree; a large object holds clean small ones.
    std::string large = "{";
    for (int i = 0; i < 30; ++i) {
      large += "\"k" + std::to_string(i) + "\":[{\"t\":\"" + long_text + "\"}],";
    }
    large += "\"k0\":[\"" + long_text + "\"]}";
    auto v = qn_json::read("[" + doc + "," + large + "," + doc + "]").value();
    const JsonValue& k0 = *std::as_const(v).as_array()[1].find("k0");
    EXPECT_EQ(k0.as_array()[0].as_string(), long_text);
    JsonValue second = std::move(v.as_array()[2]);
    v = JsonValue();
    EXPECT_EQ(second.find("b")->find("c")->as_array()[1].number_text(), "4");
  }
}

// Trees read on several threads at once are taken apart and freed on other threads, in any
// order: each part finds the reader's memory it came from.
TEST(JsonValue, ReadTreesAreFreedOnOtherThreads) {
  const std::string long_text(40, 'y');
  std::string doc = "[";
  for (int i = 0; i < 2000; ++i) {
    doc += (i > 0 ? "," : "") + std::string(R"({"n":")") + long_text + R"(","a":[1,2,[3]]})";
  }
  doc += "]";
  constexpr int THREADS = 4;
  std::vector<JsonValue> trees(THREADS);
  {
    std::vector<std::thread> readers;
    for (int t = 0; t < THREADS; ++t) {
      readers.emplace_back([&, t] { trees[t] = qn_json::read(doc).value(); });
    }
    for (auto& r : readers) {
      r.join();
    }
  }
  std::vector<JsonValue> parts(THREADS);
  for (int t = 0; t < THREADS; ++t) {
    parts[t] = std::move(trees[t].as_array()[static_cast<std::size_t>(t) * 100]);
  }
  std::vector<std::thread> freers;
  for (int t = 0; t < THREADS; ++t) {
    freers.emplace_back([&, t] { trees[(t + 1) % THREADS] = JsonValue(); });
  }
  for (auto& f : freers) {
    f.join();
  }
  for (int t = 0; t < THREADS; ++t) {
    EXPECT_EQ(parts[t].find("n")->as_string(), long_text);
    EXPECT_EQ(parts[t].find("a")->as_array()[2].as_array()[0].number_text(), "3");
  }
}

// The pages of freed trees are kept, one tree's worth, and serve the next read on any thread:
// the tree read into them is whole, and its parts outlive it as any other tree's do.
TEST(JsonValue, PagesOfFreedTreesServeTheNextReadOnAnyThread) {
  using qn_json::detail::Arena;
  const std::string long_text(40, 'z');
  std::string doc = "[";
  for (int i = 0; i < 20000; ++i) {
    doc += (i > 0 ? "," : "") + std::string(R"({"i":)") + std::to_string(i) + R"(,"t":")" +
           long_text + R"(","a":[1,[2]]})";
  }
  doc += "]";
  const JsonValue reference = qn_json::read(doc).value();

  Arena::drop_kept();
  qn_json::read(doc).value();
  const std::size_t one_tree = Arena::kept_bytes();
  ASSERT_GT(one_tree, doc.size() / 4);

  // Four trees freed together still keep one tree's worth.
  Arena::drop_kept();
  {
    std::vector<JsonValue> trees;
    for (int t = 0; t < 4; ++t) {
      trees.push_back(qn_json::read(doc).value());
    }
  }
  EXPECT_EQ(Arena::kept_bytes(), one_tree);

  // A smaller tree read again and again takes its large chunks from those kept and gives them
  // back: nothing is mapped afresh (and touched again) for each read.
  std::string smaller = doc.substr(0, doc.size() / 3);
  smaller.resize(smaller.rfind(",{"));
  smaller += "]";
  for (int round = 0; round < 3; ++round) {
    {
      JsonValue tree = qn_json::read(smaller).value();
      ASSERT_LT(Arena::kept_bytes(), one_tree) << "the smaller tree took no kept chunk";
    }
    EXPECT_EQ(Arena::kept_bytes(), one_tree) << round;
  }

  JsonValue part;
  std::thread([&] {
    JsonValue again = qn_json::read(doc).value();
    EXPECT_EQ(Arena::kept_bytes(), 0u);
    EXPECT_EQ(again, reference);
    part = std::move(again.as_array()[19999]);
  }).join();
  EXPECT_EQ(part.find("t")->as_string(), long_text);
  EXPECT_EQ(part.find("i")->number_text(), "19999");
  EXPECT_EQ(part.find("a")->as_array()[1].as_array()[0].number_text(), "2");
}
