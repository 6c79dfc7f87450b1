/*
 * Tests the settings and window-state files of qn_platform::config on the temporary tree that
 * PlatformTest provides as tmp and env. Loading falls back in layers. A missing file gives
 * defaults silently. A file that cannot be read or parsed gives defaults with one warning. A
 * number that does not fit costs only its own member. Saving replaces the file whole, so a failed
 * save keeps the earlier file and leaves no other entry. Saving also keeps state folders at 0700
 * and files at 0600, and it refuses links and hard links that another user placed. LogCapture
 * collects the log records, and each case checks them by level, target and text.
 */
#include "qn_json/unicode.hpp"
#include "qn_platform/config.hpp"
#include "qn_platform/files.hpp"
#include "qn_platform/folders.hpp"
#include "test_support.hpp"

#include <charconv>
#include <cmath>
#include <csignal>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace qn_platform;
using namespace qn_platform::config;
using qn_test::LogCapture;
using qn_test::PlatformTest;

// The exact text a save of Settings{} must produce: two-space indent, members in this order,
// floats with a fraction and a final newline. It pins the file form and not just a round trip.
constexpr std::string_view DEFAULT_SETTINGS_FILE = R"({
  "schemaVersion": 1,
  "locale": "zh-CN",
  "theme": "system",
  "fontScale": 1.0,
  "indentSize": 2,
  "sortKeys": false,
  "recentFiles": [],
  "maxRecentFiles": 10,
  "editor": {
    "showLineNumbers": true,
    "wordWrap": false,
    "tabSize": 2
  },
  "history": {
    "enabled": true,
    "maxRecords": 500
  }
}
)";

// The exact file for WindowState{}: unset positions are written as null, not left out.
constexpr std::string_view DEFAULT_WINDOW_FILE = R"({
  "width": 1280.0,
  "height": 800.0,
  "maximized": false,
  "x": null,
  "y": null
}
)";

// A settings path under tmp for the tests that call load_settings_from and save_settings_to
// directly, apart from the known-folder path that load_settings uses.
class Config : public PlatformTest {
protected:
  fs::path file = tmp / "cfg/settings.json";
};

// With no file, loading gives defaults and logs nothing. The first save then creates the config
// folder under the roaming tree and writes DEFAULT_SETTINGS_FILE.
TEST_F(Config, NoSettingsFileGivesDefaultsSilentlyAndTheFirstSaveCreatesTheFolder) {
  LogCapture logs;
  EXPECT_EQ(load_settings(), Settings{});
  EXPECT_TRUE(logs.records().empty());
  ASSERT_TRUE(save_settings(Settings{}).has_value());
  EXPECT_EQ(settings_path(), tmp / "roaming/korvex/Quillnest/config/settings.json");
  EXPECT_EQ(qn_test::read_file(settings_path()), DEFAULT_SETTINGS_FILE);
  EXPECT_EQ(load_settings(), Settings{});
}

