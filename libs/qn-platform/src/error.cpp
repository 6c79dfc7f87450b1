/*
 * Builds a PlatformError for each kind of failure and turns it into text. Each factory sets the
 * kind and a text, and some also set an error code or a byte count. display() gives the user a
 * message made of a fixed prefix for the kind plus that text, and platform_error_kind_name() gives
 * the kind's name as a fixed ASCII word.
 */
#include "qn_platform/error.hpp"

#include <string>
#include <utility>

namespace qn_platform {

// The code's own system message becomes the text, and the code is kept beside it.
PlatformError PlatformError::io(std::error_code code) {
  PlatformError e(PlatformErrorKind::Io, code.message());
  e.code_ = code;
  return e;
}

PlatformError PlatformError::io(std::string text, std::error_code code) {
  PlatformError e(PlatformErrorKind::Io, std::move(text));
  e.code_ = code;
  return e;
}

PlatformError PlatformError::json(std::string text) {
  return PlatformError(PlatformErrorKind::Json, std::move(text));
}

PlatformError PlatformError::clipboard(std::string text) {
  return PlatformError(PlatformErrorKind::Clipboard, std::move(text));
}

// There is no text: display() builds the message from bytes_ alone, so 5000 gives "文件体积 5000
// 字节超过上限".
PlatformError PlatformError::file_too_large(std::uint64_t bytes) {
  PlatformError e(PlatformErrorKind::FileTooLarge, {});
  e.bytes_ = bytes;
  return e;
}

PlatformError PlatformError::history(std::string text) {
  return PlatformError(PlatformErrorKind::History, std::move(text));
}

PlatformError PlatformError::single_instance(std::string text) {
  return PlatformError(PlatformErrorKind::SingleInstance, std::move(text));
}

PlatformError PlatformError::out_of_memory() {
  return PlatformError(PlatformErrorKind::OutOfMemory, {});
}

// The permission_denied code makes a refused link look like a denied access to code checks, while
// display() shows it with the same prefix as Io.
PlatformError PlatformError::refused_link(std::string text) {
  PlatformError e(PlatformErrorKind::RefusedLink, std::move(text));
  e.code_ = std::make_error_code(std::errc::permission_denied);
  return e;
}

std::string PlatformError::display() const {
  switch (kind_) {
  case PlatformErrorKind::Io:
  case PlatformErrorKind::RefusedLink:
    return "文件读写失败：" + text_;
  case PlatformErrorKind::Json:
    return "JSON 处理失败：" + text_;
  case PlatformErrorKind::Clipboard:
    return "剪贴板不可用：" + text_;
  case PlatformErrorKind::FileTooLarge:
    return "文件体积 " + std::to_string(bytes_) + " 字节超过上限";
  case PlatformErrorKind::History:
    return "历史记录操作失败：" + text_;
  case PlatformErrorKind::SingleInstance:
    return "单实例互斥量创建失败：" + text_;
  case PlatformErrorKind::OutOfMemory:
    return "内存不足，任务未能完成";
  }
  // Reached only for a kind value outside the listed enumerators; the bare text is shown then.
  return text_;
}

std::string_view platform_error_kind_name(PlatformErrorKind kind) noexcept {
  switch (kind) {
  case PlatformErrorKind::Io:
    return "Io";
  case PlatformErrorKind::Json:
    return "Json";
  case PlatformErrorKind::Clipboard:
    return "Clipboard";
  case PlatformErrorKind::FileTooLarge:
    return "FileTooLarge";
  case PlatformErrorKind::History:
    return "History";
  case PlatformErrorKind::SingleInstance:
    return "SingleInstance";
  case PlatformErrorKind::OutOfMemory:
    return "OutOfMemory";
  case PlatformErrorKind::RefusedLink:
    return "RefusedLink";
  }
  // Reached only for a kind value outside the listed enumerators.
  return "Unknown";
}

} // namespace qn_platform
