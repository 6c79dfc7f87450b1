#include "file_util.hpp"
#include "qn_platform/files.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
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
  make_sized_file(tmp / "exact.json", MAX_TEXT_FILE_BYTES);
  auto exact = read_text_file(tmp / "exact.json");
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->size(), 67'108'864u);
  make_sized_file(tmp / "over.json", MAX_TEXT_FILE_BYTES + 1);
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

// The names in a folder that are not among the expected ones (temporary files left behind).
std::vector<std::string> strays(const fs::path& dir, std::vector<std::string> expected) {
  std::vector<std::string> out;
  for (const std::string& name : qn_test::list_dir(dir)) {
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
      out.push_back(name);
    }
  }
  return out;
}

TEST(WriteTextFile, WritesThroughLinksKeepingTheModeAndMakesNoFolder) {
  TempDir tmp;
  // A new file in a folder that exists; folders that do not exist are never made.
  ASSERT_TRUE(write_text_file(tmp / "new.json", "{\"n\":1}").has_value());
  EXPECT_EQ(qn_test::read_file(tmp / "new.json"), "{\"n\":1}");
  auto deeper = write_text_file(tmp / "a/b/new.json", "{\"n\":1}");
  ASSERT_FALSE(deeper.has_value());
  EXPECT_EQ(deeper.error().display(), "文件读写失败：No such file or directory");
  EXPECT_FALSE(fs::exists(tmp / "a"));

  // An existing file keeps its mode; the text replaces it whole (no line end added).
  qn_test::write_file(tmp / "doc.json", std::string(5000, 'x'));
  ::chmod((tmp / "doc.json").c_str(), 0640);
  ASSERT_TRUE(write_text_file(tmp / "doc.json", "[]").has_value());
  EXPECT_EQ(qn_test::read_file(tmp / "doc.json"), "[]");
  struct stat st {};
  ASSERT_EQ(::stat((tmp / "doc.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A link stays a link and its file takes the text, through a chain of relative links.
  fs::create_symlink("doc.json", tmp / "link1.json");
  fs::create_symlink("link1.json", tmp / "link2.json");
  ASSERT_TRUE(write_text_file(tmp / "link2.json", "{\"via\":\"link\"}").has_value());
  EXPECT_TRUE(fs::is_symlink(tmp / "link1.json"));
  EXPECT_TRUE(fs::is_symlink(tmp / "link2.json"));
  EXPECT_EQ(qn_test::read_file(tmp / "doc.json"), "{\"via\":\"link\"}");

  // A dangling link creates the file it names, but never the folders of that file.
  fs::create_directories(tmp / "sub");
  fs::create_symlink(tmp / "sub/target.json", tmp / "dangling.json");
  ASSERT_TRUE(write_text_file(tmp / "dangling.json", "1").has_value());
  EXPECT_TRUE(fs::is_symlink(tmp / "dangling.json"));
  EXPECT_EQ(qn_test::read_file(tmp / "sub/target.json"), "1");
  fs::create_symlink(tmp / "nowhere/deeper/target.json", tmp / "far.json");
  auto far = write_text_file(tmp / "far.json", "2");
  ASSERT_FALSE(far.has_value());
  EXPECT_EQ(far.error().io_code(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(tmp / "nowhere"));

  EXPECT_THAT(strays(tmp.path(), {"new.json", "doc.json", "link1.json", "link2.json",
                                  "dangling.json", "far.json", "sub"}),
              testing::IsEmpty());
}

// The access of a user `user` whose write check answers `denied` (0: may write) for every file.
WriteAccess access_of(uid_t user, int denied = 0) {
  return {user, [denied](const fs::path&) { return denied; }};
}

// Links on the way to a save target, anywhere in the path: one that another user may have planted
// is refused whatever the kernel's link protection says; the user's own and root's are followed,
// and so is anyone's in a folder only the user may write. The link's folder is sticky and open to
// everyone (like /tmp), open to everyone without the sticky bit, open to its group, another
// user's that the user cannot write, or the user's own. No folder is made on the way, followed or
// not.
TEST(WriteTextFile, LinksOthersMayHavePlantedAreRefusedAnywhereInThePath) {
  enum class Owner { User, Other, Root };
  enum class Folder { Shared, OpenNoSticky, GroupWritable, Locked, Own };
  auto mode_of = [](Folder f) {
    return f == Folder::Shared          ? 01777
           : f == Folder::OpenNoSticky  ? 0777
           : f == Folder::GroupWritable ? 0775
                                        : 0755;
  };
  enum class Placement { LastName, FolderStep, BehindOwnLink, MissingFolderBehind };
  // Root gives the link away; anyone else plays the user whose link it is not by passing in a
  // user id that is not their own. Only root can make a link owned by root.
  constexpr uid_t USER = 4201;
  constexpr uid_t OTHER = 4202;
  const uid_t me = ::geteuid();
  auto own_link = [&](const fs::path& link, Owner owner) -> std::optional<uid_t> {
    if (me != 0) {
      return owner == Owner::Root ? std::nullopt
                                  : std::optional<uid_t>(owner == Owner::User ? me : me + 1);
    }
    const uid_t id = owner == Owner::User ? USER : owner == Owner::Other ? OTHER : 0;
    return ::lchown(link.c_str(), id, id) == 0 ? std::optional<uid_t>(USER) : std::nullopt;
  };
  int ran = 0;
  for (Placement placement : {Placement::LastName, Placement::FolderStep, Placement::BehindOwnLink,
                              Placement::MissingFolderBehind}) {
    for (Owner owner : {Owner::User, Owner::Other, Owner::Root}) {
      for (Folder folder : {Folder::Shared, Folder::OpenNoSticky, Folder::GroupWritable,
                            Folder::Locked, Folder::Own}) {
        SCOPED_TRACE(testing::Message() << "placement " << int(placement) << ", owner "
                                        << int(owner) << ", folder " << int(folder));
        TempDir tmp;
        fs::create_directories(tmp / "home");
        fs::create_directories(tmp / "box");
        fs::create_directories(tmp / "mine");
        qn_test::write_file(tmp / "home/doc.json", "keep");
        fs::permissions(tmp / "box", fs::perms(mode_of(folder)));
        const bool file_link = placement == Placement::LastName;
        const fs::path link = tmp / (file_link ? "box/link.json" : "box/sharedir");
        fs::create_symlink(file_link ? tmp / "home/doc.json" : tmp / "home", link);
        fs::create_symlink(tmp / "box/sharedir", tmp / "mine/hop");
        const fs::path target = placement == Placement::LastName     ? link
                                : placement == Placement::FolderStep ? link / "doc.json"
                                : placement == Placement::BehindOwnLink
                                    ? tmp / "mine/hop/doc.json"
                                    : link / "new/deeper/doc.json";
        const std::optional<uid_t> user = own_link(link, owner);
        if (!user) {
          continue;
        }
        // The link's folder is the user's own, or another user's for Locked.
        if (me == 0) {
          const uid_t folder_owner = folder == Folder::Locked ? OTHER : USER;
          ASSERT_EQ(::chown((tmp / "box").c_str(), folder_owner, folder_owner), 0);
        }
        ++ran;
        const fs::path locked = fs::canonical(tmp / "box");
        const WriteAccess access{*user, [&](const fs::path& p) {
                                   return folder == Folder::Locked && p == locked ? EACCES : 0;
                                 }};
        auto written = write_text_file(target, "{\"evil\": true}", access);
        const bool refused = owner == Owner::Other && folder != Folder::Own;
        if (refused) {
          ASSERT_FALSE(written.has_value());
          EXPECT_TRUE(is_refused_link(written.error()));
          EXPECT_EQ(
              written.error().display(),
              "文件读写失败：Permission denied: a link owned by another user was not followed");
          EXPECT_EQ(written.error().io_code(), std::errc::permission_denied);
        } else if (placement == Placement::MissingFolderBehind) {
          ASSERT_FALSE(written.has_value());
          EXPECT_EQ(written.error().io_code(), std::errc::no_such_file_or_directory);
        } else {
          EXPECT_TRUE(written.has_value()) << written.error().display();
        }
        const bool lands = !refused && placement != Placement::MissingFolderBehind;
        EXPECT_EQ(qn_test::read_file(tmp / "home/doc.json"), lands ? "{\"evil\": true}" : "keep");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_THAT(qn_test::list_dir(tmp / "home"), testing::ElementsAre("doc.json"));
        EXPECT_THAT(qn_test::list_dir(tmp / "box"), testing::ElementsAre(link.filename().string()));
      }
    }
  }
  EXPECT_GE(ran, 40);
}

// The same rule with the system's own checks, for a user who is not root: links made by another
// user (4202) in a folder others may write (sticky or not, by its group or by everyone) and in
// that user's own folder are refused; one in a folder only the user may write is followed.
TEST(WriteTextFile, AnotherUsersLinksAreRefusedWithTheSystemsChecks) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to make links of other users";
  }
  constexpr uid_t OTHER = 4202;
  TempDir tmp;
  fs::create_directories(tmp / "home");
  qn_test::write_file(tmp / "home/doc.json", "keep");
  struct Case {
    const char* folder;
    unsigned mode;
    uid_t owner;
    bool followed;
  };
  const Case cases[] = {
      {"shared", 01777, 0, false},           {"theirs", 0755, OTHER, false},
      {"open", 0777, OTHER, false},          {"group", 0775, qn_test::NOBODY, false},
      {"mine", 0755, qn_test::NOBODY, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path folder = tmp / c.folder;
    fs::create_directories(folder);
    fs::create_symlink(tmp / "home", folder / "sharedir");
    ASSERT_EQ(::lchown((folder / "sharedir").c_str(), OTHER, OTHER), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.owner, c.owner), 0);
    fs::permissions(folder, fs::perms(c.mode));
  }
  ASSERT_EQ(::chown((tmp / "home").c_str(), qn_test::NOBODY, qn_test::NOBODY), 0);
  ASSERT_EQ(::chown((tmp / "home/doc.json").c_str(), qn_test::NOBODY, qn_test::NOBODY), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const int status = qn_test::run_unprivileged([&] {
      auto written = write_text_file(tmp / c.folder / "sharedir/doc.json", "[1]");
      if (c.followed) {
        return written ? 0 : 1;
      }
      return !written && is_refused_link(written.error()) ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(qn_test::read_file(tmp / "home/doc.json"), c.followed ? "[1]" : "keep");
    qn_test::write_file(tmp / "home/doc.json", "keep");
  }
}

// Root may write every folder, and a folder's owner may always make links in it whatever its
// mode: a link of another user (neither root nor the saving user) in that user's own folder is
// refused for root too, whatever the folder's mode. Root's own links, and another user's link in
// root's folder or in a folder open to nobody else, are followed.
TEST(WriteTextFile, AnotherUsersLinkInThatUsersFolderIsRefusedWhateverTheModeAlsoForRoot) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root";
  }
  constexpr uid_t OTHER = 4202;
  TempDir tmp;
  fs::create_directories(tmp / "home");
  qn_test::write_file(tmp / "home/doc.json", "keep");
  struct Case {
    const char* folder;
    unsigned mode;
    uid_t folder_owner;
    uid_t link_owner;
    bool followed;
  };
  const Case cases[] = {
      {"nobdir", 0755, qn_test::NOBODY, qn_test::NOBODY, false},
      {"closed", 0700, qn_test::NOBODY, qn_test::NOBODY, false},
      {"third", 0500, qn_test::NOBODY, OTHER, false},
      {"roots", 0755, 0, qn_test::NOBODY, true},
      {"root-link", 0755, qn_test::NOBODY, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path folder = tmp / c.folder;
    fs::create_directories(folder);
    fs::create_symlink(tmp / "home/doc.json", folder / "L.json");
    ASSERT_EQ(::lchown((folder / "L.json").c_str(), c.link_owner, c.link_owner), 0);
    ASSERT_EQ(::chown(folder.c_str(), c.folder_owner, c.folder_owner), 0);
    fs::permissions(folder, fs::perms(c.mode));
    auto written = write_text_file(folder / "L.json", "[1]");
    if (c.followed) {
      EXPECT_TRUE(written.has_value()) << written.error().display();
    } else {
      ASSERT_FALSE(written.has_value());
      EXPECT_TRUE(is_refused_link(written.error())) << written.error().display();
    }
    EXPECT_EQ(qn_test::read_file(tmp / "home/doc.json"), c.followed ? "[1]" : "keep");
    EXPECT_TRUE(fs::is_symlink(folder / "L.json"));
    qn_test::write_file(tmp / "home/doc.json", "keep");
  }
}

// A file the user may not write is refused before anything is written, as writing it in place
// would be, even though the folder would let a new file be renamed over it. The check is passed
// in: root passes the system's.
TEST(WriteTextFile, AFileTheUserMayNotWriteIsRefused) {
  TempDir tmp;
  qn_test::write_file(tmp / "readonly.json", "{\"old\": true}");
  ::chmod((tmp / "readonly.json").c_str(), 0444);
  fs::create_symlink("readonly.json", tmp / "link.json");
  struct Case {
    fs::path path;
    int denied;
    std::string display;
  };
  const Case cases[] = {
      {tmp / "readonly.json", EACCES, "文件读写失败：Permission denied"},
      {tmp / "link.json", EACCES, "文件读写失败：Permission denied"},
      {tmp / "readonly.json", EROFS, "文件读写失败：Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto written = write_text_file(c.path, "[1]", access_of(::geteuid(), c.denied));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind(), PlatformErrorKind::Io);
    EXPECT_EQ(written.error().display(), c.display);
  }
  EXPECT_EQ(qn_test::read_file(tmp / "readonly.json"), "{\"old\": true}");
  EXPECT_THAT(qn_test::list_dir(tmp.path()), testing::ElementsAre("link.json", "readonly.json"));
  // A new file is no question of the file's permission.
  EXPECT_TRUE(write_text_file(tmp / "new.json", "[2]", access_of(::geteuid(), EACCES)));
  // The system's own check, for a user who is not root.
  ::chmod(tmp.path().c_str(), 0777);
  const int status = qn_test::run_unprivileged([&] {
    auto written = write_text_file(tmp / "readonly.json", "[3]");
    return !written && written.error().io_code() == std::errc::permission_denied ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(qn_test::read_file(tmp / "readonly.json"), "{\"old\": true}");
}

TEST(WriteTextFile, ANameAtTheSystemsLimitStillGoesThroughATemporaryFile) {
  TempDir tmp;
  const fs::path target = tmp / (std::string(250, 'n') + ".json");
  ASSERT_TRUE(write_text_file(target, "[1]").has_value());
  struct stat first {};
  ASSERT_EQ(::stat(target.c_str(), &first), 0);
  ASSERT_TRUE(write_text_file(target, "[2]").has_value());
  struct stat second {};
  ASSERT_EQ(::stat(target.c_str(), &second), 0);
  EXPECT_NE(first.st_ino, second.st_ino); // renamed over, not written in place
  EXPECT_EQ(qn_test::read_file(target), "[2]");
  EXPECT_EQ(qn_test::list_dir(tmp.path()).size(), 1u);
}

TEST(WriteTextFile, TargetsThatAreNoRegularFileAreRefused) {
  TempDir tmp;
  fs::create_directories(tmp / "folder.json");
  ASSERT_EQ(::mkfifo((tmp / "pipe.json").c_str(), 0644), 0);
  fs::create_symlink("loop2.json", tmp / "loop1.json");
  fs::create_symlink("loop1.json", tmp / "loop2.json");
  qn_test::write_file(tmp / "plain", "");
  struct Case {
    fs::path path;
    std::errc code;
  };
  const Case cases[] = {
      {tmp / "folder.json", std::errc::is_a_directory},
      {tmp / "pipe.json", std::errc{}}, // "not a regular file"; never opened, so never blocks
      {tmp / "loop1.json", std::errc::too_many_symbolic_link_levels},
      {tmp / "plain/inside.json", std::errc::not_a_directory},
  };
  for (const Case& c : cases) {
    auto written = write_text_file(c.path, "{}");
    ASSERT_FALSE(written.has_value()) << c.path;
    EXPECT_EQ(written.error().kind(), PlatformErrorKind::Io);
    if (c.code != std::errc{}) {
      EXPECT_EQ(written.error().io_code(), c.code) << c.path;
    }
    EXPECT_TRUE(written.error().display().starts_with("文件读写失败：")) << c.path;
  }
  EXPECT_TRUE(fs::is_directory(tmp / "folder.json"));
  EXPECT_TRUE(fs::is_fifo(tmp / "pipe.json"));
  EXPECT_THAT(strays(tmp.path(), {"folder.json", "pipe.json", "loop1.json", "loop2.json", "plain"}),
              testing::IsEmpty());
}

// A folder the unprivileged user may not write: a writable file in it is overwritten in place,
// anything else fails and leaves the file as it was.
TEST(WriteTextFile, WithoutATemporaryFileTheTextGoesInPlace) {
  TempDir tmp;
  fs::create_directories(tmp / "locked");
  qn_test::write_file(tmp / "locked/open.json", "{\"old\": \"a longer old text\"}");
  ::chmod((tmp / "locked/open.json").c_str(), 0666);
  qn_test::write_file(tmp / "locked/readonly.json", "{\"old\": true}");
  ::chmod((tmp / "locked/readonly.json").c_str(), 0444);
  ::chmod((tmp / "locked").c_str(), 0555);
  struct stat before {};
  ASSERT_EQ(::stat((tmp / "locked/open.json").c_str(), &before), 0);

  const int status = qn_test::run_unprivileged([&] {
    if (!write_text_file(tmp / "locked/open.json", "[1]")) {
      return 1;
    }
    auto readonly = write_text_file(tmp / "locked/readonly.json", "[2]");
    if (readonly || readonly.error().io_code() != std::errc::permission_denied) {
      return 2;
    }
    auto fresh = write_text_file(tmp / "locked/new.json", "[3]");
    if (fresh || fresh.error().io_code() != std::errc::permission_denied) {
      return 3;
    }
    return 0;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(qn_test::read_file(tmp / "locked/open.json"), "[1]");
  struct stat after {};
  ASSERT_EQ(::stat((tmp / "locked/open.json").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(qn_test::read_file(tmp / "locked/readonly.json"), "{\"old\": true}");
  EXPECT_THAT(qn_test::list_dir(tmp / "locked"),
              testing::ElementsAre("open.json", "readonly.json"));
}

// A full disk, simulated by a file-size limit in a child process: the write fails midway, the
// old text stays whole and no temporary file is left, through a temporary file and in place.
TEST(WriteTextFile, AFullDiskLeavesTheOldTextWhole) {
  TempDir tmp;
  fs::create_directories(tmp / "open");
  fs::create_directories(tmp / "locked");
  const std::string old_text = "{\"kept\": true}";
  qn_test::write_file(tmp / "open/doc.json", old_text);
  qn_test::write_file(tmp / "locked/doc.json", old_text);
  ::chmod((tmp / "open").c_str(), 0777);
  ::chmod((tmp / "open/doc.json").c_str(), 0666);
  ::chmod((tmp / "locked/doc.json").c_str(), 0666);
  const std::string big(1 << 20, 'x');
  for (const fs::path& path : {tmp / "open/doc.json", tmp / "locked/doc.json"}) {
    const int status = qn_test::run_unprivileged([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {
        64 * 1024, 64 * 1024
      };
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return 10;
      }
      auto written = write_text_file(path, big);
      return !written && written.error().io_code() == std::errc::file_too_large ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << path;
    EXPECT_EQ(qn_test::read_file(path), old_text) << path;
    EXPECT_THAT(qn_test::list_dir(path.parent_path()), testing::ElementsAre("doc.json")) << path;
  }
}

void kill_at_once(int) {
  ::kill(::getpid(), SIGKILL);
}

// Runs `save` as the unprivileged user under a 1 MiB file-size limit that kills the process
// (kill -9) the moment a write passes it. -1 when it was killed; 11 when the save ended.
int run_killed_midway(const std::function<void()>& save) {
  return qn_test::run_unprivileged([&] {
    std::signal(SIGXFSZ, kill_at_once);
    struct rlimit limit {
      1 << 20, 1 << 20
    };
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      return 10;
    }
    save();
    return 11; // not killed
  });
}

// A save killed midway (kill -9 while the text is written, here at the moment the file-size limit
// stops the write): no temporary file outlives it, the old text stays whole, and the next saves
// go through (the user's, which links the finished file in through /proc, and root's) and keep the
// file's mode. Needs a file system that makes files without a name (O_TMPFILE).
TEST(WriteTextFile, ASaveKilledMidwayLeavesNoTemporaryFile) {
  TempDir tmp;
  fs::create_directories(tmp / "docs");
  ::chmod((tmp / "docs").c_str(), 0777);
  const int probe = ::open((tmp / "docs").c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe < 0) {
    GTEST_SKIP() << "the file system makes no file without a name";
  }
  ::close(probe);
  const fs::path doc = tmp / "docs/big.json";
  const std::string old_text = "{\"kept\": true}";
  qn_test::write_file(doc, old_text);
  ::chmod(doc.c_str(), 0666);
  const std::string big(4 << 20, 'x');
  const int killed = run_killed_midway([&] { (void)write_text_file(doc, big); });
  ASSERT_EQ(killed, -1);
  EXPECT_EQ(qn_test::read_file(doc), old_text);
  EXPECT_THAT(qn_test::list_dir(tmp / "docs"), testing::ElementsAre("big.json"));

  const int saved = qn_test::run_unprivileged([&] { return write_text_file(doc, "[1]") ? 0 : 1; });
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(qn_test::read_file(doc), "[1]");
  ASSERT_TRUE(write_text_file(doc, "[2]").has_value());
  EXPECT_EQ(qn_test::read_file(doc), "[2]");
  EXPECT_THAT(qn_test::list_dir(tmp / "docs"), testing::ElementsAre("big.json"));
  EXPECT_EQ(fs::status(doc).permissions(), fs::perms(0666));
}

// Where the file system makes no file without a name (FUSE; forced here), the temporary file has
// a name from the start. It is 0600 until complete, and what a killed save left is removed by the
// next save of the same target once the process that made it is gone; a running process's file,
// another target's and another user's stay. A new file still gets the mode the umask gives.
TEST(WriteTextFile, WithoutUnnamedFilesTheNextSaveRemovesWhatAKilledSaveLeft) {
  TempDir tmp;
  const fs::path docs = tmp / "docs";
  fs::create_directories(docs);
  ::chmod(docs.c_str(), 0777);
  const fs::path doc = docs / "big.json";
  const std::string old_text = "{\"kept\": true}";
  qn_test::write_file(doc, old_text);
  ::chmod(doc.c_str(), 0666);
  auto save = [](const fs::path& path, std::string_view text) {
    return file_util::write_through(path, text, file_util::NoTempFile::WriteInPlace,
                                    file_util::FileMode::KeepOld, WriteAccess::current(),
                                    file_util::LinkTrust::OthersInPrivateFolders,
                                    file_util::UnnamedFiles::Never);
  };
  const std::string big(4 << 20, 'x');
  const int killed = run_killed_midway([&] { (void)save(doc, big); });
  ASSERT_EQ(killed, -1);
  EXPECT_EQ(qn_test::read_file(doc), old_text);
  std::vector<std::string> names = qn_test::list_dir(docs);
  ASSERT_EQ(names.size(), 2u);
  const std::string left = names[0] == "big.json" ? names[1] : names[0];
  ASSERT_TRUE(left.starts_with(".big.json.") && left.ends_with(".tmp")) << left;
  EXPECT_EQ(fs::status(docs / left).permissions(), fs::perms(0600)) << "readable while written";
  const std::string dead_pid = left.substr(10, left.find('.', 10) - 10);

  // Kept: a running process's save (pid 1 always runs), another target's, another user's.
  const std::string running = ".big.json.1.0123456789abcdef.tmp";
  const std::string other_target = ".other.json." + dead_pid + ".0123456789abcdef.tmp";
  const std::string roots = ".big.json." + dead_pid + ".fedcba9876543210.tmp";
  for (const std::string& name : {running, other_target, roots}) {
    qn_test::write_file(docs / name, "x");
    if (name != roots) {
      ASSERT_EQ(::chown((docs / name).c_str(), qn_test::NOBODY, qn_test::NOBODY), 0);
    }
  }
  const int saved = qn_test::run_unprivileged([&] {
    ::umask(027);
    return save(doc, "[1]") && save(docs / "new.json", "[2]") ? 0 : 1;
  });
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(qn_test::read_file(doc), "[1]");
  EXPECT_EQ(fs::status(doc).permissions(), fs::perms(0666));
  EXPECT_EQ(fs::status(docs / "new.json").permissions(), fs::perms(0640));
  EXPECT_THAT(qn_test::list_dir(docs),
              testing::UnorderedElementsAre("big.json", "new.json", running, other_target, roots));
}

} // namespace
