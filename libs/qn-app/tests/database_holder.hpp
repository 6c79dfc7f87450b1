#pragma once
// Another program holding the history database through a connection of its own, until it lets
// go: for the whole file (nobody else reads or writes; taken before anyone else opens it), or for
// writing only (others keep reading through the write-ahead log).

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

class DatabaseHolder {
public:
  enum class Hold { Everything, Writing };

  DatabaseHolder(const std::filesystem::path& db, Hold hold) {
    EXPECT_EQ(sqlite3_open(db.c_str(), &db_), SQLITE_OK);
    const char* sql = hold == Hold::Everything
                          ? "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                            "DELETE FROM history WHERE id < 0;"
                          : "BEGIN IMMEDIATE";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
  }
  ~DatabaseHolder() { release(); }
  DatabaseHolder(const DatabaseHolder&) = delete;
  DatabaseHolder& operator=(const DatabaseHolder&) = delete;

  void release() {
    if (db_ != nullptr) {
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }

private:
  sqlite3* db_ = nullptr;
};

// Waits for another thread to reach a state; false after twenty seconds of real time.
inline bool eventually(const std::function<bool()>& reached) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!reached()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
