#pragma once
// Reading a document file as text under the size limit, and saving one.

#include "qn_platform/error.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace qn_platform {

// 64 MiB: a file of exactly this size is read, one byte more is refused.
inline constexpr std::uint64_t MAX_TEXT_FILE_BYTES = 67'108'864;

// The file's whole content, unchanged (a byte-order mark stays, line ends stay). Io for a
// missing or unreadable file, for anything that is not a regular file and for bytes that are
// not UTF-8; FileTooLarge with the size above the limit. Never blocks on a FIFO or device.
std::expected<std::string, PlatformError> read_text_file(const std::filesystem::path& path);

// Saves a user's document: missing parent folders are created, a link is followed to the file
// it names, and the text goes to a temporary file beside that file (with its mode), is flushed
// and renamed over it. Only where no temporary file can be made in the folder is an existing
// file overwritten in place, after room for the whole text was reserved. A failure leaves the
// old file as it was and no temporary file behind. A target that exists but is not a regular
// file (a folder, FIFO or device) is refused with Io.
std::expected<void, PlatformError> write_text_file(const std::filesystem::path& path,
                                                   std::string_view text);

// "invalid utf-8 sequence of 1 bytes from index 7" or "incomplete utf-8 byte sequence from
// index 7", or empty when the text is UTF-8.
std::string utf8_error_text(std::string_view bytes);

} // namespace qn_platform
