#include "history_fixture.hpp"
#include "qn_json/unicode.hpp"
#include "qn_platform/folders.hpp"

#include <csignal>
#include <ctime>
#include <gmock/gmock.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace qn_platform;
using namespace qn_platform::history;
using namespace qn_test;

class History : public HistoryFixture {};

TEST_F(History, OpenDefaultUsesTheProgramFolders) {
  auto opened = HistoryStore::open_default();
  ASSERT_TRUE(opened.has_value()) << opened.error().display();
  EXPECT_TRUE(fs::exists(data_dir() / "history.db"));
  EXPECT_EQ(opened->blob_dir(), cache_dir() / "history");
  // The blob folder waits for the first large text.
  EXPECT_FALSE(fs::exists(cache_dir() / "history"));
}

// The cache folder may have been open to others before the start narrowed it. A blob file that is
// not the user's own file of one name (a link, even to a file of the user's; another user's file;
// a second name of some file) is not read: the read is refused with the entry and why, the store
// is off from then on (every operation fails with that refusal), and the entry stays as it is.
TEST_F(History, ABlobFileThatIsNotTheUsersOwnIsRefusedAndTurnsTheStoreOff) {
  enum class Plant { Link, TheirFile, SecondName };
  struct Case {
    Plant plant;
    const char* why;
  };
  const Case cases[] = {
      {Plant::Link, "a link, not a file of its own"},
      {Plant::TheirFile, "owned by user 65534"},
      {Plant::SecondName, "2 names (hard links), not one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.plant == Plant::TheirFile && ::geteuid() != 0) {
      continue; // needs root to plant a file of another user
    }
    store.reset();
    fs::remove_all(tmp / "data");
    fs::remove_all(blob_dir);
    store.emplace(HistoryStore::open(db_path, blob_dir).value());
    const std::string text(INLINE_LIMIT + 1, 'b');
    const std::int64_t id = add("parse", "t", text);
    const fs::path blob = blob_dir / blob_files().at(0);
    const std::string theirs(text.size(), 't');
    qn_test::write_file(tmp / "theirs.json", theirs);
    fs::remove(blob);
    switch (c.plant) {
    case Plant::Link:
      fs::create_symlink(tmp / "theirs.json", blob);
      break;
    case Plant::TheirFile:
      qn_test::write_file(blob, theirs);
      ASSERT_EQ(::chown(blob.c_str(), NOBODY, NOBODY), 0);
      break;
    case Plant::SecondName:
      fs::create_hard_link(tmp / "theirs.json", blob);
      break;
    }
    auto read = store->read_text(id);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind(), PlatformErrorKind::History);
    EXPECT_EQ(read.error().message(), blob.string() + ": " + c.why);
    ASSERT_TRUE(store->refusal().has_value());
    EXPECT_EQ(*store->refusal(), read.error());
    auto listed = store->list(std::nullopt, 10);
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error(), read.error());
    EXPECT_FALSE(store->insert("parse", "small", "[1]", 10).has_value());
    EXPECT_EQ(qn_test::read_file(blob), theirs);
    EXPECT_EQ(qn_test::read_file(tmp / "theirs.json"), theirs);
  }
}

