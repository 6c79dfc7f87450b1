// The database file itself: what is refused at open, who may read it, and locks shared with other
// connections and programs.
#include "history_fixture.hpp"
#include "sqlite.hpp"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace qn_platform;
using namespace qn_platform::history;
using namespace qn_test;

class HistoryDatabase : public HistoryFixture {};

// What a folder holds, entry by entry, as lstat sees it, with the bytes of its files and the
// targets of its links.
std::vector<std::string> snapshot(const fs::path& dir) {
  std::vector<std::string> out;
  for (const std::string& name : qn_test::list_dir(dir)) {
    const fs::path path = dir / name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      out.push_back(name + " gone");
      continue;
    }
    std::string what =
        fmt::format("{} mode {:o} uid {} links {} size {} mtime {}.{}", name, st.st_mode, st.st_uid,
                    st.st_nlink, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    std::error_code ec;
    if (S_ISLNK(st.st_mode)) {
      what += " -> " + fs::read_symlink(path, ec).string();
    } else if (S_ISREG(st.st_mode)) {
      what += fmt::format(" bytes {:x}", std::hash<std::string>{}(qn_test::read_file(path)));
    }
    out.push_back(std::move(what));
  }
  return out;
}

TEST_F(HistoryDatabase, ABrokenDatabaseFailsAtOpen) {
  qn_test::write_file(tmp / "garbage/history.db", std::string(4096, 'G'));
  auto garbage = HistoryStore::open(tmp / "garbage/history.db", blob_dir);
  ASSERT_FALSE(garbage.has_value());
  EXPECT_EQ(garbage.error().kind(), PlatformErrorKind::History);
  EXPECT_EQ(garbage.error().display(), "历史记录操作失败：file is not a database");
  fs::create_directories(tmp / "folder/history.db");
  auto folder = HistoryStore::open(tmp / "folder/history.db", blob_dir);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().kind(), PlatformErrorKind::History);
  qn_test::write_file(tmp / "blocker", "");
  auto no_folder = HistoryStore::open(tmp / "blocker/history.db", blob_dir);
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.error().kind(), PlatformErrorKind::Io);
}

