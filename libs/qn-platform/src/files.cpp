#include "qn_platform/files.hpp"

#include "file_util.hpp"
#include "qn_json/unicode.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qn_platform {

std::string utf8_error_text(std::string_view bytes) {
  std::size_t at = qn_json::find_invalid_utf8(bytes);
  if (at == std::string_view::npos) {
    return {};
  }
  // The bad part is the longest start of a well-formed sequence (at least one byte): the second
  // byte of a few leads has a narrower range (no overlong forms, surrogates or values above
  // U+10FFFF). Only such a start cut short by the end of the text is incomplete.
  auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t expected = qn_json::utf8_sequence_length(lead);
  std::size_t good = 1;
  while (good < expected && at + good < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[at + good]);
    unsigned lo = 0x80;
    unsigned hi = 0xBF;
    if (good == 1) {
      lo = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : lo;
      hi = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : hi;
    }
    if (b < lo || b > hi) {
      break;
    }
    ++good;
  }
  if (expected > 1 && at + good == bytes.size()) {
    return fmt::format("incomplete utf-8 byte sequence from index {}", at);
  }
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}", good, at);
}

std::expected<std::string, PlatformError> read_text_file(const std::filesystem::path& path) {
  auto bytes = file_util::read_file(path, MAX_TEXT_FILE_BYTES);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  std::string problem = utf8_error_text(*bytes);
  if (!problem.empty()) {
    return std::unexpected(PlatformError::io(
        std::move(problem), std::make_error_code(std::errc::illegal_byte_sequence)));
  }
  return std::move(*bytes);
}

bool is_refused_link(const PlatformError& error) noexcept {
  return error.kind() == PlatformErrorKind::RefusedLink;
}

WriteAccess WriteAccess::current() {
  return {::geteuid(), [](const std::filesystem::path& path) {
            return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
          }};
}

std::expected<void, PlatformError> write_text_file(const std::filesystem::path& path,
                                                   std::string_view text) {
  return write_text_file(path, text, WriteAccess::current());
}

std::expected<void, PlatformError> write_text_file(const std::filesystem::path& path,
                                                   std::string_view text,
                                                   const WriteAccess& access) {
  // No folder is made on the way: a link planted in the path could point the new folders, and
  // the file, anywhere the user may write.
  return file_util::write_through(path, text, file_util::NoTempFile::WriteInPlace,
                                  file_util::FileMode::KeepOld, access);
}

} // namespace qn_platform
