/*
 * Turns clipboard failures into English text and platform errors. copy_text calls the clipboard's
 * set_text: a std::bad_alloc becomes PlatformError::out_of_memory, and a reported failure becomes
 * a clipboard error carrying the text from clipboard_failure_text. FakeClipboard keeps the text in
 * memory, or returns its preset failure without storing anything, so copy_text can be exercised
 * without a native clipboard.
 */
#include "qn_platform/clipboard.hpp"

#include <new>

namespace qn_platform {

std::string clipboard_failure_text(const ClipboardFailure& failure) {
  switch (failure.kind) {
  case ClipboardFailureKind::ContentNotAvailable:
    return "The clipboard contents were not available in the requested format or the clipboard "
           "is empty.";
  case ClipboardFailureKind::NotSupported:
    return "The selected clipboard is not supported with the current system configuration.";
  case ClipboardFailureKind::Occupied:
    return "The native clipboard is not accessible due to being held by another party.";
  case ClipboardFailureKind::ConversionFailure:
    return "The image or the text that was about the be transferred to/from the clipboard could "
           "not be converted to the appropriate format.";
  // Unknown, and any value outside the enumerators, leaves the switch and ends with the failure's
  // own description appended to the generic text.
  case ClipboardFailureKind::Unknown:
    break;
  }
  return "Unknown error while interacting with the clipboard: " + failure.description;
}

std::expected<void, PlatformError> copy_text(Clipboard& clipboard, std::string_view text) {
  std::expected<void, ClipboardFailure> done;
  try {
    done = clipboard.set_text(text);
  } catch (const std::bad_alloc&) {
    return std::unexpected(PlatformError::out_of_memory());
  }
  if (!done) {
    return std::unexpected(PlatformError::clipboard(clipboard_failure_text(done.error())));
  }
  return {};
}

std::expected<void, ClipboardFailure> FakeClipboard::set_text(std::string_view text) {
  if (failure_) {
    return std::unexpected(*failure_);
  }
  text_ = std::string(text);
  return {};
}

} // namespace qn_platform