// A blob folder that is a link or another user's folder (made in a cache folder that was open to
// them) is refused at open, and, when it appears after the open, by the next record written or
// read: nothing is written into it or read from it, the store is off, and the folder stays as it
// is.
TEST_F(History, ABlobFolderThatIsNotTheUsersOwnIsRefusedOnOpenWriteAndRead) {
  const bool root = ::geteuid() == 0;
  const std::string large(INLINE_LIMIT + 1, 'q');
  auto plant = [&](bool theirs) {
    fs::remove_all(blob_dir);
    fs::remove_all(tmp / "elsewhere");
    fs::create_directories(tmp / "elsewhere");
    fs::create_directories(blob_dir.parent_path());
    if (theirs) {
      fs::create_directories(blob_dir);
      ASSERT_EQ(::chown(blob_dir.c_str(), NOBODY, NOBODY), 0);
      fs::permissions(blob_dir, fs::perms(0755));
    } else {
      fs::create_symlink(tmp / "elsewhere", blob_dir);
    }
  };
  for (bool theirs : {false, true}) {
    SCOPED_TRACE(theirs ? "another user's folder" : "a link");
    if (theirs && !root) {
      continue;
    }
    const std::string why = theirs ? "owned by user 65534" : "a link, not a folder of its own";
    // At open.
    store.reset();
    plant(theirs);
    auto opened = HistoryStore::open(db_path, blob_dir);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().display(), "历史记录操作失败：" + blob_dir.string() + ": " + why);

    // On write: the folder appeared after the open.
    fs::remove_all(blob_dir);
    store.emplace(HistoryStore::open(db_path, blob_dir).value());
    const std::int64_t kept = add("parse", "blob", large);
    plant(theirs);
    auto inserted = store->insert("parse", "t", large, 10);
    ASSERT_FALSE(inserted.has_value());
    EXPECT_EQ(inserted.error().message(), blob_dir.string() + ": " + why);
    EXPECT_EQ(store->refusal(), inserted.error());
    EXPECT_FALSE(store->list(std::nullopt, 10).has_value());
    EXPECT_TRUE(fs::is_empty(theirs ? blob_dir : tmp / "elsewhere"));

    // On read, by a connection that was opened before the folder was planted.
    store.reset();
    fs::remove_all(blob_dir);
    fs::create_directories(blob_dir);
    store.emplace(HistoryStore::open(db_path, blob_dir).value());
    plant(theirs);
    auto read = store->read_text(kept);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), blob_dir.string() + ": " + why);
    EXPECT_TRUE(store->refusal().has_value());
    EXPECT_EQ(fs::is_symlink(blob_dir), !theirs);
  }
}

// Paths are bytes: with a cache folder whose name is not UTF-8, a large text is read back whole
// and its blob file is removed with the record.
TEST_F(History, BlobPathsKeepTheirBytes) {
  store.reset();
  const fs::path odd_blobs = tmp / "caf\xE9" / "history";
  auto opened = HistoryStore::open(db_path, odd_blobs);
  ASSERT_TRUE(opened.has_value());
  const std::string text(INLINE_LIMIT + 10, 'z');
  auto id = opened->insert("parse", "t", text, 10);
  ASSERT_TRUE(id.has_value());
  auto rows = opened->list(std::nullopt, 10);
  ASSERT_TRUE(rows.has_value());
  ASSERT_TRUE(rows->at(0).blob_path.has_value());
  EXPECT_TRUE(qn_json::is_valid_utf8(*rows->at(0).blob_path));
  LogCapture logs;
  EXPECT_EQ(opened->read_text(*id), text);
  ASSERT_TRUE(opened->delete_(*id).has_value());
  EXPECT_TRUE(fs::is_empty(odd_blobs));
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(History, TextsOverTheLimitGoToBlobFiles) {
  std::time_t before = std::time(nullptr);
  const std::string inline_text(INLINE_LIMIT, 'a');
  const std::string blob_text = std::string(INLINE_LIMIT, 'b') + "数";
  std::int64_t small = add("parse", "inline", inline_text);
  std::int64_t large = add("json-schema/x", "blob", blob_text);
  auto rows = all();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, large);
  EXPECT_EQ(rows[0].tool, "json-schema/x");
  EXPECT_EQ(rows[0].title, "blob");
  EXPECT_EQ(rows[0].content, "");
  EXPECT_EQ(rows[0].byte_len, INLINE_LIMIT + 3);
  ASSERT_TRUE(rows[0].has_blob());
  EXPECT_GE(rows[0].created_at, before);
  EXPECT_LE(rows[0].created_at, std::time(nullptr));
  EXPECT_EQ(rows[1].id, small);
  EXPECT_EQ(rows[1].content, ""); // listed rows leave their texts out
  EXPECT_FALSE(rows[1].has_blob());
  EXPECT_EQ(rows[1].byte_len, INLINE_LIMIT);

  auto files = blob_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_THAT(files[0], testing::MatchesRegex("json_schema_x-" + std::to_string(::getpid()) +
                                              "-[0-9]+\\.txt"));
  EXPECT_EQ(fs::path(*rows[0].blob_path), blob_dir / files[0]);
  EXPECT_EQ(qn_test::read_file(blob_dir / files[0]), blob_text);
  EXPECT_EQ(store->read_text(rows[0].id), blob_text);
  EXPECT_EQ(store->read_text(rows[1].id), inline_text);
}

