#include "qn_platform/files.hpp"

#include "file_util.hpp"
#include "qn_json/unicode.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <sys/stat.h>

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

namespace {

// The file a path finally names: links are followed one by one (a dangling link names the file
// it would create). A loop of links gives ELOOP.
std::expected<std::filesystem::path, PlatformError>
resolve_links(std::filesystem::path path) {
  constexpr int MAX_LINKS = 40;
  for (int hops = 0; hops <= MAX_LINKS; ++hops) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::is_symlink(status)) {
      return path;
    }
    std::filesystem::path next = std::filesystem::read_symlink(path, ec);
    if (ec) {
      return std::unexpected(PlatformError::io(ec));
    }
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return std::unexpected(PlatformError::io(std::error_code(ELOOP, std::generic_category())));
}

} // namespace

std::expected<void, PlatformError> write_text_file(const std::filesystem::path& path,
                                                   std::string_view text) {
  auto target = resolve_links(path);
  if (!target) {
    return std::unexpected(target.error());
  }
  std::error_code ec;
  if (const std::filesystem::path parent = target->parent_path(); !parent.empty()) {
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      return std::unexpected(PlatformError::io(ec));
    }
  }
  // Renaming over a folder, FIFO or device would replace it; writing into one could block.
  struct stat existing {};
  if (::stat(target->c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    return std::unexpected(S_ISDIR(existing.st_mode)
                               ? PlatformError::io(std::make_error_code(std::errc::is_a_directory))
                               : PlatformError::io("not a regular file"));
  }
  return file_util::replace_file(*target, text, file_util::NoTempFile::WriteInPlace);
}

} // namespace qn_platform