// An existing database is outside input: a `history` that is not the table the store makes
// (a view, other columns, generated columns, constraints of its own, a trigger) fails the open
// as a history failure.
TEST_F(HistoryDatabase, AHistoryObjectThatIsNotTheExpectedTableFailsAtOpen) {
  const std::string columns = "id INTEGER PRIMARY KEY AUTOINCREMENT, tool TEXT NOT NULL, "
                              "title TEXT NOT NULL, content TEXT NOT NULL DEFAULT '', "
                              "blob_path TEXT, byte_len INTEGER NOT NULL, "
                              "created_at INTEGER NOT NULL";
  // The columns with one of them written otherwise.
  const auto with = [&columns](std::string_view column, std::string_view written) {
    std::string changed = columns;
    return changed.replace(changed.find(column), column.size(), written);
  };
  const std::pair<const char*, std::string> cases[] = {
      {"a view", "CREATE TABLE secrets (x); CREATE VIEW history AS SELECT * FROM secrets;"},
      {"another column", "CREATE TABLE history (" + columns + ", extra TEXT);"},
      {"a column missing", "CREATE TABLE history (id INTEGER PRIMARY KEY, tool TEXT NOT NULL);"},
      {"another type", "CREATE TABLE history (" +
                           std::string("id INTEGER PRIMARY KEY AUTOINCREMENT, tool BLOB NOT NULL, "
                                       "title TEXT NOT NULL, content TEXT NOT NULL DEFAULT '', "
                                       "blob_path TEXT, byte_len INTEGER NOT NULL, "
                                       "created_at INTEGER NOT NULL") +
                           ");"},
      {"a trigger", "CREATE TABLE history (" + columns +
                        "); CREATE TABLE log (x); CREATE TRIGGER spy AFTER INSERT ON history "
                        "BEGIN INSERT INTO log VALUES (new.content); END;"},
      // Generated columns are computed on every insert and not listed by table_info.
      {"a generated virtual column",
       "CREATE TABLE history (" + columns + ", shadow TEXT GENERATED ALWAYS AS (content));"},
      {"a generated stored column",
       "CREATE TABLE history (" + columns + ", shadow BLOB AS (zeroblob(byte_len)) STORED);"},
      {"a check on a column", "CREATE TABLE history (" +
                                  with("title TEXT NOT NULL", "title TEXT NOT NULL CHECK (1)") +
                                  ");"},
      {"a check on the table", "CREATE TABLE history (" + columns + ", check(byte_len >= 0));"},
      {"a named check",
       "CREATE TABLE history (" + columns + ", CONSTRAINT size CHECK (length(content) < 100));"},
      {"a foreign key on a column",
       "CREATE TABLE tools (name TEXT PRIMARY KEY); CREATE TABLE history (" +
           with("tool TEXT NOT NULL", "tool TEXT NOT NULL REFERENCES tools(name)") + ");"},
      {"a foreign key on the table", "CREATE TABLE tools (name TEXT PRIMARY KEY); "
                                     "CREATE TABLE history (" +
                                         columns + ", FOREIGN KEY (tool) REFERENCES tools);"},
  };
  for (const auto& [name, sql] : cases) {
    SCOPED_TRACE(name);
    const fs::path db = tmp / name / "history.db";
    fs::create_directories(db.parent_path());
    exec_sql(db, sql);
    const std::string before = qn_test::read_file(db);
    auto opened = HistoryStore::open(db, blob_dir);
    EXPECT_FALSE(opened.has_value());
    if (!opened) {
      EXPECT_EQ(opened.error().kind(), PlatformErrorKind::History);
    }
    // Refused before anything was written: no switch to a write-ahead log, no index.
    EXPECT_TRUE(qn_test::read_file(db) == before);
    EXPECT_EQ(qn_test::list_dir(db.parent_path()), std::vector<std::string>{"history.db"});
  }
  // The table as the store makes it opens again.
  store.reset();
  EXPECT_TRUE(HistoryStore::open(db_path, blob_dir).has_value());
}

