#include "qn_platform/history.hpp"

#include "file_util.hpp"
#include "history_database.hpp"
#include "qn_json/unicode.hpp"
#include "qn_platform/files.hpp"
#include "qn_platform/folders.hpp"
#include "qn_platform/log.hpp"
#include "qn_platform/path_text.hpp"
#include "sqlite.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fmt/format.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qn_platform::history {

namespace fs = std::filesystem;

namespace {

// The rows without their texts: a loaded list stays small however large the texts are.
constexpr std::string_view LIST =
    "SELECT id, tool, title, blob_path, byte_len, created_at\n"
    "             FROM history\n"
    "             WHERE (?1 = '%%' OR title LIKE ?1 OR content LIKE ?1)\n"
    "             ORDER BY id DESC\n"
    "             LIMIT ?2";

constexpr std::string_view INSERT_SQL =
    "INSERT INTO history (tool, title, content, blob_path, byte_len, created_at)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

constexpr std::string_view PRUNE_CANDIDATES =
    "SELECT id, blob_path FROM history\n"
    "             WHERE tool = ?1 AND id NOT IN (\n"
    "                 SELECT id FROM history WHERE tool = ?1 ORDER BY id DESC LIMIT ?2\n"
    "             )";

constexpr std::string_view DELETE_ONE = "DELETE FROM history WHERE id = ?1";
constexpr std::string_view BLOB_OF_ONE = "SELECT blob_path FROM history WHERE id = ?1";
constexpr std::string_view TEXT_OF_ONE =
    "SELECT content, blob_path, byte_len FROM history WHERE id = ?1";
constexpr std::string_view ALL_BLOBS = "SELECT blob_path FROM history WHERE blob_path IS NOT NULL";
constexpr std::string_view DELETE_ALL = "DELETE FROM history";

PlatformError db_error(std::string text) {
  return PlatformError::history(std::move(text));
}

// Memory running out fails the operation like any other error: no exception leaves the library,
// and the caller goes on.
template <class Operation>
auto unless_out_of_memory(Operation&& operation) -> decltype(operation()) {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return std::unexpected(PlatformError::out_of_memory());
  }
}

// Runs a statement of one row by id and hands the row to `read`; gives whether there was one.
template <class Read>
std::expected<bool, PlatformError> row_of(sqlite::Connection& db, std::string_view sql,
                                          std::int64_t id, Read&& read) {
  auto stmt = db.prepare_cached(sql);
  if (!stmt) {
    return std::unexpected(db_error(stmt.error()));
  }
  if (auto bound = stmt->bind_int64(1, id); !bound) {
    return std::unexpected(db_error(bound.error()));
  }
  auto row = stmt->step();
  if (!row) {
    return std::unexpected(db_error(row.error()));
  }
  if (*row) {
    read(*stmt);
  }
  return *row;
}

// Deletes the row of one id; no such row is no error.
std::expected<void, PlatformError> delete_row(sqlite::Connection& db, std::int64_t id) {
  auto stmt = db.prepare_cached(DELETE_ONE);
  if (!stmt) {
    return std::unexpected(db_error(stmt.error()));
  }
  std::expected<void, std::string> done = stmt->bind_int64(1, id);
  if (done) {
    done = stmt->run();
  }
  if (!done) {
    return std::unexpected(db_error(done.error()));
  }
  return {};
}

std::int64_t to_sql_int(std::uint64_t n) {
  constexpr auto INT64_LIMIT = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(n > INT64_LIMIT ? INT64_LIMIT : n);
}

std::uint64_t unix_nanos_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

std::int64_t unix_seconds_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return s < 0 ? 0 : static_cast<std::int64_t>(s);
}

// The file a row names, when it lies directly inside the store's blob folder; rows are outside
// input and must not steer reads or removals elsewhere.
std::optional<fs::path> blob_inside(const fs::path& blob_dir, std::string_view stored) {
  fs::path p = fs::path(decode_path_text(stored)).lexically_normal();
  fs::path name = p.filename();
  if (!p.is_absolute() || name.empty() || name == "." || name == ".." ||
      p.parent_path() != blob_dir) {
    return std::nullopt;
  }
  return p;
}