TEST_F(History, ReadingARecordThatIsGoneIsAnError) {
  std::int64_t id = add("parse", "t", "x");
  ASSERT_TRUE(store->delete_(id).has_value());
  for (std::int64_t missing : {id, std::int64_t{0}, std::numeric_limits<std::int64_t>::min()}) {
    auto text = store->read_text(missing);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().kind(), PlatformErrorKind::History);
  }
}

// A blob file cut short or added to is not the record's text: reading it fails and gives no
// part of it.
TEST_F(History, ABlobFileOfAnotherSizeThanTheRecordIsAFailure) {
  const std::string text(INLINE_LIMIT + 4096, 'r');
  struct Case {
    const char* name;
    std::string file;
    std::uint64_t file_bytes;
  };
  const Case cases[] = {
      {"cut short", text.substr(0, INLINE_LIMIT + 1), INLINE_LIMIT + 1},
      {"cut to nothing", "", 0},
      {"added to", text + "extra", text.size() + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t id = add("parse", "t", text);
    auto rows = store->list(std::nullopt, 1);
    ASSERT_TRUE(rows.has_value());
    qn_test::write_file(*(*rows)[0].blob_path, c.file);
    LogCapture logs;
    auto read = store->read_text(id);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().display(),
              fmt::format("历史记录操作失败：大文本文件长度不符：{} 字节，记录为 {} 字节",
                          c.file_bytes, text.size()));
    // The record itself is as it was.
    EXPECT_EQ((*store->list(std::nullopt, 1))[0].byte_len, text.size());
    qn_test::write_file(*(*rows)[0].blob_path, text);
    EXPECT_EQ(store->read_text(id), text);
  }
}

TEST_F(History, ListingLeavesTheTextsOutButStillSearchesThem) {
  add("parse", "first", "needle in an inline text");
  add("parse", "second", std::string(INLINE_LIMIT + 1, 'n')); // blob: matched by title only
  auto rows = store->list(std::string_view("needle"), 10);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].title, "first");
  EXPECT_EQ((*rows)[0].content, "");
  EXPECT_EQ(store->read_text((*rows)[0].id), "needle in an inline text");
}

TEST_F(History, BlobNamesReplaceEveryOtherCharacterOnce) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"parse", "parse-42-7.txt"},
      {"json5", "json5-42-7.txt"},
      {"json-schema", "json_schema-42-7.txt"},
      {"数据x", "__x-42-7.txt"},
      {"../a/b", "___a_b-42-7.txt"},
      {"", "-42-7.txt"},
      {"😀", "_-42-7.txt"},
  };
  for (const auto& [tool, name] : cases) {
    EXPECT_EQ(blob_file_name(tool, 42, 7), name) << tool;
  }
}

TEST_F(History, InsertPrunesTheSameToolOnly) {
  const std::string big(INLINE_LIMIT + 1, 'x');
  std::int64_t p1 = add("parse", "1", big);
  std::int64_t p2 = add("parse", "2", big);
  std::int64_t other = add("minify", "m", big);
  std::int64_t p3 = add("parse", "3", "small");
  std::int64_t p4 = add("parse", "4", big);
  ASSERT_EQ(blob_files().size(), 4u);
  LogCapture logs;
  std::int64_t p5 = add("parse", "5", "new", 3);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{p5, p4, p3, other}));
  // The pruned rows' files are gone: p4's and minify's stay.
  EXPECT_EQ(blob_files().size(), 2u);
  EXPECT_TRUE(logs.records().empty());
  // A keep count of 0 keeps the new row alone.
  std::int64_t p6 = add("parse", "6", "x", 0);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{p6, other}));
  EXPECT_EQ(blob_files().size(), 1u);
  (void)p1;
  (void)p2;
}

