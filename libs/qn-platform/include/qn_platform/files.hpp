#pragma once
// Reading a document file as text under the size limit, and saving one.

#include "qn_platform/error.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace qn_platform {

// 64 MiB: a file of exactly this size is read, one byte more is refused.
inline constexpr std::uint64_t MAX_TEXT_FILE_BYTES = 67'108'864;

// The file's whole content, unchanged (a byte-order mark stays, line ends stay). Io for a
// missing or unreadable file, for anything that is not a regular file and for bytes that are
// not UTF-8; FileTooLarge with the size above the limit. Never blocks on a FIFO or device.
std::expected<std::string, PlatformError> read_text_file(const std::filesystem::path& path);

// Who writes: the user id whose own links are followed anywhere, and the write-permission check
// of an existing file or of a folder a link lies in (0 or the errno). The defaults ask the system;
// tests put in their own, since root passes every check.
struct WriteAccess {
  uid_t user;
  std::function<int(const std::filesystem::path&)> write_error;
  static WriteAccess current();
};

// The text of the RefusedLink error (shown like Io, "Permission denied") that refuses a link
// another user may have planted.
inline constexpr std::string_view REFUSED_LINK_TEXT =
    "Permission denied: a link owned by another user was not followed";

// Whether the error is that refusal (its kind, whatever its text).
bool is_refused_link(const PlatformError& error) noexcept;

// Saves a user's document: the text goes to a temporary file beside the file (with its mode), is
// flushed and renamed over it. The temporary file has no name until it is complete where the file
// system allows (O_TMPFILE), so a save killed midway leaves none behind. Only where no temporary
// file can be made in the folder is an existing file overwritten in place, after room for the
// whole text was reserved. A failure leaves the old file as it was and no temporary file behind.
// No folder is made: a missing one fails with "No such file or directory". Links on the way are
// followed to the file they name (a dangling link creates that file), except one owned by neither
// the user nor root that lies in a folder another user may write (a group or other write bit,
// sticky or not), in a folder owned by another user (whatever its mode, also for root) or in a
// folder the user cannot write: another user may have planted it, and it is refused
// (RefusedLink). Io for a target that is not a regular file (a folder, FIFO or
// device), for an existing file the user may not write ("Permission denied") and for a path
// holding a NUL byte.
std::expected<void, PlatformError> write_text_file(const std::filesystem::path& path,
                                                   std::string_view text);
std::expected<void, PlatformError> write_text_file(const std::filesystem::path& path,
                                                   std::string_view text,
                                                   const WriteAccess& access);

// "invalid utf-8 sequence of 1 bytes from index 7" or "incomplete utf-8 byte sequence from
// index 7", or empty when the text is UTF-8.
std::string utf8_error_text(std::string_view bytes);

} // namespace qn_platform