using file_util::Fd;
using file_util::last_error;

// Why the store does not use an entry of its folders: the entry's path and what it is.
PlatformError refused(const fs::path& path, std::string_view why) {
  return db_error(fmt::format("{}: {}", path.string(), why));
}

// What opening the blob folder gave: the folder, or it is missing, or it failed.
struct BlobFolder {
  std::optional<Fd> dir;
  bool missing = false;
};

// The blob folder, opened (O_PATH) when it is a real folder of the user's own; made 0700 first
// with `create`. Another user's folder, or a link, would let that user read and swap the texts
// kept there: such a folder is refused (History), like a database that is not the user's.
// Missing without `create`: `missing`. Other failures: Io.
std::expected<BlobFolder, PlatformError> open_blob_folder(const fs::path& blob_dir, bool create) {
  if (create) {
    if (blob_dir.has_parent_path()) {
      if (auto made = file_util::make_private_dirs(blob_dir.parent_path()); !made) {
        return std::unexpected(made.error());
      }
    }
    if (::mkdir(blob_dir.c_str(), PRIVATE_DIR_MODE) != 0 && errno != EEXIST) {
      return std::unexpected(PlatformError::io(last_error()));
    }
  }
  // A link is opened as itself (O_PATH with O_NOFOLLOW) and examined, never followed.
  const int raw = ::open(blob_dir.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (raw < 0) {
    const int code = errno;
    if (code == ENOENT && !create) {
      return BlobFolder{std::nullopt, true};
    }
    return std::unexpected(PlatformError::io(std::error_code(code, std::generic_category())));
  }
  BlobFolder folder{std::optional<Fd>(std::in_place, raw), false};
  struct stat st {};
  if (::fstat(raw, &st) != 0) {
    return std::unexpected(PlatformError::io(last_error()));
  }
  if (S_ISLNK(st.st_mode)) {
    return std::unexpected(refused(blob_dir, "a link, not a folder of its own"));
  }
  if (!S_ISDIR(st.st_mode)) {
    return std::unexpected(PlatformError::io(std::make_error_code(std::errc::not_a_directory)));
  }
  if (st.st_uid != ::geteuid()) {
    return std::unexpected(refused(blob_dir, fmt::format("owned by user {}", st.st_uid)));
  }
  return folder;
}

// Writes a new blob file that did not exist before into the checked folder; gives its path.
std::expected<fs::path, PlatformError> write_blob(int dir, const fs::path& blob_dir,
                                                  std::string_view tool, std::string_view content) {
  auto pid = static_cast<std::uint32_t>(::getpid());
  std::uint64_t nanos = unix_nanos_now();
  for (int attempt = 0; attempt < 1000; ++attempt, ++nanos) {
    const std::string name = blob_file_name(tool, pid, nanos);
    int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      file_util::PRIVATE_FILE_MODE);
    if (fd < 0) {
      if (errno == EEXIST) {
        continue;
      }
      return std::unexpected(PlatformError::io(last_error()));
    }
    auto written = file_util::write_all(fd, content);
    int closed = ::close(fd);
    if (!written || closed != 0) {
      const std::error_code close_error = last_error();
      ::unlinkat(dir, name.c_str(), 0);
      return std::unexpected(written ? PlatformError::io(close_error) : written.error());
    }
    return blob_dir / name;
  }
  return std::unexpected(PlatformError::io(std::make_error_code(std::errc::file_exists)));
}

// A blob file's bytes, at most `limit`, read from the checked folder. The file must be the user's
// own regular file of one name: a link, another user's file or a second name of some file would
// hand that user's text over as the user's (refused, History). Missing or unreadable: Io.
std::expected<std::string, PlatformError> read_blob(int dir, const fs::path& path,
                                                    std::uint64_t limit) {
  auto file = file_util::open_own_file(dir, path.filename().c_str(), O_RDONLY, ::geteuid());
  if (!file) {
    if (!file.error().refused.empty()) {
      return std::unexpected(refused(path, file.error().refused));
    }
    return std::unexpected(
        PlatformError::io(std::error_code(file.error().code, std::generic_category())));
  }
  return file_util::read_fd(file->fd.get(), file->st, limit);
}