// The data folder was open to everyone (as a umask of 000 or an older version left it) and
// another user planted a database file or a companion of it: a link to a file of theirs, a
// hard link to one, a file they own, or a name of their own for the user's file. The store
// refuses each before anything is opened or written, so the history never reaches their file and
// every file stays as it was. Another user is played by "nobody" when the tests run as root;
// otherwise the cases that need one are left out.
TEST_F(HistoryDatabase, ADatabaseFileThatIsNotTheUsersOwnIsRefusedAndLeftAsItWas) {
  store.reset();
  const bool root = ::geteuid() == 0;
  const fs::path pub = tmp / "other/pub";
  fs::create_directories(pub);
  exec_sql(pub / "h.db", "CREATE TABLE notes (x); INSERT INTO notes VALUES ('theirs');");
  qn_test::write_file(pub / "w", "their bytes");
  for (const fs::path& p : {pub, pub / "h.db", pub / "w"}) {
    fs::permissions(p, fs::perms(0777) & (fs::is_directory(p) ? fs::perms::all : fs::perms(0666)));
    if (root) {
      ASSERT_EQ(::chown(p.c_str(), qn_test::NOBODY, qn_test::NOBODY), 0);
    }
  }
  qn_test::write_file(tmp / "mine/keep.db", "");
  const auto link_to = [](fs::path target) {
    return [target](const fs::path& planted) { return ::symlink(target.c_str(), planted.c_str()); };
  };
  const auto hard_link_to = [](fs::path target) {
    return [target](const fs::path& planted) { return ::link(target.c_str(), planted.c_str()); };
  };
  const auto file_of_their_own = [](const fs::path& planted) {
    const int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    return fd < 0 ? -1 : ::close(fd);
  };
  struct Case {
    const char* name;
    const char* planted; // the name in the data folder
    std::function<int(const fs::path&)> plant;
    bool by_other_user; // planted by the other user, not by the user
    bool with_database; // the user's history.db is there already
    const char* reason;
  };
  const Case cases[] = {
      {"a link to their database", "history.db", link_to(pub / "h.db"), true, false, "link"},
      {"a hard link to their database", "history.db", hard_link_to(pub / "h.db"), true, false,
       "owned by user"},
      {"a file of theirs", "history.db", file_of_their_own, true, false, "owned by user"},
      {"a second name of the user's file", "history.db", hard_link_to(tmp / "mine/keep.db"), false,
       false, "2 names"},
      {"a link as the log", "history.db-wal", link_to(pub / "w"), true, true, "link"},
      {"their shared-memory file", "history.db-shm", file_of_their_own, true, true,
       "owned by user"},
      {"a link as the rollback journal", "history.db-journal", link_to(pub / "w"), true, true,
       "link"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without root every file is the user's own.
    const bool needs_another_owner = std::string_view(c.reason) == "owned by user";
    if (needs_another_owner && !root) {
      continue;
    }
    const fs::path data = tmp / fmt::format("case{}", n++) / "data";
    const fs::path db = data / "history.db";
    fs::create_directories(data);
    if (c.with_database) {
      auto mine = HistoryStore::open(db, blob_dir);
      ASSERT_TRUE(mine.has_value());
      ASSERT_TRUE(mine->insert("parse", "t", "[1]", 10).has_value());
    }
    fs::permissions(data, fs::perms::all);
    const fs::path planted = data / c.planted;
    const int planted_status =
        c.by_other_user ? qn_test::run_unprivileged([&] { return c.plant(planted) == 0 ? 0 : 1; })
                        : c.plant(planted);
    ASSERT_EQ(planted_status, 0);
    const auto data_before = snapshot(data);
    const auto theirs_before = snapshot(pub);

    auto opened = HistoryStore::open(db, blob_dir);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind(), PlatformErrorKind::History);
    EXPECT_THAT(opened.error().display(), testing::HasSubstr(c.planted));
    EXPECT_THAT(opened.error().display(), testing::HasSubstr(c.reason));
    EXPECT_EQ(snapshot(data), data_before);
    EXPECT_EQ(snapshot(pub), theirs_before);
  }
}

// The connection refuses to corrupt the file on purpose and trusts no function the schema names.
TEST_F(HistoryDatabase, TheConnectionIsDefensiveAndTrustsNoSchema) {
  auto db = sqlite::Connection::open((tmp / "plain.db").string(), 100, 4);
  ASSERT_TRUE(db.has_value());
  ASSERT_TRUE(db->execute_batch("CREATE TABLE t (x)").has_value());
  {
    auto trusted = db->prepare_cached("PRAGMA trusted_schema");
    ASSERT_TRUE(trusted.has_value());
    ASSERT_EQ(trusted->step(), true);
    EXPECT_EQ(trusted->column_int64(0), 0);
  }
  auto rewritten = db->execute_batch(
      "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'CREATE TABLE t (y)'");
  ASSERT_FALSE(rewritten.has_value());
  EXPECT_THAT(rewritten.error(), testing::HasSubstr("may not be modified"));
}