TEST_F(History, SearchAndLimits) {
  const std::string big = std::string(INLINE_LIMIT + 1, ' ') + "needle";
  std::int64_t a = add("parse", "Alpha title", R"({"name": "Widget"})");
  std::int64_t b = add("minify", "beta", R"({"rate": "100%"})");
  std::int64_t c = add("json5", "big one", big);
  std::int64_t d = add("convert", "under_score", "[1,2]");
  struct Case {
    std::optional<std::string_view> search;
    std::size_t limit;
    std::vector<std::int64_t> expected;
  };
  const Case cases[] = {
      {std::nullopt, 100, {d, c, b, a}},
      {"", 100, {d, c, b, a}},
      {"%", 100, {d, c, b, a}},
      {"widget", 100, {a}}, // LIKE ignores ASCII case
      {"ALPHA", 100, {a}},
      {"100%", 100, {b}},
      {"needle", 100, {}}, // only inside the blob text
      {"big", 100, {c}},   // a blob row matches by title
      {"r_te", 100, {b}},  // "_" is a wildcard
      {"'; DROP TABLE history;--", 100, {}},
      {"\" OR 1=1 --", 100, {}},
      {std::nullopt, 2, {d, c}},
      {std::nullopt, 0, {d}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(std::string(cs.search.value_or("<none>")));
    EXPECT_EQ(ids(cs.search, cs.limit), cs.expected);
  }
  EXPECT_EQ(all().size(), 4u);
}

TEST_F(History, DeleteAndClear) {
  const std::string big(INLINE_LIMIT + 1, 'x');
  std::int64_t a = add("parse", "a", big);
  std::int64_t b = add("parse", "b", "small");
  std::int64_t c = add("minify", "c", big);
  LogCapture logs;
  ASSERT_TRUE(store->delete_(a).has_value());
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{c, b}));
  EXPECT_EQ(blob_files().size(), 1u);
  ASSERT_TRUE(store->delete_(9999).has_value());
  ASSERT_TRUE(store->delete_(b).has_value());
  EXPECT_EQ(ids(), std::vector<std::int64_t>{c});
  ASSERT_TRUE(store->clear().has_value());
  EXPECT_TRUE(all().empty());
  EXPECT_TRUE(blob_files().empty());
  EXPECT_TRUE(logs.records().empty());
  // Ids are never reused, also after clearing.
  EXPECT_GT(add("parse", "d", "x"), c);
}

TEST_F(History, AMissingBlobFileOnlyWarns) {
  std::int64_t id = add("parse", "t", std::string(INLINE_LIMIT + 1, 'x'));
  fs::remove_all(blob_dir);
  LogCapture logs;
  auto rows = all();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(logs.records().empty());
  EXPECT_EQ(store->read_text(rows[0].id), "");
  ASSERT_EQ(logs.records().size(), 1u);
  EXPECT_EQ(logs.records()[0].target, "qn_platform::history");
  EXPECT_EQ(logs.records()[0].level, spdlog::level::warn);
  EXPECT_THAT(logs.records()[0].text,
              testing::StartsWith("历史记录大文本读取失败 path=" + *rows[0].blob_path));
  logs.clear();
  ASSERT_TRUE(store->delete_(id).has_value());
  ASSERT_EQ(logs.records().size(), 1u);
  EXPECT_THAT(logs.records()[0].text, testing::StartsWith("历史记录大文本删除失败 path="));
  EXPECT_TRUE(all().empty());
}

