#pragma once
// The history store's test fixture: a store in the test's folder, and ways to reach its database
// as another program would.

#include "qn_platform/child_process.hpp"
#include "qn_platform/history.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qn_test {

using qn_platform::history::HistoryEntry;
using qn_platform::history::HistoryStore;

// A connection of the test's own, closed when it goes (a failed open gives one to close too), so
// that a failed assertion neither leaks it nor leaves its locks held.
struct CloseSqlite {
  void operator()(sqlite3* handle) const { sqlite3_close(handle); }
};
using SqliteHandle = std::unique_ptr<sqlite3, CloseSqlite>;

// Opens that connection into `handle`; gives sqlite3_open's result.
inline int open_sqlite(const fs::path& db, SqliteHandle& handle) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open(db.c_str(), &raw);
  handle.reset(raw);
  return rc;
}

// Runs SQL on the database through a connection of its own (as another program would).
inline void exec_sql(const fs::path& db, const std::string& sql) {
  SqliteHandle handle;
  ASSERT_EQ(open_sqlite(db, handle), SQLITE_OK);
  char* error = nullptr;
  int rc = sqlite3_exec(handle.get(), sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
}

// Runs the sqlite3 program on the database with its commands (SQL or dot commands) as
// arguments, as a user's shell would; gives what it printed.
inline std::string run_sqlite3(const fs::path& db, std::initializer_list<std::string> commands) {
  std::vector<std::string> args{"sqlite3", db.string()};
  args.insert(args.end(), commands);
  auto child = qn_platform::spawn_with_output(args);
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
inline bool locked_by_this_process(const fs::path& file) {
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
inline std::vector<std::string> deleted_files_held_open() {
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

class HistoryFixture : public PlatformTest {
protected:
  HistoryFixture() {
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

} // namespace qn_test