// A blob file that does not hold exactly the record's bytes was cut short or added to: its text
// is not the record's.
PlatformError blob_size_error(std::uint64_t file_bytes, std::uint64_t stored_bytes) {
  return db_error(
      fmt::format("大文本文件长度不符：{} 字节，记录为 {} 字节", file_bytes, stored_bytes));
}

} // namespace

std::string blob_file_name(std::string_view tool, std::uint32_t pid, std::uint64_t unix_nanos) {
  std::string safe;
  std::size_t i = 0;
  while (i < tool.size()) {
    auto c = static_cast<unsigned char>(tool[i]);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      safe += static_cast<char>(c);
      ++i;
    } else {
      safe += '_';
      qn_json::decode_utf8(tool, i);
    }
  }
  return fmt::format("{}-{}-{}.txt", safe, pid, unix_nanos);
}

void remove_blob(const fs::path& blob_dir, const std::optional<std::string>& path) {
  if (!path) {
    return;
  }
  auto inside = blob_inside(blob_dir, *path);
  std::string error;
  if (!inside) {
    error = "not a file of the history folder";
  } else if (auto folder = open_blob_folder(blob_dir, false); !folder) {
    // Nothing is removed from a folder that is not the user's own.
    error = folder.error().message();
  } else if (folder->missing) {
    error = std::make_error_code(std::errc::no_such_file_or_directory).message();
  } else if (::unlinkat(folder->dir->get(), inside->filename().c_str(), 0) != 0) {
    error = last_error().message();
  } else {
    return;
  }
  log::event(spdlog::level::warn, log::HISTORY, "历史记录大文本删除失败",
             {{"path", *path}, {"error", error}});
}

struct HistoryStore::Impl {
  sqlite::Connection db;
  // False while the schema batch has not run through: the database was locked at open.
  bool schema_ready = false;
  // Set once an entry of the store's folders was refused: the store is then off.
  std::optional<PlatformError> refusal;
};

HistoryStore::HistoryStore(std::unique_ptr<Impl> impl, fs::path blob_dir)
    : impl_(std::move(impl)), blob_dir_(std::move(blob_dir)) {}
HistoryStore::HistoryStore(HistoryStore&&) noexcept = default;
HistoryStore& HistoryStore::operator=(HistoryStore&&) noexcept = default;
HistoryStore::~HistoryStore() = default;

std::expected<HistoryStore, PlatformError>
HistoryStore::open_default(std::chrono::milliseconds busy_timeout) {
  return open(data_dir() / "history.db", cache_dir() / "history", busy_timeout);
}

std::expected<HistoryStore, PlatformError>
HistoryStore::open(const fs::path& db_path, const fs::path& blob_dir,
                   std::chrono::milliseconds busy_timeout) {
  return unless_out_of_memory([&]() -> std::expected<HistoryStore, PlatformError> {
    for (const fs::path& path : {db_path, blob_dir}) {
      if (auto trusted = check_state_location(path); !trusted) {
        return std::unexpected(trusted.error());
      }
    }
    if (db_path.has_parent_path()) {
      if (auto made = file_util::make_private_dirs(db_path.parent_path()); !made) {
        return std::unexpected(made.error());
      }
    }
    if (auto made = create_private_database(db_path); !made) {
      return std::unexpected(made.error());
    }
    if (auto own = refuse_foreign_files(db_path, ::geteuid()); !own) {
      return std::unexpected(own.error());
    }
    // An existing blob folder must be the user's own; a missing one is made by the first large
    // insert.
    if (auto blobs = open_blob_folder(blob_dir, false); !blobs) {
      return std::unexpected(blobs.error());
    }
    const auto timeout_ms = static_cast<int>(
        std::clamp<std::chrono::milliseconds::rep>(busy_timeout.count(), 0, 24 * 3600 * 1000));
    auto db = sqlite::Connection::open(db_path.string(), timeout_ms, STATEMENT_CACHE_CAPACITY);
    if (!db) {
      return std::unexpected(db_error(db.error()));
    }
    // A lock held elsewhere passes; a database that is not ours fails now.
    const std::uint64_t busy_before = db->busy_failures();
    auto schema = run_schema(*db);
    if (!schema && db->busy_failures() == busy_before) {
      return std::unexpected(schema.error());
    }
    std::error_code ec;
    fs::path absolute_blobs = fs::absolute(blob_dir, ec).lexically_normal();
    if (ec) {
      absolute_blobs = blob_dir.lexically_normal();
    }
    // "a/b/" normalises to "a/b/"; compare parents against the folder without the separator.
    if (!absolute_blobs.has_filename() && absolute_blobs.has_parent_path()) {
      absolute_blobs = absolute_blobs.parent_path();
    }
    return HistoryStore(
        std::make_unique<Impl>(Impl{std::move(*db), schema.has_value(), std::nullopt}),
        std::move(absolute_blobs));
  });
}