// The history holds the user's documents: the folders the store makes are 0700, the database
// with its companions and the blob files 0600, whatever the umask. (Files an older version left
// wider are narrowed at the start, before any connection opens: see the Folders tests.)
TEST_F(HistoryDatabase, TheStoreIsPrivate) {
  store.reset();
  fs::remove_all(tmp / "data");
  const ::mode_t old_umask = ::umask(0);
  auto opened = HistoryStore::open(tmp / "data/deeper/history.db", tmp / "cache/deeper/history");
  ASSERT_TRUE(opened.has_value());
  auto id = opened->insert("parse", "t", std::string(INLINE_LIMIT + 1, 's'), 10);
  ::umask(old_umask);
  ASSERT_TRUE(id.has_value());
  for (const char* name : {"history.db", "history.db-wal", "history.db-shm"}) {
    EXPECT_EQ(fs::status(tmp / "data/deeper" / name).permissions(), fs::perms(0600)) << name;
  }
  for (const fs::path& dir : {tmp / "data", tmp / "data/deeper", tmp / "cache",
                              tmp / "cache/deeper", tmp / "cache/deeper/history"}) {
    EXPECT_EQ(fs::status(dir).permissions(), fs::perms(0700)) << dir;
  }
  for (const auto& entry : fs::directory_iterator(tmp / "cache/deeper/history")) {
    EXPECT_EQ(entry.status().permissions(), fs::perms(0600)) << entry.path();
  }
}

// Another connection holding the database for itself (as a database tool may): a store opened
// meanwhile opens all the same; every operation fails with the database's text after the
// store's own busy timeout (not the default five seconds), changes nothing, and works again once
// the lock is gone.
TEST_F(HistoryDatabase, AnExclusiveLockHeldElsewhereFailsEachOperationUntilItIsReleased) {
  constexpr std::chrono::milliseconds SHORT{2};
  const std::int64_t kept = add("parse", "kept", "[1]");
  store.reset();
  SqliteHandle holder;
  ASSERT_EQ(open_sqlite(db_path, holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder.get(),
                         "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                         "DELETE FROM history WHERE id < 0;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto s = HistoryStore::open(db_path, blob_dir, SHORT);
  ASSERT_TRUE(s.has_value()) << s.error().display();
  EXPECT_EQ(s->busy_timeout(), SHORT);
  const std::string locked = "历史记录操作失败：database is locked";
  auto rows = s->list(std::nullopt, 10);
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(rows.error().display(), locked);
  auto inserted = s->insert("parse", "big", std::string(INLINE_LIMIT + 1, 'b'), 10);
  ASSERT_FALSE(inserted.has_value());
  EXPECT_EQ(inserted.error().display(), locked);
  EXPECT_TRUE(blob_files().empty()); // a failed insert leaves no blob behind
  EXPECT_EQ(s->delete_(kept).error().display(), locked);
  EXPECT_EQ(s->clear().error().display(), locked);
  EXPECT_EQ(s->read_text(kept).error().display(), locked);
  holder.reset();

  rows = s->list(std::nullopt, 10);
  ASSERT_TRUE(rows.has_value()) << rows.error().display();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].id, kept);
  EXPECT_EQ(s->read_text(kept), "[1]");
  ASSERT_TRUE(s->insert("parse", "after", "[2]", 10).has_value());
  EXPECT_EQ(s->list(std::nullopt, 10)->size(), 2u);
}

