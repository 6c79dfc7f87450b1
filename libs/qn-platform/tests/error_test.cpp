/*
 * Tests that each PlatformError factory sets the expected kind and builds its display text from a
 * fixed per-kind prefix and the given detail. The tests also check that Io errors keep their
 * system error code and that a refused link is recognised by its kind. A refused link gets
 * permission_denied as its code. Its display shares the Io prefix.
 */
#include "qn_platform/error.hpp"
#include "qn_platform/files.hpp"

#include <gtest/gtest.h>

namespace {

using qn_platform::PlatformError;
using qn_platform::PlatformErrorKind;

TEST(PlatformError, DisplayTextsFollowTheirTemplates) {
  struct Case {
    PlatformError error;
    PlatformErrorKind kind;
    std::string display;
  };
  // The second FileTooLarge case uses the largest 64-bit value, so the full number must be printed
  // without truncation. RefusedLink's display carries the Io prefix, so the display alone cannot
  // tell it from an Io error.
  const Case cases[] = {
      {PlatformError::io(std::make_error_code(std::errc::no_such_file_or_directory)),
       PlatformErrorKind::Io, "文件读写失败：No such file or directory"},
      {PlatformError::io("not a regular file"), PlatformErrorKind::Io,
       "文件读写失败：not a regular file"},
      {PlatformError::json("expected value at line 1 column 1"), PlatformErrorKind::Json,
       "JSON 处理失败：expected value at line 1 column 1"},
      {PlatformError::clipboard("busy"), PlatformErrorKind::Clipboard, "剪贴板不可用：busy"},
      {PlatformError::file_too_large(67108865), PlatformErrorKind::FileTooLarge,
       "文件体积 67108865 字节超过上限"},
      {PlatformError::file_too_large(18446744073709551615ull), PlatformErrorKind::FileTooLarge,
       "文件体积 18446744073709551615 字节超过上限"},
      {PlatformError::history("database disk image is malformed"), PlatformErrorKind::History,
       "历史记录操作失败：database disk image is malformed"},
      {PlatformError::single_instance("wide string null error"), PlatformErrorKind::SingleInstance,
       "单实例互斥量创建失败：wide string null error"},
      {PlatformError::out_of_memory(), PlatformErrorKind::OutOfMemory, "内存不足，任务未能完成"},
      {PlatformError::refused_link("Permission denied: a link owned by another user"),
       PlatformErrorKind::RefusedLink,
       "文件读写失败：Permission denied: a link owned by another user"},
  };
  // Both the kind and the exact display are compared for every case, so changing a prefix or
  // separator fails here.
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.display(), c.display);
  }
}

TEST(PlatformError, IoKeepsTheSystemErrorForCallersThatBranchOnIt) {
  auto e = PlatformError::io(std::make_error_code(std::errc::permission_denied));
  EXPECT_EQ(e.io_code(), std::errc::permission_denied);
  EXPECT_EQ(qn_platform::platform_error_kind_name(e.kind()), "Io");
}

// A refused link is told by its kind: an Io error that happens to carry the same text (a file
// name, a system message) is no refusal, and the refusal says "Permission denied" to callers that
// branch on the system error.
TEST(PlatformError, ARefusedLinkIsToldByItsKindNotItsText) {
  // Building the text from REFUSED_LINK_TEXT makes the Io and History errors below carry exactly
  // the refusal's wording.
  const std::string text(qn_platform::REFUSED_LINK_TEXT);
  const PlatformError refused = PlatformError::refused_link(text);
  EXPECT_TRUE(qn_platform::is_refused_link(refused));
  EXPECT_EQ(refused.io_code(), std::errc::permission_denied);
  EXPECT_EQ(qn_platform::platform_error_kind_name(refused.kind()), "RefusedLink");
  // Same text and same errc as the refusal, but kind Io, so is_refused_link must answer false.
  EXPECT_FALSE(qn_platform::is_refused_link(
      PlatformError::io(text, std::make_error_code(std::errc::permission_denied))));
  EXPECT_FALSE(qn_platform::is_refused_link(PlatformError::history(text)));
}

} // namespace
