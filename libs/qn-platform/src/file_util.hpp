#pragma once
// File helpers shared by the platform modules: bounded reads that never block on special
// files, and whole-file replacement through a uniquely named temporary file.

#include "qn_json/unicode.hpp"
#include "qn_platform/error.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace qn_platform::file_util {

inline constexpr std::uint64_t NO_LIMIT = std::numeric_limits<std::uint64_t>::max();

// Reads a regular file whole. Opens without blocking (a FIFO or device is refused with Io, not
// waited on) and reads at most `limit` + 1 bytes: a larger file gives FileTooLarge. A missing
// file gives Io whose io_code() is errc::no_such_file_or_directory.
std::expected<std::string, PlatformError> read_file(const std::filesystem::path& path,
                                                    std::uint64_t limit = NO_LIMIT);

// Whether an Io error means the file does not exist.
bool is_not_found(const PlatformError& error) noexcept;

// What replace_file does when no temporary file can be made beside the target.
enum class NoTempFile : std::uint8_t {
  Fail,
  // Overwrite the existing target in place: room for the whole content is reserved first, so a
  // full disk fails before the old content changes.
  WriteInPlace,
};

// Writes the content to a new, uniquely named file beside the target (with the target's mode
// when it exists), flushes it and renames it over the target, so readers see the old file or the
// new one, never a partial one. A link named as the target is replaced, not followed. The folder
// must exist. On failure the temporary file is removed and the target is untouched.
std::expected<void, PlatformError> replace_file(const std::filesystem::path& target,
                                                std::string_view content,
                                                NoTempFile fallback = NoTempFile::Fail);

// A name part that no other process or call uses: the process id and random hex digits.
std::string unique_suffix();

// Writes everything, retrying short writes and interrupted calls.
std::expected<void, PlatformError> write_all(int fd, std::string_view content);

// Appends a JSON string literal with the standard escapes; invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// Converts a path to UTF-8 text, replacing invalid bytes with U+FFFD.
std::string lossy_utf8(const std::filesystem::path& path);
using qn_json::lossy_utf8;

} // namespace qn_platform::file_util