TEST_F(History, RowsCannotSteerFileAccessOutsideTheBlobFolder) {
  qn_test::write_file(tmp / "precious.txt", "keep me");
  const std::string outside[] = {(tmp / "precious.txt").string(),
                                 (blob_dir / ".." / ".." / "precious.txt").string(),
                                 "precious.txt"};
  for (const std::string& path : outside) {
    SCOPED_TRACE(path);
    std::int64_t id = add("parse", "t", "x");
    exec_sql(db_path, "UPDATE history SET blob_path = '" + path +
                          "', byte_len = -5 WHERE id = " + std::to_string(id));
    auto rows = store->list(std::nullopt, 1);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].byte_len, 0u);
    LogCapture logs;
    EXPECT_EQ(store->read_text((*rows)[0].id), "x");
    EXPECT_EQ(logs.with_message("历史记录大文本读取失败").size(), 1u);
    ASSERT_TRUE(store->delete_(id).has_value());
    EXPECT_EQ(logs.with_message("历史记录大文本删除失败").size(), 1u);
    EXPECT_EQ(qn_test::read_file(tmp / "precious.txt"), "keep me");
  }
}

TEST_F(History, AFailedInsertRemovesItsBlob) {
  exec_sql(db_path, "CREATE TRIGGER refuse BEFORE INSERT ON history "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  auto id = store->insert("parse", "t", std::string(INLINE_LIMIT + 1, 'x'), 10);
  ASSERT_FALSE(id.has_value());
  EXPECT_EQ(id.error().display(), "历史记录操作失败：refused");
  EXPECT_TRUE(blob_files().empty());
}

// An insert whose pruning fails records nothing: a writer that tries again must not write the
// record twice.
TEST_F(History, AFailedPruneKeepsEveryRowAndFileAndRecordsNothing) {
  const std::string big(INLINE_LIMIT + 1, 'x');
  std::int64_t a = add("parse", "a", big);
  std::int64_t b = add("parse", "b", big);
  // Let the first delete of the prune pass and the second fail.
  exec_sql(db_path, "CREATE TRIGGER refuse BEFORE DELETE ON history WHEN old.id = " +
                        std::to_string(b) + " BEGIN SELECT RAISE(ABORT, 'no delete'); END;");
  auto c = store->insert("parse", "c", big, 1);
  ASSERT_FALSE(c.has_value());
  EXPECT_EQ(c.error().kind(), PlatformErrorKind::History);
  // The row and the pruning were rolled back as a whole; the new blob file went with them.
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{b, a}));
  EXPECT_EQ(blob_files().size(), 2u);
}

TEST_F(History, AFullDiskGivesAnErrorAndLosesNothingEarlier) {
  std::int64_t first = add("parse", "first", "earlier record");
  std::int64_t second = add("parse", "second", std::string(INLINE_LIMIT + 1, 'e'));
  store.reset();
  int status = qn_test::run_child(
      [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        auto child = HistoryStore::open(db_path, blob_dir);
        if (!child) {
          return 10;
        }
        struct rlimit limit {
          64 * 1024, 64 * 1024
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto blob = child->insert("parse", "big", std::string(1 << 20, 'z'), 500);
        if (blob || blob.error().kind() != PlatformErrorKind::Io) {
          return 11;
        }
        auto row = child->insert("parse", "wide", std::string(INLINE_LIMIT, 'w'), 500);
        if (row || row.error().kind() != PlatformErrorKind::History) {
          return 12;
        }
        return 0;
      },
      false);
  EXPECT_EQ(status, 0);
  auto reopened = HistoryStore::open(db_path, blob_dir);
  ASSERT_TRUE(reopened.has_value());
  auto rows = reopened->list(std::nullopt, 100);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].id, second);
  EXPECT_EQ(reopened->read_text((*rows)[0].id), std::string(INLINE_LIMIT + 1, 'e'));
  EXPECT_EQ((*rows)[1].id, first);
  EXPECT_EQ(reopened->read_text((*rows)[1].id), "earlier record");
  EXPECT_EQ(qn_test::list_dir(blob_dir).size(), 1u);
}

} // namespace
