#include "qn_platform/files.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace qn_platform;
using qn_test::TempDir;

// A file of the given size made of spaces (quick: written in large blocks).
void make_sized_file(const fs::path& path, std::uint64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string block(1 << 20, ' ');
  std::uint64_t left = size;
  while (left > 0) {
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    ASSERT_EQ(::write(fd, block.data(), n), static_cast<ssize_t>(n));
    left -= n;
  }
  ::close(fd);
}

TEST(ReadTextFile, TheLimitIsSixtyFourMebibytes) {
  TempDir tmp;
  make_sized_file(tmp / "exact.json", kMaxTextFileBytes);
  auto exact = read_text_file(tmp / "exact.json");
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->size(), 67'108'864u);
  make_sized_file(tmp / "over.json", kMaxTextFileBytes + 1);
  auto over = read_text_file(tmp / "over.json");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().kind(), PlatformErrorKind::FileTooLarge);
  EXPECT_EQ(over.error().display(), "文件体积 67108865 字节超过上限");
}

TEST(ReadTextFile, TheTextComesBackUnchanged) {
  TempDir tmp;
  const std::string cases[] = {
      "",
      "\xEF\xBB\xBF{\"bom\": true}",
      "{\r\n  \"crlf\": \"数据 😀\"\r\n}\r\n",
      std::string("nul\0inside", 10),
  };
  for (const std::string& text : cases) {
    qn_test::write_file(tmp / "f.json", text);
    auto read = read_text_file(tmp / "f.json");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, text);
  }
}

TEST(ReadTextFile, FailuresAreIo) {
  TempDir tmp;
  qn_test::write_file(tmp / "utf16.json", std::string("\xFF\xFE{\0}\0", 6));
  qn_test::write_file(tmp / "latin1.json", "{\"caf\xE9\": 1}");
  qn_test::write_file(tmp / "cut.json", "\"\xE6\x95");
  fs::create_directories(tmp / "folder.json");
  ::mkfifo((tmp / "fifo.json").c_str(), 0600);
  struct Case {
    fs::path path;
    std::string display;
  };
  const Case cases[] = {
      {tmp / "missing.json", "文件读写失败：No such file or directory"},
      {tmp / "utf16.json", "文件读写失败：invalid utf-8 sequence of 1 bytes from index 0"},
      {tmp / "latin1.json", "文件读写失败：invalid utf-8 sequence of 1 bytes from index 5"},
      {tmp / "cut.json", "文件读写失败：incomplete utf-8 byte sequence from index 1"},
      {tmp / "folder.json", "文件读写失败：Is a directory"},
      // Neither may hang the window.
      {tmp / "fifo.json", "文件读写失败：not a regular file"},
      {"/dev/zero", "文件读写失败：not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto read = read_text_file(c.path);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind(), PlatformErrorKind::Io);
    EXPECT_EQ(read.error().display(), c.display);
  }
}

TEST(Utf8ErrorText, NamesTheBadPartOrTheCutEnd) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"ok \xE4\xB8\xAD", ""},
      {"\xFF", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"a\x80", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xE4\xB8x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xF0\x9F\x98x", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"ab\xE4\xB8", "incomplete utf-8 byte sequence from index 2"},
      {"\xF0\x9F", "incomplete utf-8 byte sequence from index 0"},
      // A start that no continuation could complete is invalid even at the end of the text:
      // an overlong form, a surrogate, a value above U+10FFFF.
      {"\xE0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xED\xA0", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xF4\x90\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xF5", "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(utf8_error_text(c.bytes), c.text);
  }
}

TEST(ReadTextFile, AnUnreadableFileIsIo) {
  TempDir tmp;
  qn_test::write_file(tmp / "secret.json", "{}");
  ::chmod((tmp / "secret.json").c_str(), 0);
  int status = qn_test::run_unprivileged([&] {
    auto read = read_text_file(tmp / "secret.json");
    return !read && read.error().io_code() == std::errc::permission_denied ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

} // namespace
