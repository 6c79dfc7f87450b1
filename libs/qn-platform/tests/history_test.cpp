#include "qn_json/unicode.hpp"
#include "qn_platform/child_process.hpp"
#include "qn_platform/folders.hpp"
#include "qn_platform/history.hpp"
#include "sqlite.hpp"
#include "test_support.hpp"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace qn_platform;
using namespace qn_platform::history;
using qn_test::LogCapture;
using qn_test::PlatformTest;

// Runs SQL on the database through a connection of its own (as another program would).
void exec_sql(const fs::path& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  char* error = nullptr;
  int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(handle);
}

// Runs the sqlite3 program on the database with its commands (SQL or dot commands) as
// arguments, as a user's shell would; gives what it printed.
std::string run_sqlite3(const fs::path& db, std::initializer_list<std::string> commands) {
  std::vector<std::string> args{"sqlite3", db.string()};
  args.insert(args.end(), commands);
  auto child = spawn_with_output(args);
  if (!child) {
    ADD_FAILURE() << "sqlite3 could not be started";
    return {};
  }
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(child->out, buffer, sizeof buffer)) != 0;) {
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      break;
    }
  }
  ::close(child->out);
  int status = 0;
  ::waitpid(child->pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << *commands.begin();
  return out;
}

// Whether another process finds a lock of this one on the file.
bool locked_by_this_process(const fs::path& file) {
  const pid_t self = ::getpid();
  return qn_test::run_child(
             [&] {
               const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
               struct flock probe {};
               probe.l_type = F_WRLCK;
               probe.l_whence = SEEK_SET;
               if (fd < 0 || ::fcntl(fd, F_GETLK, &probe) != 0) {
                 return 2;
               }
               return probe.l_type != F_UNLCK && probe.l_pid == self ? 0 : 1;
             },
             false) == 0;
}

// The files this process holds open that no longer have a name.
std::vector<std::string> deleted_files_held_open() {
  std::vector<std::string> out;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    if (!ec && target.ends_with(" (deleted)")) {
      out.push_back(target);
    }
  }
  return out;
}

class History : public PlatformTest {
protected:
  History() {
    auto opened = HistoryStore::open(db_path, blob_dir);
    if (!opened) {
      ADD_FAILURE() << opened.error().display();
      return;
    }
    store.emplace(std::move(*opened));
  }
  std::int64_t add(std::string_view tool, std::string_view title, std::string_view content,
                   std::size_t keep = 500) {
    auto id = store->insert(tool, title, content, keep);
    EXPECT_TRUE(id.has_value()) << id.error().display();
    return id.value_or(-1);
  }
  std::vector<HistoryEntry> all() {
    auto rows = store->list(std::nullopt, 100000);
    EXPECT_TRUE(rows.has_value());
    return rows.value_or(std::vector<HistoryEntry>{});
  }
  std::vector<std::int64_t> ids(std::optional<std::string_view> search = std::nullopt,
                                std::size_t limit = 100000) {
    auto rows = store->list(search, limit);
    EXPECT_TRUE(rows.has_value());
    std::vector<std::int64_t> out;
    for (const HistoryEntry& e : rows.value_or(std::vector<HistoryEntry>{})) {
      out.push_back(e.id);
    }
    return out;
  }
  std::vector<std::string> blob_files() {
    return fs::exists(blob_dir) ? qn_test::list_dir(blob_dir) : std::vector<std::string>{};
  }

  fs::path db_path = tmp / "data/history.db";
  fs::path blob_dir = tmp / "cache/history";
  std::optional<HistoryStore> store;
};

TEST_F(History, OpenDefaultUsesTheProgramFolders) {
  auto opened = HistoryStore::open_default();
  ASSERT_TRUE(opened.has_value()) << opened.error().display();
  EXPECT_TRUE(fs::exists(data_dir() / "history.db"));
  EXPECT_EQ(opened->blob_dir(), cache_dir() / "history");
  // The blob folder waits for the first large text.
  EXPECT_FALSE(fs::exists(cache_dir() / "history"));
}

TEST_F(History, ABrokenDatabaseFailsAtOpen) {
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
TEST_F(History, AHistoryObjectThatIsNotTheExpectedTableFailsAtOpen) {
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

// The data folder was open to everyone (as a umask of 000 or an older version left it) and
// another user planted a database file or a companion of it: a link to a file of theirs, a
// hard link to one, a file they own, or a name of their own for the user's file. The store
// refuses each before anything is opened or written, so the history never reaches their file and
// every file stays as it was. Another user is played by "nobody" when the tests run as root;
// otherwise the cases that need one are left out.
TEST_F(History, ADatabaseFileThatIsNotTheUsersOwnIsRefusedAndLeftAsItWas) {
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
TEST_F(History, TheConnectionIsDefensiveAndTrustsNoSchema) {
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
TEST_F(History, TheStoreIsPrivate) {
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

// A blob file replaced by a link is not followed: the record reads as a missing text.
TEST_F(History, ABlobFileThatIsALinkIsNotRead) {
  const std::int64_t id = add("parse", "t", std::string(INLINE_LIMIT + 1, 'b'));
  const fs::path blob = blob_dir / blob_files().at(0);
  qn_test::write_file(tmp / "secret.json", "secret");
  fs::remove(blob);
  fs::create_symlink(tmp / "secret.json", blob);
  LogCapture logs;
  EXPECT_EQ(store->read_text(id), "");
  ASSERT_EQ(logs.with_message("历史记录大文本读取失败").size(), 1u);
  EXPECT_THAT(logs.records()[0].text, testing::HasSubstr("Too many levels of symbolic links"));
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

// Another connection holding the database for itself (as a database tool may): a store opened
// meanwhile opens all the same; every operation fails with the database's text after the
// store's own busy timeout (not the default five seconds), changes nothing, and works again once
// the lock is gone.
TEST_F(History, AnExclusiveLockHeldElsewhereFailsEachOperationUntilItIsReleased) {
  constexpr std::chrono::milliseconds SHORT{2};
  const std::int64_t kept = add("parse", "kept", "[1]");
  store.reset();
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder,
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
  sqlite3_close(holder);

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
TEST_F(History, AWriteLockHeldElsewhereStillLetsTheStoreRead) {
  const std::int64_t kept = add("parse", "kept", "[1]");
  store.reset();
  auto s = HistoryStore::open(db_path, blob_dir, std::chrono::milliseconds(2));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->busy_timeout(), std::chrono::milliseconds(2));
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(s->list(std::nullopt, 10)->size(), 1u);
  EXPECT_EQ(s->read_text(kept), "[1]");
  EXPECT_FALSE(s->insert("parse", "t", "[2]", 10).has_value());
  EXPECT_FALSE(s->delete_(kept).has_value());
  sqlite3_close(holder);
  ASSERT_TRUE(s->delete_(kept).has_value());
  EXPECT_TRUE(s->list(std::nullopt, 10)->empty());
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

// The program keeps two connections (the history writer's and the page's). Opening the second
// keeps the locks of the first, so another process that opens and closes the database sees it
// in use: it neither checkpoints the log away nor deletes the companion files under the
// program's feet, and what the program writes next lands where everyone reads it.
TEST_F(History, OpeningASecondConnectionKeepsTheLocksOfTheFirst) {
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

TEST_F(History, TwoConnectionsWriteAtOnce) {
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
