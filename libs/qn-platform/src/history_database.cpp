#include "history_database.hpp"

#include "file_util.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace qn_platform::history {

namespace fs = std::filesystem;

namespace {

constexpr const char* SCHEMA_SQL =
    "PRAGMA journal_mode = WAL;\n"
    "             CREATE TABLE IF NOT EXISTS history (\n"
    "                 id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "                 tool TEXT NOT NULL,\n"
    "                 title TEXT NOT NULL,\n"
    "                 content TEXT NOT NULL DEFAULT '',\n"
    "                 blob_path TEXT,\n"
    "                 byte_len INTEGER NOT NULL,\n"
    "                 created_at INTEGER NOT NULL\n"
    "             );\n"
    "             CREATE INDEX IF NOT EXISTS history_tool_id ON history(tool, id DESC);";

// The database's name and its companions': what follows the database's name.
constexpr std::string_view DATABASE_FILE_SUFFIXES[] = {"", "-wal", "-shm", "-journal"};

struct Column {
  std::string_view name;
  std::string_view type;
  bool not_null;
  bool key;
};

constexpr Column HISTORY_COLUMNS[] = {
    {"id", "INTEGER", false, true},         {"tool", "TEXT", true, false},
    {"title", "TEXT", true, false},         {"content", "TEXT", true, false},
    {"blob_path", "TEXT", false, false},    {"byte_len", "INTEGER", true, false},
    {"created_at", "INTEGER", true, false},
};

// Whether a table's SQL holds the word CHECK (in any case) outside a longer name. A literal or
// a name that holds the word counts too: the table the schema makes has none.
bool names_check(std::string_view sql) {
  const auto in_name = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c >= 0x80;
  };
  std::size_t i = 0;
  while (i < sql.size()) {
    if (!in_name(static_cast<unsigned char>(sql[i]))) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < sql.size() && in_name(static_cast<unsigned char>(sql[i]))) {
      ++i;
    }
    std::string word(sql.substr(start, i - start));
    for (char& c : word) {
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (word == "check") {
      return true;
    }
  }
  return false;
}

// An existing database is outside input: `history` must be the table the schema makes (not a
// view, no other columns, generated or hidden ones included, no CHECK constraints, no foreign
// keys, no triggers), or the store is not used: the expressions of generated columns and CHECK
// constraints would run on every insert. Gives whether there is a `history` at all.
std::expected<bool, PlatformError> check_history_table(sqlite::Connection& db) {
  const PlatformError wrong = PlatformError::history("history is not the expected table");
  {
    auto stmt = db.prepare_cached(
        "SELECT type, sql, (SELECT count(*) FROM sqlite_schema WHERE type = 'trigger' AND "
        "tbl_name = 'history'), (SELECT count(*) FROM pragma_foreign_key_list('history')) "
        "FROM sqlite_schema WHERE name = 'history'");
    if (!stmt) {
      return std::unexpected(PlatformError::history(stmt.error()));
    }
    auto row = stmt->step();
    if (!row) {
      return std::unexpected(PlatformError::history(row.error()));
    }
    if (!*row) {
      return false;
    }
    if (stmt->column_text(0) != "table" || names_check(stmt->column_text(1)) ||
        stmt->column_int64(2) != 0 || stmt->column_int64(3) != 0) {
      return std::unexpected(wrong);
    }
  }
  // table_xinfo also lists generated and hidden columns (hidden above 0), which table_info
  // leaves out.
  auto stmt = db.prepare_cached(
      "SELECT name, type, \"notnull\", pk, hidden FROM pragma_table_xinfo('history')");
  if (!stmt) {
    return std::unexpected(PlatformError::history(stmt.error()));
  }
  std::size_t seen = 0;
  for (;; ++seen) {
    auto row = stmt->step();
    if (!row) {
      return std::unexpected(PlatformError::history(row.error()));
    }
    if (!*row) {
      break;
    }
    if (seen >= std::size(HISTORY_COLUMNS)) {
      return std::unexpected(wrong);
    }
    const Column& want = HISTORY_COLUMNS[seen];
    if (stmt->column_text(0) != want.name || stmt->column_text(1) != want.type ||
        (stmt->column_int64(2) != 0) != want.not_null || (stmt->column_int64(3) != 0) != want.key ||
        stmt->column_int64(4) != 0) {
      return std::unexpected(wrong);
    }
  }
  if (seen != std::size(HISTORY_COLUMNS)) {
    return std::unexpected(wrong);
  }
  return true;
}

} // namespace

// Each check here goes by name and opens nothing: closing any descriptor of the database would
// drop every lock this process holds on it, those of its open connections included, and another
// process would then checkpoint and delete the log under them.

// A missing database is made 0600 before SQLite opens it, which gives its -wal and -shm files
// the database's mode. mknod makes the file without a descriptor; an existing name, a link
// included, is left alone.
std::expected<void, PlatformError> create_private_database(const fs::path& db_path) {
  if (::mknod(db_path.c_str(), S_IFREG | file_util::PRIVATE_FILE_MODE, 0) != 0 && errno != EEXIST) {
    return std::unexpected(
        PlatformError::history(std::error_code(errno, std::generic_category()).message()));
  }
  return {};
}

// The database and its companions must be regular files of the user's own with no other name:
// a link, a file another user made, or a file they keep a name of would hand them the history
// (the folder may have been open to others before the start narrowed it). A refused file is
// left as it was.
std::expected<void, PlatformError> refuse_foreign_files(const fs::path& db_path, uid_t owner) {
  for (std::string_view suffix : DATABASE_FILE_SUFFIXES) {
    fs::path file = db_path;
    file += suffix;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        continue;
      }
      return std::unexpected(PlatformError::history(fmt::format(
          "{}: {}", file.string(), std::error_code(errno, std::generic_category()).message())));
    }
    if (std::string why = file_util::foreign_file_reason(st, owner); !why.empty()) {
      return std::unexpected(PlatformError::history(fmt::format("{}: {}", file.string(), why)));
    }
  }
  return {};
}

// The check comes before the schema batch writes anything (the switch to a write-ahead log, the
// table, the index), so that a refused database stays as it was; and again after it, for a
// table another connection made meanwhile.
std::expected<void, PlatformError> run_schema(sqlite::Connection& db) {
  if (auto before = check_history_table(db); !before) {
    return std::unexpected(before.error());
  }
  if (auto schema = db.execute_batch(SCHEMA_SQL); !schema) {
    return std::unexpected(PlatformError::history(schema.error()));
  }
  auto after = check_history_table(db);
  if (!after) {
    return std::unexpected(after.error());
  }
  if (!*after) {
    return std::unexpected(PlatformError::history("history is not the expected table"));
  }
  return {};
}

} // namespace qn_platform::history