const std::optional<PlatformError>& HistoryStore::refusal() const noexcept {
  return impl_->refusal;
}

std::expected<void, PlatformError> HistoryStore::ready() {
  if (impl_->refusal) {
    return std::unexpected(*impl_->refusal);
  }
  if (impl_->schema_ready) {
    return {};
  }
  auto schema = run_schema(impl_->db);
  if (!schema) {
    return std::unexpected(schema.error());
  }
  impl_->schema_ready = true;
  return {};
}

std::chrono::milliseconds HistoryStore::busy_timeout() const {
  return std::chrono::milliseconds(impl_->db.busy_timeout_ms());
}

std::expected<std::vector<HistoryEntry>, PlatformError>
HistoryStore::list(std::optional<std::string_view> search, std::size_t limit) {
  return unless_out_of_memory([&]() -> std::expected<std::vector<HistoryEntry>, PlatformError> {
    if (auto schema = ready(); !schema) {
      return std::unexpected(schema.error());
    }
    std::string_view text = search.value_or(std::string_view());
    std::string pattern;
    pattern.reserve(text.size() + 2);
    pattern += '%';
    pattern += text;
    pattern += '%';
    auto stmt = impl_->db.prepare_cached(LIST);
    if (!stmt) {
      return std::unexpected(db_error(stmt.error()));
    }
    if (auto r = stmt->bind_text(1, pattern); !r) {
      return std::unexpected(db_error(r.error()));
    }
    if (auto r = stmt->bind_int64(2, to_sql_int(limit == 0 ? 1 : limit)); !r) {
      return std::unexpected(db_error(r.error()));
    }
    std::vector<HistoryEntry> out;
    for (;;) {
      auto row = stmt->step();
      if (!row) {
        return std::unexpected(db_error(row.error()));
      }
      if (!*row) {
        break;
      }
      HistoryEntry e;
      e.id = stmt->column_int64(0);
      e.tool = stmt->column_text(1);
      e.title = stmt->column_text(2);
      if (!stmt->column_is_null(3)) {
        e.blob_path = stmt->column_text(3);
      }
      std::int64_t len = stmt->column_int64(4);
      e.byte_len = len < 0 ? 0 : static_cast<std::uint64_t>(len);
      e.created_at = stmt->column_int64(5);
      out.push_back(std::move(e));
    }
    return out;
  });
}

