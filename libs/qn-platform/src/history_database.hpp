#pragma once
// The history database's files and schema, before the store uses them: a missing database made
// private, files that are not the user's own refused, and the one table checked and made.

#include "qn_platform/error.hpp"
#include "sqlite.hpp"

#include <expected>
#include <filesystem>
#include <sys/types.h>

namespace qn_platform::history {

// Makes a missing database file 0600 without opening it; an existing name is left alone.
std::expected<void, PlatformError> create_private_database(const std::filesystem::path& db_path);

// Refuses the database or a companion file (-wal, -shm, -journal) that is a link, is not a
// regular file, belongs to another user than `owner` or has another name too.
std::expected<void, PlatformError> refuse_foreign_files(const std::filesystem::path& db_path,
                                                        uid_t owner);

// Checks that `history` is the store's own table, runs the schema batch and checks again.
std::expected<void, PlatformError> run_schema(sqlite::Connection& db);

} // namespace qn_platform::history