TEST_F(Config, AcceptedSettingsFiles) {
  // Builds a Settings from the defaults with one change, so each case states only what differs.
  auto with = [](auto change) {
    Settings s;
    change(s);
    return s;
  };
  struct Case {
    const char* text;
    Settings expected;
  };
  // Missing members keep their defaults and unknown members are skipped, however deep. An array is
  // read by position: schema version, locale, theme, font scale, indent, sort keys, recent files,
  // max recent files, editor, history. A shorter array leaves the rest at their defaults. Integers
  // are read up to their type's maximum. The value 1e-400 underflows to 0 instead of failing.
  const Case cases[] = {
      {R"({"locale": "en-US"})", with([](Settings& s) { s.locale = "en-US"; })},
      {R"({"fontScale": 1})", Settings{}},
      {R"({"fontScale": 1.15})", with([](Settings& s) { s.font_scale = 1.15f; })},
      {R"({"fontScale": 1e-400})", with([](Settings& s) { s.font_scale = 0.0f; })},
      {R"({"schemaVersion": 0})", Settings{}},
      {R"({"schemaVersion": 7})", with([](Settings& s) { s.schema_version = 7; })},
      {R"({"schemaVersion": 4294967295})",
       with([](Settings& s) { s.schema_version = 4294967295u; })},
      {R"({"indentSize": 255, "sortKeys": true})", with([](Settings& s) {
         s.indent_size = 255;
         s.sort_keys = true;
       })},
      {R"({"maxRecentFiles": 18446744073709551615})",
       with([](Settings& s) { s.max_recent_files = 18446744073709551615ull; })},
      {R"({"unknown": {"deep": [1]}, "theme": "dark"})",
       with([](Settings& s) { s.theme = "dark"; })},
      {R"({"editor": {"wordWrap": true}})", with([](Settings& s) { s.editor.word_wrap = true; })},
      {R"({"history": {"maxRecords": 20}, "recentFiles": ["/a.json", "b\"c"]})",
       with([](Settings& s) {
         s.history.max_records = 20;
         s.recent_files = {"/a.json", "b\"c"};
       })},
      {R"([1, "en-US", "dark"])", with([](Settings& s) {
         s.locale = "en-US";
         s.theme = "dark";
       })},
      {R"([3, "zh-TW", "light", 1.3, 4, true, ["x"], 5, [false, true, 8], {"enabled": false}])",
       with([](Settings& s) {
         s.schema_version = 3;
         s.locale = "zh-TW";
         s.theme = "light";
         s.font_scale = 1.3f;
         s.indent_size = 4;
         s.sort_keys = true;
         s.recent_files = {"x"};
         s.max_recent_files = 5;
         s.editor = {false, true, 8};
         s.history.enabled = false;
       })},
      {"[]", Settings{}},
      {" \r\n\t{} \n", Settings{}},
  };
  // Each accepted file leaves exactly one debug record naming the path. This record tells a clean
  // read apart from a fallback.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qn_test::write_file(file, c.text);
    LogCapture logs;
    EXPECT_EQ(load_settings_from(file), c.expected);
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].level, spdlog::level::debug);
    EXPECT_EQ(logs.records()[0].target, "qn_platform::config");
    EXPECT_EQ(logs.records()[0].text, "设置读取完成 path=" + file.string());
  }
}

