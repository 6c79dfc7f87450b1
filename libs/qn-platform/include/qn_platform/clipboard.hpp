#pragma once
// Putting plain text on the clipboard. The system clipboard belongs to the window, so the
// implementation lives with the window runner; here are the interface, the mapping of its
// failures onto the user-facing texts, and a fake for tests.

#include "qn_platform/error.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qn_platform {

enum class ClipboardFailureKind {
  // The clipboard holds nothing in the requested format.
  ContentNotAvailable,
  // The clipboard is not supported on this system.
  NotSupported,
  // Another program holds the clipboard.
  Occupied,
  // The text could not be converted.
  ConversionFailure,
  // Anything else, with the system's description.
  Unknown,
};

struct ClipboardFailure {
  ClipboardFailureKind kind = ClipboardFailureKind::Unknown;
  std::string description;
};

// The failure's user-facing text, shown after "剪贴板不可用：".
std::string clipboard_failure_text(const ClipboardFailure& failure);

class Clipboard {
public:
  virtual ~Clipboard() = default;
  // Replaces the clipboard's content with the text as plain Unicode text.
  virtual std::expected<void, ClipboardFailure> set_text(std::string_view text) = 0;
};

// Success, or Clipboard with the failure's text, or OutOfMemory when handing over the text
// ran out of memory (the clipboard copies it, and a result may be 128 MiB).
std::expected<void, PlatformError> copy_text(Clipboard& clipboard, std::string_view text);

// Keeps the last text in memory; can be told to fail.
class FakeClipboard final : public Clipboard {
public:
  std::expected<void, ClipboardFailure> set_text(std::string_view text) override;
  const std::string& text() const noexcept { return text_; }
  void fail_with(std::optional<ClipboardFailure> failure) { failure_ = std::move(failure); }

private:
  std::string text_;
  std::optional<ClipboardFailure> failure_;
};

} // namespace qn_platform
