#pragma once
// The history store: past inputs in the SQLite database `history.db` of the data folder, texts
// over 262,144 bytes as plain files in the `history` folder of the cache folder, pruned per tool
// on every insert. A store is one connection, used on one thread at a time; several stores may
// share one database (the window's and the history writer's, or another instance's).

#include "qn_platform/error.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn_platform::history {

// A text longer than this goes to a blob file; exactly this many bytes stay inline.
inline constexpr std::size_t INLINE_LIMIT = 262'144;
// How long a store waits for a lock held by another connection before an operation fails.
inline constexpr std::chrono::milliseconds BUSY_TIMEOUT{5000};
inline constexpr std::size_t STATEMENT_CACHE_CAPACITY = 16;

struct HistoryEntry {
  std::int64_t id = 0;
  std::string tool;
  std::string title;
  // Empty in listed rows, which leave the texts out: read one with HistoryStore::read_text.
  std::string content;
  // The text's length in bytes, also for a blob-backed record.
  std::uint64_t byte_len = 0;
  // Unix seconds.
  std::int64_t created_at = 0;
  // Where a blob-backed record's text lives; read it with HistoryStore::read_text.
  std::optional<std::string> blob_path;

  bool has_blob() const noexcept { return blob_path.has_value(); }
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// Every operation gives OutOfMemory when memory runs out, and the store stays usable.
class HistoryStore {
public:
  // The data folder's history.db with the blob folder `history` of the cache folder.
  static std::expected<HistoryStore, PlatformError>
  open_default(std::chrono::milliseconds busy_timeout = BUSY_TIMEOUT);
  // Creates the database's folder, opens it and runs the schema batch. The blob folder is
  // created by the first large insert. A database locked by another connection is no failure
  // here: the schema batch then runs again before the next operation, which fails (with the
  // database's "locked" text) for as long as the lock is held.
  // Only SQLite opens the database's files: a descriptor of them closed elsewhere in the process
  // would drop the locks of every open connection. A missing database is made 0600 (its -wal and
  // -shm files take that mode); the modes of older files are the start's narrowing's business.
  // History fails, and every file stays as it was, when the database or a -wal, -shm or -journal
  // file beside it is a link or no regular file, belongs to another user or has more than one
  // name, or when an existing `history` is not the table the schema makes (checked before the
  // schema batch writes anything), or when the blob folder exists and is a link or another
  // user's.
  static std::expected<HistoryStore, PlatformError>
  open(const std::filesystem::path& db_path, const std::filesystem::path& blob_dir,
       std::chrono::milliseconds busy_timeout = BUSY_TIMEOUT);

  HistoryStore(HistoryStore&&) noexcept;
  HistoryStore& operator=(HistoryStore&&) noexcept;
  ~HistoryStore();

  // Newest first, at most `limit` rows (0 counts as 1). A search text matches titles and inline
  // texts by LIKE ("%" and "_" act as wildcards); blob-backed records match by title only.
  // The rows come without their texts (`content` stays empty) and blob files are not read.
  std::expected<std::vector<HistoryEntry>, PlatformError>
  list(std::optional<std::string_view> search, std::size_t limit);

  // Records a text and prunes the tool's rows beyond `keep` (0 counts as 1), in one transaction:
  // on failure nothing was recorded (and no blob file stays), so the caller may try again.
  // Gives the new id.
  std::expected<std::int64_t, PlatformError> insert(std::string_view tool, std::string_view title,
                                                    std::string_view content, std::size_t keep);

  // Deletes one record and its blob file; an id that does not exist is no error.
  std::expected<void, PlatformError> delete_(std::int64_t id);

  // Deletes every record and blob file.
  std::expected<void, PlatformError> clear();

  // A record's whole text by id: the inline text, or its blob file's text. A blob file that
  // cannot be read gives the row's stored text (the empty text) after a warning; a blob file
  // shorter or longer than the record's stored size is a History error, as is a record that no
  // longer exists. A blob folder or file that is not the user's own turns the store off
  // (refusal).
  std::expected<std::string, PlatformError> read_text(std::int64_t id);

  // Why the store is off for good: an entry of its blob folder (the folder or a blob file) was a
  // link, another user's, or a file with more than one name, when a record was written or read.
  // Every operation then fails with this History error; the entry is left as it is.
  const std::optional<PlatformError>& refusal() const noexcept;

  const std::filesystem::path& blob_dir() const noexcept { return blob_dir_; }
  // The busy timeout the connection has in force.
  std::chrono::milliseconds busy_timeout() const;

private:
  struct Impl;
  HistoryStore(std::unique_ptr<Impl> impl, std::filesystem::path blob_dir);
  // Runs the schema batch when open could not, because the database was locked.
  std::expected<void, PlatformError> ready();
  std::expected<void, PlatformError> insert_row(std::string_view tool, std::string_view title,
                                                std::string_view content, std::uint64_t byte_len,
                                                const std::optional<std::string>& blob_text);
  // Deletes the tool's rows beyond `keep`; gives them with their blob paths, whose files go
  // once the transaction committed.
  using Doomed = std::vector<std::pair<std::int64_t, std::optional<std::string>>>;
  std::expected<Doomed, PlatformError> prune(std::string_view tool, std::size_t keep);

  std::unique_ptr<Impl> impl_;
  std::filesystem::path blob_dir_;
};

// The blob file name for a tool at a time: "{tool}-{pid}-{nanoseconds}.txt", every character of
// the tool outside ASCII letters and digits replaced by one "_".
std::string blob_file_name(std::string_view tool, std::uint32_t pid, std::uint64_t unix_nanos);

// Removes a blob file inside `blob_dir`; a missing path does nothing, any failure (a missing file
// included, a path outside the folder, or a folder that is a link or another user's) only logs a
// warning.
void remove_blob(const std::filesystem::path& blob_dir, const std::optional<std::string>& path);

} // namespace qn_platform::history

namespace qn_platform {
using history::HistoryEntry;
using history::HistoryStore;
} // namespace qn_platform