TEST_F(Config, AnyBadMemberRejectsTheWholeFileWithTheParseWarning) {
  struct Case {
    std::string text;
    std::string reason; // a part of the logged error
  };
  // Each of these rejects the whole file: a type error, a duplicate key (also nested or unknown),
  // an array of more than ten elements, a top level that is not an object, trailing text, a byte
  // order mark, an empty file, a trailing comma, or a comment. The values 4.0 and 2e0 count as
  // floats, so they fail for u8. An empty reason matches any error text.
  const Case cases[] = {
      {R"({"locale": "en-US", "indentSize": 4.0})",
       "indentSize: invalid type: floating point `4.0`, expected u8"},
      {R"({"locale": "en-US", "indentSize": 2e0})", "expected u8"},
      {R"({"locale": null})", "invalid type: null, expected a string"},
      {R"({"locale": "en-US", "theme": 1})", "expected a string"},
      {R"({"locale": "en-US", "sortKeys": "yes"})", "expected a boolean"},
      {R"({"locale": "en-US", "fontScale": "1.0"})", "expected f32"},
      {R"({"locale": "en-US", "recentFiles": ["a", 1]})", "expected a string"},
      {R"({"locale": "en-US", "recentFiles": "a"})", "expected a sequence"},
      {R"({"locale": "en-US", "editor": 3})", "expected struct EditorSettings"},
      {R"({"locale": "en-US", "history": {"enabled": 1}})", "history: enabled:"},
      {R"({"locale": "en-US", "history": "on"})", "expected struct HistorySettings"},
      {R"({"locale": "en-US", "locale": "zh-TW"})", "duplicate field `locale`"},
      {R"({"locale": "en-US", "editor": {"wordWrap": true, "wordWrap": true}})", "duplicate field"},
      // A key too long to be kept inline.
      {R"({"locale": "en-US", "aVeryLongUnknownKey": 1, "aVeryLongUnknownKey": 2})",
       "duplicate field `aVeryLongUnknownKey`"},
      {R"([1, "en-US", "dark", 1.0, 2, false, [], 10, {}, {}, 0])",
       "invalid length 11, expected struct Settings with 10 elements"},
      {R"(["1"])", "expected u32"},
      {"42", "invalid type: integer `42`, expected struct Settings"},
      {R"("text")", "expected struct Settings"},
      {"null", "expected struct Settings"},
      {R"({"locale": "en-US"} x)", ""},
      {R"({"locale": "en-US"}{})", ""},
      {"\xEF\xBB\xBF{\"locale\": \"en-US\"}", ""},
      {"", ""},
      {R"({"locale": "en-US", })", ""},
      {"{\"locale\": \"en-US\"} // comment", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qn_test::write_file(file, c.text);
    LogCapture logs;
    EXPECT_EQ(load_settings_from(file), Settings{});
    // The warning must be the only record, so a rejected file logs nothing besides it.
    auto warnings = logs.with_message("设置解析失败，使用默认设置");
    ASSERT_EQ(logs.records().size(), 1u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, spdlog::level::warn);
    EXPECT_EQ(warnings[0].target, "qn_platform::config");
    EXPECT_THAT(warnings[0].text, testing::HasSubstr("path=" + file.string()));
    EXPECT_THAT(warnings[0].text, testing::HasSubstr("error="));
    EXPECT_THAT(warnings[0].text, testing::HasSubstr(c.reason));
  }
}

// One number that does not fit its member (a float that turns infinite, an integer out of its
// range) costs only that member: the others, the recent files included, are kept.
TEST_F(Config, ANumberThatDoesNotFitTakesItsMembersDefault) {
  struct Case {
    std::string member;
    std::function<void(Settings&)> expect; // what differs from the kept members
  };
  // Out-of-range values keep only their own member's default, for example 1e39 for a float or 300
  // for a u8, while the rest of the file is used. In the editor and history cases, the sibling
  // member in the same nested object is still kept. 1e-400 instead reads as 0.
  const Case cases[] = {
      {R"("fontScale": 1e39)", [](Settings&) {}},
      {R"("fontScale": -3.5e38)", [](Settings&) {}},
      {R"("fontScale": 1e400)", [](Settings&) {}},
      {R"("fontScale": 1e-400)", [](Settings& s) { s.font_scale = 0.0f; }},
      {R"("indentSize": 300)", [](Settings&) {}},
      {R"("indentSize": -1)", [](Settings&) {}},
      {R"("schemaVersion": 4294967296)", [](Settings&) {}},
      {R"("maxRecentFiles": 18446744073709551616)", [](Settings&) {}},
      {R"("editor": {"tabSize": 256, "wordWrap": true})",
       [](Settings& s) { s.editor.word_wrap = true; }},
      {R"("history": {"maxRecords": -5, "enabled": false})",
       [](Settings& s) { s.history.enabled = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    // All cases share the same kept members, so expected starts from them and c.expect adds only
    // what the case changes.
    qn_test::write_file(file,
                        R"({"locale": "en-US", "theme": "dark", "recentFiles": ["/a.json"], )" +
                            c.member + "}");
    Settings expected;
    expected.locale = "en-US";
    expected.theme = "dark";
    expected.recent_files = {"/a.json"};
    c.expect(expected);
    LogCapture logs;
    EXPECT_EQ(load_settings_from(file), expected);
    // No parse warning is logged: the bad number is dropped without rejecting the file.
    EXPECT_TRUE(logs.with_message("设置解析失败").empty());
  }
}

// A float that is not finite is never written as null (which would reject the whole file at the
// next start): its member's default is written instead, and the file reads back whole.
TEST_F(Config, ANonFiniteFloatIsSavedAsItsDefault) {
  // Each non-finite value goes through both writers. The settings file must hold fontScale 1.0.
  // The window file must read back the default width, height and x, while maximized true and the
  // finite y of 5 survive.
  for (float bad : {INFINITY, -INFINITY, NAN}) {
    Settings s;
    s.locale = "en-US";
    s.font_scale = bad;
    ASSERT_TRUE(save_settings_to(file, s).has_value());
    EXPECT_THAT(qn_test::read_file(file), testing::HasSubstr("\"fontScale\": 1.0,"));
    // Reading the locale back shows the saved file was not rejected as a whole.
    EXPECT_EQ(load_settings_from(file).locale, "en-US");
    const fs::path window = tmp / "state/window.json";
    ASSERT_TRUE(save_window_state(window, {bad, bad, true, bad, 5.0f}).has_value());
    EXPECT_EQ(load_window_state(window), (WindowState{1280.0f, 800.0f, true, std::nullopt, 5.0f}));
  }
}

TEST_F(Config, UnreadableSettingsGiveDefaultsWithTheReadWarning) {
  // Each case makes the path unusable as settings text: bytes that are not UTF-8, UTF-16 with its
  // byte order mark, a folder, or a FIFO. Each must fall back with the read warning, not the parse
  // warning. For the FIFO, the load must return without a writer ever opening it.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"invalid UTF-8", [&] { qn_test::write_file(file, "{\"locale\": \"\xFF\"}"); }},
      {"UTF-16", [&] { qn_test::write_file(file, std::string("\xFF\xFE{\0}\0", 6)); }},
      {"a folder", [&] { fs::create_directories(file); }},
      {"a FIFO",
       [&] {
         fs::create_directories(file.parent_path());
         ::mkfifo(file.c_str(), 0600);
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    // Clears what the previous case left, since a folder or FIFO at the path would get in the way
    // of the next case.
    fs::remove_all(file);
    make();
    LogCapture logs;
    EXPECT_EQ(load_settings_from(file), Settings{});
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].level, spdlog::level::warn);
    EXPECT_THAT(logs.records()[0].text, testing::StartsWith("设置读取失败，使用默认设置 path="));
  }
}

TEST_F(Config, WrittenSettingsReadBackTheSame) {
  Settings s;
  s.schema_version = 7;
  s.locale = "en-US";
  s.theme = "dark";
  s.font_scale = 1.15f;
  s.indent_size = 0;
  s.sort_keys = true;
  // Non-ASCII text, backslashes, quotes, a tab and a control byte exercise the string escaping.
  // indent_size 0 is the low end of u8.
  s.recent_files = {"/home/u/数据.json", "C:\\dir\\a \"b\".json", "tab\there\x01"};
  s.max_recent_files = 3;
  s.editor = {false, true, 8};
  s.history = {false, 1000};
  ASSERT_TRUE(save_settings_to(file, s).has_value());
  std::string text = qn_test::read_file(file);
  EXPECT_THAT(text, testing::HasSubstr("  \"schemaVersion\": 7,\n"));
  EXPECT_THAT(text, testing::HasSubstr("  \"fontScale\": 1.15,\n"));
  EXPECT_THAT(text, testing::HasSubstr("  \"recentFiles\": [\n"
                                       "    \"/home/u/数据.json\",\n"
                                       "    \"C:\\\\dir\\\\a \\\"b\\\".json\",\n"
                                       "    \"tab\\there\\u0001\"\n"
                                       "  ],\n"));
  // The text ends with the closing braces of history and of the whole object, then a newline.
  EXPECT_TRUE(text.ends_with("}\n}\n"));
  EXPECT_EQ(load_settings_from(file), s);
}

// Recent files are paths, which are bytes: one that is not UTF-8 is written as a path text (the
// file stays UTF-8) and reads back byte for byte.
TEST_F(Config, RecentFilesKeepTheirBytes) {
  Settings s;
  // The \xE9 and \xFF\xFE bytes are not valid UTF-8. The other two entries are valid, one with a
  // percent sign and one with Chinese text.
  s.recent_files = {"/tmp/caf\xE9.json", "/tmp/100%.json", "/tmp/数据.json", "/x/\xFF\xFE%41"};
  ASSERT_TRUE(save_settings_to(file, s).has_value());
  const std::string text = qn_test::read_file(file);
  EXPECT_TRUE(qn_json::is_valid_utf8(text));
  EXPECT_THAT(text, testing::HasSubstr("\"\\u0000/tmp/caf%E9.json\""));
  EXPECT_THAT(text, testing::HasSubstr("\"/tmp/100%.json\""));
  EXPECT_EQ(load_settings_from(file).recent_files, s.recent_files);
}

TEST_F(Config, FloatsAreWrittenShortestWithAFractionOrExponent) {
  // Finite floats print the shortest text that reads back as the same float. A .0 is added where
  // the text would look like an integer, and very large or small values get an exponent.
  // Non-finite values print null, which is why the savers must replace them before writing.
  const std::pair<float, const char*> cases[] = {
      {1.0f, "1.0"},       {1.15f, "1.15"},
      {0.85f, "0.85"},     {1.3f, "1.3"},
      {1280.0f, "1280.0"}, {0.1f, "0.1"},
      {-0.0f, "-0.0"},     {-640.5f, "-640.5"},
      {1e20f, "1e+20"},    {3.4028235e38f, "3.4028235e+38"},
      {1e-45f, "1e-45"},   {INFINITY, "null"},
      {-INFINITY, "null"}, {NAN, "null"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    std::string written = format_float(value);
    EXPECT_EQ(written, text);
    // Only finite values are read back, since null has no float to compare.
    if (std::isfinite(value)) {
      float back = 0;
      std::from_chars(written.data(), written.data() + written.size(), back);
      EXPECT_EQ(back, value);
    }
  }
}

TEST_F(Config, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  fs::create_directories(file.parent_path());
  // The old file is not JSON and has mode 0600. The save must replace it, keep that mode and leave
  // only settings.json in the folder.
  qn_test::write_file(file, "old");
  ::chmod(file.c_str(), 0600);
  Settings s;
  s.locale = "en-US";
  ASSERT_TRUE(save_settings_to(file, s).has_value());
  EXPECT_EQ(qn_test::list_dir(file.parent_path()), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_EQ(load_settings_from(file), s);
}

// The settings hold recent paths: the folders the program makes are 0700 and its files 0600,
// whatever the umask and the mode of an older file.
TEST_F(Config, StateFilesArePrivate) {
  // A folder that existed before is 0755, and the umask is 0 so nothing is masked. The 0700 and
  // 0600 checks therefore show that the code sets the modes itself.
  fs::create_directories(tmp / "roaming");
  fs::permissions(tmp / "roaming", fs::perms(0755));
  const ::mode_t old_umask = ::umask(0);
  ASSERT_TRUE(save_settings(Settings{}).has_value());
  ASSERT_TRUE(save_window_state(window_state_path(), WindowState{}).has_value());
  ::umask(old_umask);
  for (const fs::path& dir :
       {tmp / "roaming/korvex", tmp / "roaming/korvex/Quillnest",
        tmp / "roaming/korvex/Quillnest/config", tmp / "roaming/korvex/Quillnest/data",
        tmp / "roaming/korvex/Quillnest/data/state"}) {
    EXPECT_EQ(fs::status(dir).permissions(), fs::perms(0700)) << dir;
  }
  ::chmod(settings_path().c_str(), 0644);
  // The settings file was loosened to 0644, and this save must bring it back to 0600.
  ASSERT_TRUE(save_settings(Settings{}).has_value());
  for (const fs::path& f : {settings_path(), window_state_path()}) {
    EXPECT_EQ(fs::status(f).permissions(), fs::perms(0600)) << f;
  }
  // A folder that existed before keeps its mode: it is not the program's.
  EXPECT_EQ(fs::status(tmp / "roaming").permissions(), fs::perms(0755));
}

// A settings file linked from a dotfiles folder stays a link and its file takes the text.
TEST_F(Config, AStateFileThatIsALinkIsWrittenThrough) {
  fs::create_directories(tmp / "dotfiles");
  fs::create_directories(file.parent_path());
  qn_test::write_file(tmp / "dotfiles/settings.json", "{}");
  // settings.json in cfg is a symbolic link into dotfiles. The save must write to the target and
  // leave the link in place, with no stray entries in either folder.
  fs::create_symlink(tmp / "dotfiles/settings.json", file);
  Settings s;
  s.locale = "zh-TW";
  ASSERT_TRUE(save_settings_to(file, s).has_value());
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(load_settings_from(tmp / "dotfiles/settings.json"), s);
  EXPECT_EQ(qn_test::list_dir(file.parent_path()), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(qn_test::list_dir(tmp / "dotfiles"), std::vector<std::string>{"settings.json"});
  // Written through a dangling link too, into a folder that exists.
  fs::remove(tmp / "dotfiles/settings.json");
  // With its target removed the link dangles, and the save must still create the file at the
  // target.
  ASSERT_TRUE(save_settings_to(file, s).has_value());
  EXPECT_EQ(load_settings_from(tmp / "dotfiles/settings.json"), s);
}

// Another user plants entries in the state folders while they are open to them (an older version
// made them 0777): links to a file of the user's, and a hard link to a file of their own. The
// start-up narrows the folders to 0700, which says nothing about what already lies in them: the
// links are neither read nor written through and stay as they are, the other user's file is not
// read, and a save replaces only the name. The attacker is "nobody"; root plays the user.
TEST_F(Config, EntriesAnotherUserPlantedInTheStateFoldersAreNotUsed) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to play two users";
  }
  const fs::path gui = tmp / "roaming/Quillnest/data";
  const fs::path state = window_state_path().parent_path();
  // Each state folder is made 0777 under parents at 0755. The unprivileged child can then create
  // entries in these folders but nowhere on the way up to tmp.
  for (const fs::path& dir : {gui, state, settings_path().parent_path()}) {
    fs::create_directories(dir);
    for (fs::path up = dir; up != tmp.path(); up = up.parent_path()) {
      fs::permissions(up, fs::perms(0755));
    }
    fs::permissions(dir, fs::perms(0777));
  }
  const std::string important = "{\"locale\": \"en-US\", \"width\": 640.0}";
  qn_test::write_file(tmp / "home/important.txt", important);
  // The child places symbolic links at imgui.ini and at the settings path, both pointing to the
  // user's important.txt. It also places a hard link at the window-state path to a file the child
  // owns.
  const int planted = qn_test::run_unprivileged([&] {
    std::error_code ec;
    fs::create_symlink(tmp / "home/important.txt", gui / "imgui.ini", ec);
    fs::create_symlink(tmp / "home/important.txt", settings_path(), ec);
    qn_test::write_file(state / "theirs.json", "{\"width\": 999.0}");
    fs::create_hard_link(state / "theirs.json", window_state_path(), ec);
    return ec ? 1 : 0;
  });
  ASSERT_EQ(planted, 0);
  // Narrowing sets the folders to 0700 but leaves the planted entries, so the reads and writes
  // below must refuse them on their own.
  narrow_state_modes("Quillnest");
  ASSERT_EQ(fs::status(gui).permissions(), fs::perms(0700));

  for (const fs::path& link : {gui / "imgui.ini", settings_path()}) {
    SCOPED_TRACE(link.string());
    // Both read_state_bytes and write_state_bytes give an error that is_refused_link recognises,
    // and the link stays where it is.
    auto read = read_state_bytes(link);
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(is_refused_link(read.error())) << read.error().display();
    auto written = write_state_bytes(link, "[Window][Debug##Default]\n");
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(is_refused_link(written.error())) << written.error().display();
    EXPECT_TRUE(fs::is_symlink(link));
  }
  // The refused settings link makes loading give defaults and saving fail. The window path is a
  // hard link to the other user's file: loading does not read it, and saving replaces the name
  // with a fresh default file. Both theirs.json and important.txt are left unchanged.
  EXPECT_EQ(load_settings(), Settings{});
  EXPECT_FALSE(save_settings(Settings{}).has_value());
  EXPECT_EQ(load_window_state(window_state_path()), WindowState{});
  ASSERT_TRUE(save_window_state(window_state_path(), WindowState{}).has_value());
  EXPECT_EQ(qn_test::read_file(window_state_path()), DEFAULT_WINDOW_FILE);
  EXPECT_EQ(qn_test::read_file(state / "theirs.json"), "{\"width\": 999.0}");
  EXPECT_EQ(qn_test::read_file(tmp / "home/important.txt"), important);
}

// With no per-user folder, state goes to the user's own folder under the temporary folder, and
// only while that folder is private: otherwise nothing is read or saved there.
TEST_F(Config, WithoutKnownFoldersStateIsKeptOnlyInAPrivateFallbackFolder) {
  // With neither XDG_DATA_HOME nor HOME set, the paths resolve under fallback_dir in the TMPDIR
  // given. The first save makes that folder 0700.
  env.set("XDG_DATA_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  env.set("TMPDIR", (tmp / "t").string());
  fs::create_directories(tmp / "t");
  Settings s;
  s.locale = "en-US";
  ASSERT_TRUE(save_settings(s).has_value());
  EXPECT_EQ(settings_path(), fallback_dir() / "config/settings.json");
  EXPECT_EQ(fs::status(fallback_dir()).permissions(), fs::perms(0700));
  EXPECT_EQ(load_settings(), s);
  // Someone opened the folder to others: nothing more is read from it or written to it.
  fs::permissions(fallback_dir(), fs::perms(0777));
  // With the folder at 0777, both directions stop. The load logs the read warning naming the mode,
  // and the save fails with permission_denied while the earlier file stays.
  LogCapture logs;
  EXPECT_EQ(load_settings(), Settings{});
  ASSERT_EQ(logs.with_message("设置读取失败，使用默认设置").size(), 1u);
  EXPECT_THAT(logs.records()[0].text, testing::HasSubstr("mode 777, not 700"));
  auto saved = save_settings(Settings{});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().io_code(), std::errc::permission_denied);
  EXPECT_THAT(qn_test::read_file(settings_path()), testing::HasSubstr("en-US"));
  // Setting 0700 again makes the same file readable, so the refusal depends only on the folder's
  // mode.
  fs::permissions(fallback_dir(), fs::perms(0700));
  EXPECT_EQ(load_settings(), s);
}

TEST_F(Config, SaveFailuresGiveIo) {
  // A regular file where the parent folder should be, or a folder where the file should be, each
  // make the save fail with Io. The folder in the second case is not replaced.
  qn_test::write_file(tmp / "blocker", "a file where a folder should be");
  auto no_folder = save_settings_to(tmp / "blocker/settings.json", Settings{});
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.error().kind(), PlatformErrorKind::Io);
  fs::create_directories(tmp / "dir-as-target/settings.json");
  auto over_folder = save_window_state(tmp / "dir-as-target/settings.json", WindowState{});
  ASSERT_FALSE(over_folder.has_value());
  EXPECT_EQ(over_folder.error().kind(), PlatformErrorKind::Io);
  EXPECT_EQ(qn_test::list_dir(tmp / "dir-as-target"), std::vector<std::string>{"settings.json"});
}

TEST_F(Config, AFullDiskDuringASaveKeepsTheEarlierFile) {
  Settings before;
  before.locale = "en-US";
  ASSERT_TRUE(save_settings_to(file, before).has_value());
  Settings big;
  big.recent_files.assign(200, std::string(100, 'x'));
  // The child caps file size at 1024 bytes and ignores SIGXFSZ. Writing more than 20,000 bytes of
  // recent files then fails with an error instead of killing the process. The child's status is 0
  // only if the save reports Io.
  int status = qn_test::run_child(
      [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
          1024, 1024
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto saved = save_settings_to(file, big);
        return !saved && saved.error().kind() == PlatformErrorKind::Io ? 0 : 1;
      },
      false);
  EXPECT_EQ(status, 0);
  // Back in the parent, the earlier file is intact and no temporary is left beside it.
  EXPECT_EQ(load_settings_from(file), before);
  EXPECT_EQ(qn_test::list_dir(file.parent_path()), std::vector<std::string>{"settings.json"});
}

TEST_F(Config, WindowStateDefaultsAndFileForm) {
  // The window state lives in the data/state folder, apart from the config folder that holds
  // settings.
  EXPECT_EQ(window_state_path(), tmp / "roaming/korvex/Quillnest/data/state/window.json");
  LogCapture logs;
  EXPECT_EQ(load_window_state(window_state_path()), WindowState{});
  EXPECT_TRUE(logs.records().empty());
  ASSERT_TRUE(save_window_state(window_state_path(), WindowState{}).has_value());
  EXPECT_EQ(qn_test::read_file(window_state_path()), DEFAULT_WINDOW_FILE);
  // A fractional width and a negative x of -1920 both survive the round trip without any log
  // record.
  WindowState placed{1024.5f, 700.0f, true, -1920.0f, 12.0f};
  ASSERT_TRUE(save_window_state(window_state_path(), placed).has_value());
  EXPECT_EQ(load_window_state(window_state_path()), placed);
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(Config, WindowStateReading) {
  const fs::path path = tmp / "state/window.json";
  struct Case {
    const char* text;
    WindowState expected;
    const char* warning; // nullptr: none
  };
  // Missing members take defaults, and a null x means no position. For out-of-range numbers, y of
  // -100000 is kept while the other three fall back one by one. Wrong types, duplicates and too
  // many elements give the parse warning. A truncated UTF-8 sequence gives the read warning.
  const Case cases[] = {
      {R"({"x": 10})", {1280.0f, 800.0f, false, 10.0f, std::nullopt}, nullptr},
      {R"({"x": null, "y": -300.5, "width": 1000})",
       {1000.0f, 800.0f, false, std::nullopt, -300.5f},
       nullptr},
      {R"([900, 600, true])", {900.0f, 600.0f, true, std::nullopt, std::nullopt}, nullptr},
      // Garbage sizes and positions fall back member by member.
      {R"({"width": 1e30, "height": -100001, "x": 1e39, "y": -100000})",
       {1280.0f, 800.0f, false, std::nullopt, -100000.0f},
       nullptr},
      {R"({"width": "wide", "height": 700})", WindowState{}, "窗口状态解析失败，使用默认值"},
      {R"({"maximized": 1})", WindowState{}, "窗口状态解析失败，使用默认值"},
      {R"({"x": 1, "x": 2})", WindowState{}, "窗口状态解析失败，使用默认值"},
      {R"([1, 2, false, 3, 4, 5])", WindowState{}, "窗口状态解析失败，使用默认值"},
      {"{\"x\": \"\xC3\"}", WindowState{}, "窗口状态读取失败，使用默认值"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    qn_test::write_file(path, c.text);
    LogCapture logs;
    EXPECT_EQ(load_window_state(path), c.expected);
    // A clean window-state read logs nothing, unlike a settings read, which logs a debug record.
    if (c.warning == nullptr) {
      EXPECT_TRUE(logs.records().empty());
    } else {
      ASSERT_EQ(logs.records().size(), 1u);
      EXPECT_EQ(logs.records()[0].level, spdlog::level::warn);
      EXPECT_THAT(logs.records()[0].text, testing::StartsWith(std::string(c.warning) + " path="));
    }
  }
}

} // namespace