std::expected<std::string, PlatformError> HistoryStore::read_text(std::int64_t id) {
  return unless_out_of_memory([&]() -> std::expected<std::string, PlatformError> {
    if (auto schema = ready(); !schema) {
      return std::unexpected(schema.error());
    }
    std::string content;
    std::optional<std::string> blob_path;
    std::uint64_t byte_len = 0;
    auto found = row_of(impl_->db, TEXT_OF_ONE, id, [&](const sqlite::Statement& row) {
      content = row.column_text(0);
      if (!row.column_is_null(1)) {
        blob_path = row.column_text(1);
      }
      byte_len = static_cast<std::uint64_t>(std::max<std::int64_t>(row.column_int64(2), 0));
    });
    if (!found) {
      return std::unexpected(found.error());
    }
    if (!*found) {
      // Deleted since it was listed (by a prune or another instance).
      return std::unexpected(db_error("记录不存在"));
    }
    if (!blob_path) {
      return content;
    }
    std::string error;
    if (auto inside = blob_inside(blob_dir_, *blob_path)) {
      // Read only from the user's own folder and file; a refusal turns the store off. A file
      // longer than the record is not read past its size.
      auto folder = open_blob_folder(blob_dir_, false);
      std::expected<std::string, PlatformError> bytes =
          !folder           ? std::unexpected(folder.error())
          : folder->missing ? std::unexpected(PlatformError::io(
                                  std::make_error_code(std::errc::no_such_file_or_directory)))
                            : read_blob(folder->dir->get(), *inside, byte_len);
      if (!bytes && bytes.error().kind() == PlatformErrorKind::History) {
        impl_->refusal = bytes.error();
        return std::unexpected(bytes.error());
      }
      if (!bytes && bytes.error().kind() == PlatformErrorKind::FileTooLarge) {
        return std::unexpected(blob_size_error(bytes.error().bytes(), byte_len));
      }
      if (bytes && bytes->size() != byte_len) {
        return std::unexpected(blob_size_error(bytes->size(), byte_len));
      }
      if (bytes) {
        error = utf8_error_text(*bytes);
        if (error.empty()) {
          return std::move(*bytes);
        }
      } else {
        error = bytes.error().message();
      }
    } else {
      error = "not a file of the history folder";
    }
    log::event(spdlog::level::warn, log::HISTORY, "历史记录大文本读取失败",
               {{"path", *blob_path}, {"error", error}});
    return content;
  });
}

std::expected<std::int64_t, PlatformError> HistoryStore::insert(std::string_view tool,
                                                                std::string_view title,
                                                                std::string_view content,
                                                                std::size_t keep) {
  return unless_out_of_memory([&]() -> std::expected<std::int64_t, PlatformError> {
    if (auto schema = ready(); !schema) {
      return std::unexpected(schema.error());
    }
    // The row and the pruning go in one transaction, the files only after it committed: a failure
    // leaves the table as it was, without a row whose text is gone or a blob nobody names, and the
    // record can be written again without a copy.
    std::optional<fs::path> blob;
    bool in_transaction = false;
    auto fail = [&](PlatformError error) {
      if (in_transaction) {
        (void)impl_->db.execute_batch("ROLLBACK");
      }
      if (blob) {
        ::unlink(blob->c_str());
      }
      return std::unexpected(std::move(error));
    };
    std::int64_t id = 0;
    Doomed doomed;
    try {
      std::optional<std::string> blob_text;
      if (content.size() > INLINE_LIMIT) {
        auto folder = open_blob_folder(blob_dir_, true);
        if (!folder) {
          if (folder.error().kind() == PlatformErrorKind::History) {
            impl_->refusal = folder.error();
          }
          return std::unexpected(folder.error());
        }
        auto written = write_blob(folder->dir->get(), blob_dir_, tool, content);
        if (!written) {
          return std::unexpected(written.error());
        }
        blob = std::move(*written);
        blob_text = encode_path_text(blob->native());
      }
      if (auto begun = impl_->db.execute_batch("BEGIN IMMEDIATE"); !begun) {
        return fail(db_error(begun.error()));
      }
      in_transaction = true;
      if (auto row = insert_row(tool, title, blob ? std::string_view() : content, content.size(),
                                blob_text);
          !row) {
        return fail(row.error());
      }
      id = impl_->db.last_insert_rowid();
      auto pruned = prune(tool, keep);
      if (!pruned) {
        return fail(pruned.error());
      }
      doomed = std::move(*pruned);
      if (auto committed = impl_->db.execute_batch("COMMIT"); !committed) {
        return fail(db_error(committed.error()));
      }
    } catch (const std::bad_alloc&) {
      return fail(PlatformError::out_of_memory());
    }
    for (const auto& [pruned_id, path] : doomed) {
      remove_blob(blob_dir_, path);
    }
    return id;
  });
}

