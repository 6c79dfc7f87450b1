/*
 * Wraps SQLite handles so that statements are borrowed from a per-connection cache and returned
 * when they are destroyed. prepare_cached either removes a matching entry from the cache or
 * prepares a new statement. The Statement destructor resets it and hands it back through
 * give_back, which keeps the most recently used entries up to the capacity and finalizes the rest.
 * Failures from steps, batches and preparing pass through note_failure, which counts lock-related
 * errors. A Statement holds a raw pointer to its Connection, so it must be destroyed before that
 * connection.
 */
#include "sqlite.hpp"

#include <sqlite3.h>

namespace qn_platform::sqlite {

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), sql_(std::move(other.sql_)), stmt_(other.stmt_) {
  // A moved-from statement neither resets nor hands back anything in its destructor.
  other.stmt_ = nullptr;
  other.connection_ = nullptr;
}

Statement::~Statement() {
  if (stmt_ == nullptr) {
    return;
  }
  // Resetting and clearing the bindings lets the next borrower start fresh; without a connection
  // the handle is finalized instead.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  if (connection_ != nullptr) {
    connection_->give_back(std::move(sql_), stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
}

std::string Statement::error_text(int code) const {
  // Prefers the connection's message, falling back to the generic text for the code.
  sqlite3* db = sqlite3_db_handle(stmt_);
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return message != nullptr ? std::string(message) : std::string(sqlite3_errstr(code));
}

std::expected<void, std::string> Statement::bind_text(int index, std::string_view text) {
  // SQLITE_STATIC: the caller keeps the text alive while the statement runs; large history
  // texts are not copied.
  // A null pointer would bind NULL, not the empty text.
  const char* data = text.data() != nullptr ? text.data() : "";
  int rc = sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) {
    return std::unexpected(error_text(rc));
  }
  return {};
}

std::expected<void, std::string> Statement::bind_int64(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) {
    return std::unexpected(error_text(rc));
  }
  return {};
}

std::expected<void, std::string> Statement::bind_null(int index) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) {
    return std::unexpected(error_text(rc));
  }
  return {};
}

std::expected<bool, std::string> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    return true;
  }
  if (rc == SQLITE_DONE) {
    return false;
  }
  // The text is taken before the reset, which leaves the statement ready to step again.
  std::string text = error_text(rc);
  if (connection_ != nullptr) {
    connection_->note_failure(rc);
  }
  sqlite3_reset(stmt_);
  return std::unexpected(std::move(text));
}

std::expected<void, std::string> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) {
      return std::unexpected(row.error());
    }
    if (!*row) {
      return {};
    }
  }
}

bool Statement::column_is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::column_int64(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::string Statement::column_text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  int bytes = sqlite3_column_bytes(stmt_, column);
  // A NULL column and empty text both give "", and column_is_null tells them apart.
  if (text == nullptr || bytes <= 0) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

// ---------------------------------------------------------------------------------------------
// Connection

std::expected<Connection, std::string>
Connection::open(const std::string& path, int busy_timeout_ms, std::size_t cache_capacity) {
  Connection c;
  c.capacity_ = cache_capacity;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX |
              SQLITE_OPEN_NOFOLLOW;
  // On failure c is destroyed on return, and close() releases any handle sqlite3_open_v2 still
  // gave back.
  int rc = sqlite3_open_v2(path.c_str(), &c.db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = c.db_ != nullptr ? sqlite3_errmsg(c.db_) : sqlite3_errstr(rc);
    return std::unexpected(std::move(text));
  }
  // The file may have been made by someone else: no schema of it is trusted to run functions
  // with side effects, and SQL cannot corrupt it on purpose.
  if (sqlite3_db_config(c.db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK ||
      sqlite3_db_config(c.db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK) {
    return std::unexpected(std::string(sqlite3_errmsg(c.db_)));
  }
  // Extended codes are why note_failure masks the code to its low byte.
  sqlite3_extended_result_codes(c.db_, 1);
  sqlite3_busy_timeout(c.db_, busy_timeout_ms);
  return c;
}

Connection::Connection(Connection&& other) noexcept
    : db_(other.db_), capacity_(other.capacity_), busy_failures_(other.busy_failures_),
      cache_(std::move(other.cache_)) {
  // Emptying the source's cache keeps its close() from finalizing statements this connection now
  // owns.
  other.db_ = nullptr;
  other.cache_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The old handle and its cached statements are released first.
    close();
    db_ = other.db_;
    capacity_ = other.capacity_;
    busy_failures_ = other.busy_failures_;
    cache_ = std::move(other.cache_);
    other.db_ = nullptr;
    other.cache_.clear();
  }
  return *this;
}

Connection::~Connection() {
  close();
}

void Connection::close() noexcept {
  // Cached statements are finalized before the handle, so none are left open when sqlite3_close_v2
  // runs.
  for (auto& [sql, stmt] : cache_) {
    sqlite3_finalize(stmt);
  }
  cache_.clear();
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

std::expected<void, std::string> Connection::execute_batch(const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    note_failure(rc);
    // The message is allocated by SQLite, so it is copied and then freed.
    std::string text = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return std::unexpected(std::move(text));
  }
  return {};
}

std::expected<Statement, std::string> Connection::prepare_cached(std::string_view sql) {
  // This is a linear search; the entry leaves the cache while borrowed, so two statements never
  // share one handle.
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->first == sql) {
      Statement s(this, std::move(it->first), it->second);
      cache_.erase(it);
      return s;
    }
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    note_failure(rc);
    return std::unexpected(last_error());
  }
  // A newly prepared statement enters the cache only when it is given back.
  return Statement(this, std::string(sql), stmt);
}

void Connection::give_back(std::string sql, sqlite3_stmt* stmt) noexcept {
  if (capacity_ == 0) {
    sqlite3_finalize(stmt);
    return;
  }
  // The front is the most recent entry and eviction is from the back. With capacity 2 and [A, B],
  // giving back C gives [C, A, B], then B is finalized, leaving [C, A].
  cache_.emplace_front(std::move(sql), stmt);
  while (cache_.size() > capacity_) {
    sqlite3_finalize(cache_.back().second);
    cache_.pop_back();
  }
}

void Connection::note_failure(int code) noexcept {
  // The low byte is the primary code, so SQLITE_BUSY_SNAPSHOT (517) masks to SQLITE_BUSY (5).
  const int primary = code & 0xff;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    ++busy_failures_;
  }
}

int Connection::busy_timeout_ms() {
  sqlite3_stmt* stmt = nullptr;
  int ms = -1;
  if (sqlite3_prepare_v2(db_, "PRAGMA busy_timeout", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    ms = sqlite3_column_int(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return ms;
}

std::int64_t Connection::last_insert_rowid() const {
  return sqlite3_last_insert_rowid(db_);
}

std::string Connection::last_error() const {
  // Falls back to a fixed text after close, when db_ is null.
  const char* message = db_ != nullptr ? sqlite3_errmsg(db_) : nullptr;
  return message != nullptr ? std::string(message) : std::string("unknown database error");
}

} // namespace qn_platform::sqlite
