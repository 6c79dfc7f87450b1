/*
 * Tests copy_text against two clipboard doubles: a FakeClipboard that keeps the copied text or
 * fails with a chosen ClipboardFailure, and a Clipboard subclass whose set_text throws. Each test
 * checks the text left on the clipboard or the PlatformError that copy_text returns, by its kind
 * and display text. Together they show that a ClipboardFailure becomes a Clipboard error and an
 * allocation failure becomes an OutOfMemory error.
 */
#include "qn_platform/clipboard.hpp"

#include <gtest/gtest.h>
#include <new>

namespace {

using namespace qn_platform;

TEST(Clipboard, CopyPutsTheTextOnTheClipboard) {
  FakeClipboard clipboard;
  // The text holds non-ASCII characters and quotes, and it must come back unchanged.
  ASSERT_TRUE(copy_text(clipboard, "{\"数据\": 1}").has_value());
  EXPECT_EQ(clipboard.text(), "{\"数据\": 1}");
}

TEST(Clipboard, FailuresMapOntoTheirTexts) {
  struct Case {
    ClipboardFailureKind kind;
    const char* description;
    const char* display;
  };
  // Only the Unknown case carries a description, and its display text ends with that description.
  // The other kinds get an empty description and display a fixed text for their kind.
  const Case cases[] = {
      {ClipboardFailureKind::ContentNotAvailable, "",
       "剪贴板不可用：The clipboard contents were not available in the requested format or the "
       "clipboard is empty."},
      {ClipboardFailureKind::NotSupported, "",
       "剪贴板不可用：The selected clipboard is not supported with the current system "
       "configuration."},
      {ClipboardFailureKind::Occupied, "",
       "剪贴板不可用：The native clipboard is not accessible due to being held by another party."},
      {ClipboardFailureKind::ConversionFailure, "",
       "剪贴板不可用：The image or the text that was about the be transferred to/from the "
       "clipboard could not be converted to the appropriate format."},
      {ClipboardFailureKind::Unknown, "X11 selection owner vanished",
       "剪贴板不可用：Unknown error while interacting with the clipboard: X11 selection owner "
       "vanished"},
  };
  for (const Case& c : cases) {
    FakeClipboard clipboard;
    // This first successful copy sets the text to before, so the last check can show that a failed
    // copy leaves the earlier text in place.
    ASSERT_TRUE(copy_text(clipboard, "before").has_value());
    // From here on the fake fails copies with this failure, as the next assertion requires.
    clipboard.fail_with(ClipboardFailure{c.kind, c.description});
    auto copied = copy_text(clipboard, "after");
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error().kind(), PlatformErrorKind::Clipboard);
    EXPECT_EQ(copied.error().display(), c.display);
    EXPECT_EQ(clipboard.text(), "before");
  }
}

TEST(Clipboard, RunningOutOfMemoryWhileHandingOverIsAnError) {
  // The clipboard takes a copy of the text; for a large result that copy can fail.
  struct OutOfMemoryClipboard final : Clipboard {
    // Throwing instead of returning a ClipboardFailure means copy_text must catch bad_alloc and
    // report it as an OutOfMemory error rather than let it escape.
    std::expected<void, ClipboardFailure> set_text(std::string_view) override {
      throw std::bad_alloc();
    }
  } clipboard;
  auto copied = copy_text(clipboard, "large result");
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error().kind(), PlatformErrorKind::OutOfMemory);
  EXPECT_EQ(copied.error().display(), "内存不足，任务未能完成");
}

} // namespace