std::expected<void, PlatformError>
HistoryStore::insert_row(std::string_view tool, std::string_view title, std::string_view content,
                         std::uint64_t byte_len, const std::optional<std::string>& blob_text) {
  auto stmt = impl_->db.prepare_cached(INSERT_SQL);
  if (!stmt) {
    return std::unexpected(db_error(stmt.error()));
  }
  std::expected<void, std::string> bound = stmt->bind_text(1, tool);
  if (bound) {
    bound = stmt->bind_text(2, title);
  }
  if (bound) {
    bound = stmt->bind_text(3, content);
  }
  if (bound) {
    bound = blob_text ? stmt->bind_text(4, *blob_text) : stmt->bind_null(4);
  }
  if (bound) {
    bound = stmt->bind_int64(5, to_sql_int(byte_len));
  }
  if (bound) {
    bound = stmt->bind_int64(6, unix_seconds_now());
  }
  if (bound) {
    bound = stmt->run();
  }
  if (!bound) {
    return std::unexpected(db_error(bound.error()));
  }
  return {};
}

std::expected<HistoryStore::Doomed, PlatformError> HistoryStore::prune(std::string_view tool,
                                                                       std::size_t keep) {
  Doomed doomed;
  {
    auto stmt = impl_->db.prepare_cached(PRUNE_CANDIDATES);
    if (!stmt) {
      return std::unexpected(db_error(stmt.error()));
    }
    std::expected<void, std::string> bound = stmt->bind_text(1, tool);
    if (bound) {
      bound = stmt->bind_int64(2, to_sql_int(keep == 0 ? 1 : keep));
    }
    if (!bound) {
      return std::unexpected(db_error(bound.error()));
    }
    for (;;) {
      auto row = stmt->step();
      if (!row) {
        return std::unexpected(db_error(row.error()));
      }
      if (!*row) {
        break;
      }
      std::optional<std::string> path;
      if (!stmt->column_is_null(1)) {
        path = stmt->column_text(1);
      }
      doomed.emplace_back(stmt->column_int64(0), std::move(path));
    }
  }
  for (const auto& [id, path] : doomed) {
    if (auto deleted = delete_row(impl_->db, id); !deleted) {
      return std::unexpected(deleted.error());
    }
  }
  return doomed;
}

std::expected<void, PlatformError> HistoryStore::delete_(std::int64_t id) {
  return unless_out_of_memory([&]() -> std::expected<void, PlatformError> {
    if (auto schema = ready(); !schema) {
      return std::unexpected(schema.error());
    }
    std::optional<std::string> path;
    auto found = row_of(impl_->db, BLOB_OF_ONE, id, [&](const sqlite::Statement& row) {
      if (!row.column_is_null(0)) {
        path = row.column_text(0);
      }
    });
    if (!found) {
      return std::unexpected(found.error()); // no such row is no error
    }
    if (auto deleted = delete_row(impl_->db, id); !deleted) {
      return std::unexpected(deleted.error());
    }
    remove_blob(blob_dir_, path);
    return {};
  });
}

std::expected<void, PlatformError> HistoryStore::clear() {
  return unless_out_of_memory([&]() -> std::expected<void, PlatformError> {
    if (auto schema = ready(); !schema) {
      return std::unexpected(schema.error());
    }
    std::vector<std::string> paths;
    {
      auto stmt = impl_->db.prepare_cached(ALL_BLOBS);
      if (!stmt) {
        return std::unexpected(db_error(stmt.error()));
      }
      for (;;) {
        auto row = stmt->step();
        if (!row) {
          return std::unexpected(db_error(row.error()));
        }
        if (!*row) {
          break;
        }
        paths.push_back(stmt->column_text(0));
      }
    }
    {
      auto stmt = impl_->db.prepare_cached(DELETE_ALL);
      if (!stmt) {
        return std::unexpected(db_error(stmt.error()));
      }
      if (auto done = stmt->run(); !done) {
        return std::unexpected(db_error(done.error()));
      }
    }
    for (std::string& path : paths) {
      remove_blob(blob_dir_, std::optional<std::string>(std::move(path)));
    }
    return {};
  });
}

} // namespace qn_platform::history
