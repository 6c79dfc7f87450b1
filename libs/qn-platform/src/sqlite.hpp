#pragma once
// A thin RAII layer over the SQLite C API: one connection, prepared statements with numbered
// parameters, and a small cache of prepared statements for reuse. Errors are the database's
// own texts.

#include <cstdint>
#include <expected>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace qn_platform::sqlite {

class Connection;

// A prepared statement borrowed from its connection's cache; resetting it and handing it back
// happen when it goes out of scope. Text bound to it must outlive the statement's use.
class Statement {
public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1 (?1, ?2, ...).
  std::expected<void, std::string> bind_text(int index, std::string_view text);
  std::expected<void, std::string> bind_int64(int index, std::int64_t value);
  std::expected<void, std::string> bind_null(int index);

  // Runs one step: true when a row is ready, false when the statement is done.
  std::expected<bool, std::string> step();
  // Steps until done (for statements without rows).
  std::expected<void, std::string> run();

  bool column_is_null(int column) const;
  std::int64_t column_int64(int column) const;
  std::string column_text(int column) const;

private:
  Statement(Connection* connection, std::string sql, sqlite3_stmt* stmt)
      : connection_(connection), sql_(std::move(sql)), stmt_(stmt) {}
  std::string error_text(int code) const;

  Connection* connection_;
  std::string sql_;
  sqlite3_stmt* stmt_;
  friend class Connection;
};

class Connection {
public:
  // Opens read-write, creating the file when missing, with URI names and without SQLite's
  // connection mutex (the connection stays on one thread); a database file that is a link is
  // refused, not followed; defensive, with the schema not
  // trusted; extended result codes, the busy timeout and a statement cache of `cache_capacity`
  // entries.
  static std::expected<Connection, std::string> open(const std::string& path, int busy_timeout_ms,
                                                     std::size_t cache_capacity);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs a batch of statements without parameters.
  std::expected<void, std::string> execute_batch(const char* sql);
  // A statement from the cache, or a newly prepared one.
  std::expected<Statement, std::string> prepare_cached(std::string_view sql);
  std::int64_t last_insert_rowid() const;
  std::string last_error() const;
  // How many calls so far failed because another connection held a lock: compare the count
  // before and after an operation to tell a busy database from a broken one.
  std::uint64_t busy_failures() const noexcept { return busy_failures_; }
  // The busy timeout in force, as the connection reports it.
  int busy_timeout_ms();

private:
  Connection() = default;
  void close() noexcept;
  void give_back(std::string sql, sqlite3_stmt* stmt) noexcept;
  void note_failure(int code) noexcept;

  sqlite3* db_ = nullptr;
  std::size_t capacity_ = 0;
  std::uint64_t busy_failures_ = 0;
  // Most recently used first.
  std::list<std::pair<std::string, sqlite3_stmt*>> cache_;
  friend class Statement;
};

} // namespace qn_platform::sqlite