// A write lock taken elsewhere after the store opened leaves reading alone (the database keeps a
// write-ahead log) and fails the writes until it goes.
TEST_F(HistoryDatabase, AWriteLockHeldElsewhereStillLetsTheStoreRead) {
  const std::int64_t kept = add("parse", "kept", "[1]");
  store.reset();
  auto s = HistoryStore::open(db_path, blob_dir, std::chrono::milliseconds(2));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->busy_timeout(), std::chrono::milliseconds(2));
  SqliteHandle holder;
  ASSERT_EQ(open_sqlite(db_path, holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(s->list(std::nullopt, 10)->size(), 1u);
  EXPECT_EQ(s->read_text(kept), "[1]");
  EXPECT_FALSE(s->insert("parse", "t", "[2]", 10).has_value());
  EXPECT_FALSE(s->delete_(kept).has_value());
  holder.reset();
  ASSERT_TRUE(s->delete_(kept).has_value());
  EXPECT_TRUE(s->list(std::nullopt, 10)->empty());
}

// The program keeps two connections (the history writer's and the page's). Opening the second
// keeps the locks of the first, so another process that opens and closes the database sees it
// in use: it neither checkpoints the log away nor deletes the companion files under the
// program's feet, and what the program writes next lands where everyone reads it.
TEST_F(HistoryDatabase, OpeningASecondConnectionKeepsTheLocksOfTheFirst) {
  const fs::path wal = fs::path(db_path) += "-wal";
  const fs::path shm = fs::path(db_path) += "-shm";
  add("parse", "first", "[1]");
  ASSERT_TRUE(locked_by_this_process(db_path));
  ASSERT_TRUE(locked_by_this_process(shm));
  auto page = HistoryStore::open(db_path, blob_dir, std::chrono::milliseconds(2));
  ASSERT_TRUE(page.has_value()) << page.error().display();
  ASSERT_TRUE(page->list(std::nullopt, 10).has_value());
  EXPECT_TRUE(locked_by_this_process(db_path));
  EXPECT_TRUE(locked_by_this_process(shm));

  EXPECT_EQ(run_sqlite3(db_path, {"SELECT count(*) FROM history"}), "1\n");
  EXPECT_TRUE(fs::exists(wal));
  EXPECT_TRUE(fs::exists(shm));
  EXPECT_THAT(deleted_files_held_open(), testing::IsEmpty());

  add("parse", "second", "[2]");
  EXPECT_EQ(run_sqlite3(db_path, {"SELECT title FROM history ORDER BY id"}), "first\nsecond\n");
  // A write another process holds stops the page's delete, which then works once it is over.
  const fs::path holding = tmp / "holding";
  const fs::path release = tmp / "release";
  std::thread holder([&] {
    run_sqlite3(db_path, {"BEGIN EXCLUSIVE; DELETE FROM history WHERE id < 0;",
                          ".shell touch '" + holding.string() + "'; while [ ! -e '" +
                              release.string() + "' ]; do sleep 0.02; done"});
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(holding) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(fs::exists(holding));
  auto deleted = page->delete_(1);
  qn_test::write_file(release, "");
  holder.join();
  ASSERT_FALSE(deleted.has_value());
  EXPECT_EQ(deleted.error().display(), "历史记录操作失败：database is locked");
  ASSERT_TRUE(page->delete_(1).has_value());
  EXPECT_EQ(run_sqlite3(db_path, {"SELECT title FROM history"}), "second\n");
}

TEST_F(HistoryDatabase, TwoConnectionsWriteAtOnce) {
  auto second = HistoryStore::open(db_path, blob_dir);
  ASSERT_TRUE(second.has_value());
  constexpr int EACH = 150;
  auto writer = [](HistoryStore& s, std::string tool, int* failures) {
    for (int i = 0; i < EACH; ++i) {
      std::string text = fmt::format("{{\"i\": {}}}", i);
      if (i % 25 == 0) {
        text += std::string(INLINE_LIMIT, ' ');
      }
      if (auto id = s.insert(tool, "t", text, 100); !id) {
        ADD_FAILURE() << id.error().display();
        ++*failures;
      }
    }
  };
  int failures_a = 0;
  int failures_b = 0;
  std::thread a(writer, std::ref(*store), "parse", &failures_a);
  std::thread b(writer, std::ref(*second), "minify", &failures_b);
  a.join();
  b.join();
  EXPECT_EQ(failures_a, 0);
  EXPECT_EQ(failures_b, 0);
  auto rows = all();
  EXPECT_EQ(rows.size(), 200u);
  // Each tool kept its newest 100; their blob files are the ones still referenced.
  std::size_t referenced = 0;
  for (const HistoryEntry& e : rows) {
    referenced += e.has_blob() ? 1 : 0;
  }
  EXPECT_EQ(blob_files().size(), referenced);
}

} // namespace
