#include "qn_platform/files.hpp"

#include "file_util.hpp"
#include "qn_json/unicode.hpp"

#include <fmt/format.h>

namespace qn_platform {

std::string utf8_error_text(std::string_view bytes) {
  std::size_t at = qn_json::find_invalid_utf8(bytes);
  if (at == std::string_view::npos) {
    return {};
  }
  // A sequence cut short by the end of the text is incomplete; anything else is invalid, and the
  // bad part is the longest prefix of a well-formed sequence (at least one byte).
  auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t expected = qn_json::utf8_sequence_length(lead);
  std::size_t good = 1;
  while (good < expected && at + good < bytes.size() &&
         qn_json::is_continuation_byte(static_cast<unsigned char>(bytes[at + good]))) {
    ++good;
  }
  if (expected > 1 && at + good == bytes.size() && good < expected) {
    return fmt::format("incomplete utf-8 byte sequence from index {}", at);
  }
  return fmt::format("invalid utf-8 sequence of {} bytes from index {}",
                     expected > 1 && good < expected ? good : 1, at);
}

std::expected<std::string, PlatformError> read_text_file(const std::filesystem::path& path) {
  auto bytes = file_util::read_file(path, kMaxTextFileBytes);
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

} // namespace qn_platform
