#include "alloc_failure.hpp"
#include "pages/path_set.hpp"

#include <gtest/gtest.h>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using qn_app::pages::PathSet;

std::set<std::string> contents(const PathSet& set) {
  std::set<std::string> out;
  for (std::string_view path : set) {
    EXPECT_TRUE(out.emplace(path).second) << "listed twice: " << path;
  }
  return out;
}

// Random inserts and erases over few enough paths that they collide, run runs long and the
// table grows several times; every step is checked against std::set.
TEST(PathSet, AgreesWithAnOrderedSetOverInsertsAndErases) {
  std::mt19937 random(7);
  std::vector<std::string> pool;
  for (int i = 0; i < 3000; ++i) {
    pool.push_back("$.a[" + std::to_string(i) + "]" + std::string(i % 40, 'x'));
  }
  pool.push_back("");
  pool.push_back(std::string("$[\"a\0b\"]", 8));
  pool.push_back("$." + std::string(3u << 20, 'n')); // longer than a block
  PathSet set;
  std::set<std::string> want;
  for (int step = 0; step < 60000; ++step) {
    const std::string& path = pool[random() % pool.size()];
    // More inserts than erases early on, the other way round later: the set fills and empties.
    const bool insert = random() % 100 < (step < 30000 ? 70u : 30u);
    if (insert) {
      ASSERT_EQ(set.insert(path), want.insert(path).second) << step;
    } else {
      ASSERT_EQ(set.erase(path), want.erase(path) == 1) << step;
    }
    ASSERT_EQ(set.size(), want.size());
    const std::string& probe = pool[random() % pool.size()];
    ASSERT_EQ(set.contains(probe), want.contains(probe)) << step;
  }
  EXPECT_EQ(contents(set), want);
  for (const std::string& path : pool) {
    EXPECT_EQ(set.contains(path), want.contains(path));
  }
}

// An insert that runs out of memory leaves the set as it was: every path it held is still
// found, and inserts go on once memory is back.
TEST(PathSet, AnInsertThatRunsOutOfMemoryLeavesTheSetWhole) {
  const struct {
    const char* name;
    std::size_t path_length;
    std::size_t churn; // paths inserted and erased first
    std::size_t fail_from;
  } cases[] = {
      // The churn leaves room in the list of paths and in the block of text, so the growth of
      // the table is what fails.
      {"the table grows", 8, 50'000, 1024},
      // Long paths: the second block of text is what fails.
      {"a new block of text", 3000, 0, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PathSet set;
    for (std::size_t i = 0; i < c.churn; ++i) {
      const std::string path = "$.c" + std::to_string(i);
      set.insert(path);
      set.erase(path);
    }
    std::vector<std::string> paths;
    for (int i = 0; i < 200; ++i) {
      std::string path = "$[" + std::to_string(i) + "]";
      path.resize(c.path_length, 'x');
      paths.push_back(std::move(path));
    }
    std::size_t inserted = 0;
    try {
      const alloc_failure::FailAllocations out_of_memory(c.fail_from);
      for (; inserted < paths.size(); ++inserted) {
        set.insert(paths[inserted]);
      }
    } catch (const std::bad_alloc&) {
    }
    ASSERT_LT(inserted, paths.size());
    EXPECT_EQ(set.size(), inserted);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(set.contains(paths[i]), i < inserted) << i;
    }
    for (std::size_t i = inserted; i < paths.size(); ++i) {
      EXPECT_TRUE(set.insert(paths[i])) << i;
    }
    EXPECT_EQ(contents(set), std::set<std::string>(paths.begin(), paths.end()));
  }
}

// Appended in batches over paths already there, with repeats inside a batch and of paths
// already in, the table then built at once or in parts; afterwards single inserts and erases
// still find every path.
TEST(PathSet, AppendedBatchesDropRepeatsAndLeaveATableThatStillWorks) {
  for (const std::size_t part : {std::size_t{0}, std::size_t{1}, std::size_t{333}}) {
    SCOPED_TRACE(part == 0 ? "at once" : "in parts of " + std::to_string(part));
    std::mt19937 random(11);
    PathSet set{"$", "$.keep"};
    std::set<std::string> want{"$", "$.keep"};
    for (const std::size_t batch : {1u, 5u, 100u, 20000u}) {
      for (std::size_t i = 0; i < batch; ++i) {
        const std::string path = "$[" + std::to_string(random() % (batch + 3)) + "]";
        set.append(path);
        want.insert(path);
      }
      set.append("$.keep");
      if (part == 0) {
        set.finish_appending();
      } else {
        std::size_t calls = 1;
        while (!set.finish_appending_within(part)) {
          ++calls;
        }
        // The appended paths, a part per call.
        EXPECT_EQ(calls, (batch + 1 + part - 1) / part) << batch;
      }
      ASSERT_EQ(set.size(), want.size()) << batch;
      ASSERT_EQ(contents(set), want) << batch;
    }
    for (int i = 0; i < 5000; ++i) {
      const std::string path = "$[" + std::to_string(random() % 30000) + "]";
      if (i % 2 == 0) {
        ASSERT_EQ(set.insert(path), want.insert(path).second) << path;
      } else {
        ASSERT_EQ(set.erase(path), want.erase(path) == 1) << path;
      }
    }
    EXPECT_EQ(contents(set), want);
    for (const std::string& path : want) {
      EXPECT_TRUE(set.contains(path)) << path;
    }
    // Nothing appended: nothing changes.
    set.finish_appending();
    EXPECT_TRUE(set.finish_appending_within(10));
    EXPECT_EQ(set.size(), want.size());
  }
}

TEST(PathSet, KeepsInsertionOrderCopiesAndComparesWithoutOrder) {
  PathSet set{"$", "$.b", "$.a", "$.b"};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.erase("$.b"));
  EXPECT_FALSE(set.erase("$.b"));
  EXPECT_FALSE(set.contains("$.b"));
  EXPECT_TRUE(set.insert("$.c"));
  std::vector<std::string> listed(set.begin(), set.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"$", "$.a", "$.c"}));

  PathSet copy = set;
  copy.insert("$.d");
  EXPECT_FALSE(set.contains("$.d"));
  EXPECT_EQ(set, (PathSet{"$.c", "$.a", "$"}));
  EXPECT_NE(set, copy);
  EXPECT_NE(set, (PathSet{"$.c", "$.a", "$.x"}));

  set.clear();
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.contains("$"));
  EXPECT_EQ(set.begin(), set.end());
  EXPECT_TRUE(set.insert("$"));
  EXPECT_TRUE(set.contains("$"));
  // Erasing the last path empties the set for good, and it fills again.
  EXPECT_TRUE(set.erase("$"));
  EXPECT_TRUE(set.empty());
  EXPECT_TRUE(set.insert("$.z"));
  EXPECT_EQ(contents(set), (std::set<std::string>{"$.z"}));
}

} // namespace
