#pragma once
// PlatformError: the one error of every platform service, with its fixed display texts.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace qn_platform {

enum class PlatformErrorKind : std::uint8_t {
  Io = 0,
  Json = 1,
  Clipboard = 2,
  FileTooLarge = 3,
  History = 4,
  SingleInstance = 5,
  // Memory ran out while the service did its work; the program goes on.
  OutOfMemory = 6,
  // An I/O refusal: a link another user may have planted was not followed. Shown like Io.
  RefusedLink = 7,
};

class PlatformError {
public:
  // A system I/O error; the text is the error's own description.
  static PlatformError io(std::error_code code);
  // An I/O failure described by a text (invalid data, not a regular file, ...).
  static PlatformError io(std::string text, std::error_code code = {});
  static PlatformError json(std::string text);
  static PlatformError clipboard(std::string text);
  static PlatformError file_too_large(std::uint64_t bytes);
  static PlatformError history(std::string text);
  static PlatformError single_instance(std::string text);
  static PlatformError out_of_memory();
  // RefusedLink with the reason; its io_code() is "Permission denied".
  static PlatformError refused_link(std::string text);

  PlatformErrorKind kind() const noexcept { return kind_; }
  // The wrapped error's text (empty for FileTooLarge).
  const std::string& message() const noexcept { return text_; }
  // The byte count of FileTooLarge.
  std::uint64_t bytes() const noexcept { return bytes_; }
  // The system error behind an Io error, when there is one.
  std::error_code io_code() const noexcept { return code_; }

  // The user-facing text, such as "文件读写失败：No such file or directory".
  std::string display() const;

  friend bool operator==(const PlatformError&, const PlatformError&) = default;

private:
  PlatformError(PlatformErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  PlatformErrorKind kind_;
  std::string text_;
  std::uint64_t bytes_ = 0;
  std::error_code code_;
};

// The variant's name, such as "FileTooLarge".
std::string_view platform_error_kind_name(PlatformErrorKind kind) noexcept;

} // namespace qn_platform
