// Documents in and out: opening files into tabs and the reuse of an untouched tab, read
// failures, the recent files, Save and Save As of the tab's own document with their dialog and
// toasts, the hand-over of a second start and items dropped on the window. Converted outputs
// are saved in converted_output_save_test.cpp.

#include "file_actions_fixture.hpp"

#include <GLFW/glfw3.h>
#include <chrono>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <qn_platform/config.hpp>
#include <qn_platform/single_instance.hpp>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qn_app::App;
using qn_app::IndentStyle;
using qn_app::ToolKind;
using qn_app::gui::Gui;
using qn_app::ui::ToastKind;
using testing::ElementsAre;
using testing::HasSubstr;

TEST_F(FileActions, TheFirstFileFillsTheUntouchedParseTabAndLaterFilesGetTheirOwn) {
  write(files() / "a.json", "{\"a\": 1}");
  write(files() / "b.JSON5", "{b: 2}");
  write(files() / "c.json", "[3]");
  open(files() / "a.json");
  ASSERT_EQ(tab_count(), 1u);
  EXPECT_EQ(tab(0).title, "a.json");
  EXPECT_EQ(tab(0).path, files() / "a.json");
  EXPECT_EQ(tab(0).input.view(), "{\"a\": 1}");
  EXPECT_EQ(tab(0).tool, ToolKind::Parse);
  EXPECT_FALSE(tab(0).modified);
  // Validated like any new text, 250 ms later.
  EXPECT_TRUE(tab(0).deadline.has_value());

  // The Parse tab's title is not the JSON5 default title: a new tab in the JSON5 tool.
  open(files() / "b.JSON5");
  ASSERT_EQ(tab_count(), 2u);
  EXPECT_EQ(tab(1).tool, ToolKind::Json5);
  EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(1));

  open(files() / "c.json");
  ASSERT_EQ(tab_count(), 3u);
  EXPECT_EQ(tab(2).title, "c.json");
  EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(2));
}

TEST_F(FileActions, OnlyAnUntouchedTabShowingTheFilesToolTitleIsReused) {
  write(files() / "x.jsonc", "{}");
  write(files() / ".json5", "{}");
  write(files() / "y.json", "{}");
  // An untouched JSON5 tab made by the tool action takes a JSON5 file and keeps the tool.
  app->open_tool(ToolKind::Json5);
  ASSERT_EQ(tab_count(), 2u);
  open(files() / "x.jsonc");
  ASSERT_EQ(tab_count(), 2u);
  EXPECT_EQ(tab(1).title, "x.jsonc");
  EXPECT_EQ(tab(1).tool, ToolKind::Json5);

  // A file named .json5 has no extension: Parse, into the untouched Parse tab.
  open(files() / ".json5");
  ASSERT_EQ(tab_count(), 2u);
  EXPECT_EQ(tab(0).title, ".json5");
  EXPECT_EQ(tab(0).tool, ToolKind::Parse);

  // A tab typed into and emptied again is modified: never reused.
  run([&](App& a, Gui& g) {
    a.execute(qn_app::commands::Command::NewTab, g);
    qn_app::Tab& typed = *a.tabs.active_tab();
    typed.set_content("x", g.now());
    typed.set_content("", g.now());
  });
  ASSERT_EQ(tab_count(), 3u);
  open(files() / "y.json");
  EXPECT_EQ(tab_count(), 4u);
  EXPECT_TRUE(tab(2).title == "JSON Parse" && !tab(2).path);
}

TEST_F(FileActions, NewTabsTakeTheActiveTabsIndentAndTheSettingsSorting) {
  app->settings.indent_size = 0;
  app->settings.sort_keys = true;
  tab(0).indent = IndentStyle::FourSpaces;
  tab(0).set_content("typed", h.now());
  write(files() / "a.json", "1");
  open(files() / "a.json");
  ASSERT_EQ(tab_count(), 2u);
  EXPECT_EQ(tab(1).indent, IndentStyle::FourSpaces);
  EXPECT_TRUE(tab(1).sort_keys);
  // Without an active tab the settings decide.
  app->tabs.active.reset();
  app->open_tool(ToolKind::Diff);
  EXPECT_EQ(app->tabs.tabs.back().indent, IndentStyle::Tab);
  // open_tool focuses the first tab of a tool.
  app->open_tool(ToolKind::Parse);
  EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(0));
  EXPECT_EQ(tab_count(), 3u);
  EXPECT_EQ(app->tabs.tabs.back().title, "JSON Diff");
}

TEST_F(FileActions, FilesThatCannotBeReadChangeNothingButRaiseAToast) {
  // Sparse files: one byte over the limit, and exactly at it (which opens).
  auto sized = [&](const fs::path& path, off_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
  };
  sized(files() / "big.json", 67'108'865);
  write(files() / "latin1.json", "{\"caf\xE9\": 1}");
  fs::create_directories(files() / "folder.json");
  ASSERT_EQ(::mkfifo((files() / "pipe.json").c_str(), 0644), 0);
  struct Case {
    std::string name;
    std::string toast;
  };
  const Case cases[] = {
      {"big.json", "The file exceeds 64 MB and was not loaded"},
      {"latin1.json", "Open failed: 文件读写失败：invalid utf-8 sequence of 1 bytes from index 5"},
      {"missing.json", "Open failed: 文件读写失败：No such file or directory"},
      {"folder.json", "Open failed: 文件读写失败：Is a directory"},
      {"pipe.json", "Open failed: 文件读写失败：not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(files() / c.name);
    EXPECT_EQ(tab_count(), 1u);
    EXPECT_EQ(tab(0).title, "JSON Parse");
    EXPECT_FALSE(tab(0).path.has_value());
    ASSERT_FALSE(app->toasts.items().empty());
    EXPECT_EQ(app->toasts.items().back().kind, ToastKind::Error);
    EXPECT_EQ(last_toast(), c.toast);
  }
  EXPECT_TRUE(app->settings.recent_files.empty());

  sized(files() / "exact.json", 67'108'864);
  open(files() / "exact.json");
  EXPECT_EQ(tab(0).input.size(), 67'108'864u);
  EXPECT_EQ(tab(0).editor_mode, qn_app::EditorMode::Virtualized);
}

TEST_F(FileActions, RecentFilesAreNewestFirstUniqueByteForByteAndSaved) {
  for (const char* name : {"a.json", "b.json", "A.json", "c.json"}) {
    write(files() / name, "{}");
  }
  struct Case {
    std::size_t max;
    std::vector<std::string> opens;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {10, {"a.json", "b.json", "a.json"}, {"a.json", "b.json"}},
      {10, {"a.json", "A.json"}, {"A.json", "a.json"}},
      {3, {"a.json", "b.json", "A.json", "c.json"}, {"c.json", "A.json", "b.json"}},
      {0, {"a.json", "b.json"}, {"b.json"}},
  };
  for (const Case& c : cases) {
    app->settings.recent_files.clear();
    app->settings.max_recent_files = c.max;
    for (const std::string& name : c.opens) {
      open(files() / name);
    }
    std::vector<std::string> want;
    for (const std::string& name : c.want) {
      want.push_back((files() / name).string());
    }
    EXPECT_EQ(app->settings.recent_files, want);
    EXPECT_EQ(qn_platform::config::load_settings().recent_files, want);
  }
  // The same file twice: two tabs.
  const auto opened_a = std::count_if(app->tabs.tabs.begin(), app->tabs.tabs.end(),
                                      [](const qn_app::Tab& t) { return t.title == "a.json"; });
  EXPECT_GE(opened_a, 2);
}

TEST_F(FileActions, PathsThatAreNotUtf8ShowReplacementCharacters) {
  const fs::path odd = files() / "caf\xE9.json";
  write(odd, "{}");
  open(odd);
  EXPECT_EQ(tab(0).title, "caf\xEF\xBF\xBD.json");
  EXPECT_EQ(tab(0).path, odd);
  // The recent files keep the path's bytes, so that the entry opens the file again.
  EXPECT_EQ(app->settings.recent_files.front(), odd.string());
  // Saved back to the very same bytes.
  tab(0).set_content("[1]", h.now());
  run([&](App& a, Gui& g) { a.save_document(g); });
  EXPECT_EQ(read(odd), "[1]");
}

TEST_F(FileActions, SaveAsOffersANameMadeFromTheTab) {
  struct Case {
    std::optional<fs::path> path;
    std::string title;
    std::string want;
  };
  const Case cases[] = {
      {std::nullopt, "JSON Parse", "JSON Parse.json"},
      {std::nullopt, "\u3000 data\u00A0\t", "data.json"},
      {std::nullopt, " \u2003 ", "result.json"},
      // A title with an extension, as a restored record may have, is read like a file name.
      {std::nullopt, "data.xml", "data.json"},
      {std::nullopt, "orders.json", "orders.json"},
      {std::nullopt, ".hidden", ".hidden.json"},
      // A tab with a file: the dialog opens in the file's folder.
      {fs::path("/somewhere/kept.json5"), "renamed", "/somewhere/kept.json5"},
      {fs::path("/somewhere/"), "folder title", "/somewhere/folder title.json"},
  };
  dialog_answers(std::nullopt);
  for (const Case& c : cases) {
    tab(0).path = c.path;
    tab(0).title = c.title;
    fs::remove(env.root() / "zenity-args.txt");
    run([&](App& a, Gui& g) { a.save_document_as(g); });
    EXPECT_THAT(dialog_arguments(), testing::Contains("--filename=" + c.want)) << c.title;
    EXPECT_THAT(dialog_arguments(), testing::Contains("--title=Save JSON file"));
  }
  // Without a tab: "result.json", and nothing is written when a path is chosen.
  app->tabs.tabs.clear();
  app->tabs.active.reset();
  fs::remove(env.root() / "zenity-args.txt");
  dialog_answers(files() / "none.json");
  run([&](App& a, Gui& g) { a.save_document(g); });
  EXPECT_THAT(dialog_arguments(), testing::Contains("--filename=result.json"));
  EXPECT_FALSE(fs::exists(files() / "none.json"));
  EXPECT_TRUE(toasts().empty());
}

TEST_F(FileActions, SavingWritesTheOutputElseTheInputAndTheTabFollowsTheFile) {
  const fs::path target = files() / "out.json";
  tab(0).set_content("{\"input\":1}", h.now());
  tab(0).store_output("{\n  \"input\": 1\n}");
  dialog_answers(target);
  run([&](App& a, Gui& g) { a.save_document(g); }); // no path yet: Save As
  EXPECT_EQ(read(target), "{\n  \"input\": 1\n}");
  EXPECT_EQ(tab(0).path, target);
  EXPECT_EQ(tab(0).title, "out.json");
  EXPECT_FALSE(tab(0).modified);
  EXPECT_EQ(tab(0).input.view(), "{\"input\":1}");
  EXPECT_THAT(toasts(), ElementsAre(std::pair{ToastKind::Success, "Saved to " + target.string()}));
  EXPECT_EQ(app->settings.recent_files.front(), target.string());

  // With a path, Save writes there without a dialog; without an output the input goes.
  fs::remove(env.root() / "zenity-args.txt");
  tab(0).store_output("");
  tab(0).set_content("[2]", h.now());
  run([&](App& a, Gui& g) { a.save_document(g); });
  EXPECT_EQ(read(target), "[2]");
  EXPECT_TRUE(dialog_arguments().empty());

  // Two empty texts: nothing written, no toast.
  tab(0).set_content("", h.now());
  app->toasts = {};
  run([&](App& a, Gui& g) { a.save_document(g); });
  EXPECT_EQ(read(target), "[2]");
  EXPECT_TRUE(toasts().empty());
}

// A dialog that stays open for 4 s: its outcome's toast, pushed when the dialog closed, is still
// shown 2.9 s later and gone at 3 s, as after a quick dialog.
TEST_F(FileActions, TheToastOfASlowDialogsOutcomeIsShownForItsFullTime) {
  using namespace std::chrono_literals;
  constexpr qn_app::gui::Modifiers CTRL{false, true, false, false};
  constexpr qn_app::gui::Modifiers CTRL_SHIFT{false, true, true, false};
  write(files() / "latin1.json", "{\"caf\xE9\": 1}");
  write(files() / "not-a-folder", "x");
  tab(0).set_content("[1]", h.now());
  struct Case {
    const char* name;
    int key;
    qn_app::gui::Modifiers modifiers;
    fs::path answer;
    ToastKind kind;
    std::string toast;
    std::string drawn; // the toast's first line on screen
  };
  const Case cases[] = {
      {"Save As, written", GLFW_KEY_S, CTRL_SHIFT, files() / "out.json", ToastKind::Success,
       "Saved to " + (files() / "out.json").string(), "Saved to"},
      {"Save As, write failed", GLFW_KEY_S, CTRL_SHIFT, files() / "not-a-folder/out.json",
       ToastKind::Error, "Save failed: 文件读写失败：", "Save failed:"},
      {"Open, not UTF-8", GLFW_KEY_O, CTRL, files() / "latin1.json", ToastKind::Error,
       "Open failed: 文件读写失败：invalid utf-8 sequence of 1 bytes from index 5", "Open failed:"},
  };
  h.during_dialogs([](qn_app::harness::Harness& harness) { harness.advance(4s); });
  auto app_frame = [&](Gui& g) { app->ui(g); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->toasts = {};
    dialog_answers(c.answer);
    h.press_key(c.key, c.modifiers);
    h.run_until_idle(app_frame);
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_EQ(toasts().front().first, c.kind);
    EXPECT_THAT(last_toast(), testing::StartsWith(c.toast));
    h.advance(2900ms);
    frame();
    EXPECT_THAT(h.drawn_text(), HasSubstr(c.drawn));
    h.advance(100ms);
    frame();
    EXPECT_TRUE(toasts().empty());
  }
}

TEST_F(FileActions, SaveWritesTheOutputOnlyWhenItWasMadeFromTheCurrentText) {
  const std::string formatted = "{\n  \"a\": 1\n}";
  // Runs the Format job for the first tab with the real worker and waits for its result.
  auto format = [&] {
    run([](App& a, Gui&) { a.start_format(); });
    for (int i = 0; i < 20000 && tab(0).status.kind == qn_app::TabStatusKind::Processing; ++i) {
      run([](App& a, Gui& g) { a.poll_jobs(g); });
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(tab(0).output.view(), formatted);
  };
  // An edit as the editor makes it: the text changed in place, then marked.
  auto edit = [&](std::string text) {
    tab(0).input.edit() = std::move(text);
    tab(0).mark_edited(h.now());
  };
  const struct {
    const char* order;
    bool edit_first;
    std::string saved;
  } cases[] = {
      {"format, edit, save", false, "{\"a\": 1, \"edited\": true}"},
      {"edit, format, save", true, formatted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    const fs::path target = files() / "order.json";
    write(target, "");
    tab(0).path = target;
    tab(0).set_content("{\"a\":1}", h.now());
    if (c.edit_first) {
      edit("{\"a\": 1}");
      format();
    } else {
      format();
      edit("{\"a\": 1, \"edited\": true}");
    }
    run([](App& a, Gui& g) { a.save_document(g); });
    EXPECT_EQ(read(target), c.saved);
    EXPECT_FALSE(tab(0).modified);
  }
}

TEST_F(FileActions, AFailedSaveLeavesTheTabAndShowsTheError) {
  write(files() / "plain", "");
  fs::create_directories(files() / "folder.json");
  struct Case {
    fs::path path;
    std::string toast;
  };
  const Case cases[] = {
      {files() / "plain/inside.json", "Save failed: 文件读写失败：Not a directory"},
      {files() / "folder.json", "Save failed: 文件读写失败：Is a directory"},
      // No folder is made on the way to a save target.
      {files() / "missing/out.json", "Save failed: 文件读写失败：No such file or directory"},
  };
  tab(0).set_content("{}", h.now());
  for (const Case& c : cases) {
    run([&](App& a, Gui& g) { a.write_document(c.path, g); });
    EXPECT_EQ(last_toast(), c.toast);
    EXPECT_EQ(app->toasts.items().back().kind, ToastKind::Error);
    EXPECT_FALSE(tab(0).path.has_value());
    EXPECT_EQ(tab(0).title, "JSON Parse");
    EXPECT_TRUE(tab(0).modified);
    EXPECT_TRUE(app->settings.recent_files.empty());
  }
  EXPECT_FALSE(fs::exists(files() / "missing"));
}

// Save As to a link another user made in a folder open to everyone (no sticky bit) leaves the
// file it names alone, and the toast says why in the user's language. Root gives the link away.
TEST_F(FileActions, ASaveThroughAnotherUsersLinkIsRefusedWithItsOwnNotice) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to make a link of another user";
  }
  write(files() / "important.txt", "important");
  fs::create_directories(files() / "pub");
  fs::permissions(files() / "pub", fs::perms(0777));
  const fs::path link = files() / "pub/x.json";
  fs::create_symlink(files() / "important.txt", link);
  ASSERT_EQ(::lchown(link.c_str(), 4202, 4202), 0);
  tab(0).set_content("{\"evil\": true}", h.now());
  const std::pair<qn_i18n::Locale, std::string> cases[] = {
      {qn_i18n::Locale::EnUs, "Save failed: refused to follow a link owned by another user"},
      {qn_i18n::Locale::ZhCn, "保存失败：拒绝跟随其他用户拥有的链接"},
      {qn_i18n::Locale::ZhTw, "儲存失敗：拒絕跟隨其他使用者擁有的連結"},
  };
  dialog_answers(link);
  for (const auto& [locale, toast] : cases) {
    app->i18n.locale = locale;
    run([&](App& a, Gui& g) { a.save_document_as(g); });
    EXPECT_EQ(last_toast(), toast);
    EXPECT_EQ(app->toasts.items().back().kind, ToastKind::Error);
  }
  EXPECT_EQ(read(files() / "important.txt"), "important");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(tab(0).path.has_value());
}

TEST_F(FileActions, TheOpenDialogOpensTheChosenFile) {
  write(files() / "picked.json", "[]");
  dialog_answers(files() / "picked.json");
  run([&](App& a, Gui& g) { a.open_dialog(g); });
  EXPECT_EQ(tab(0).title, "picked.json");
  EXPECT_THAT(dialog_arguments(), testing::Contains("--title=Open JSON file"));
  dialog_answers(std::nullopt);
  run([&](App& a, Gui& g) { a.open_dialog(g); });
  EXPECT_EQ(tab_count(), 1u);
}

TEST_F(FileActions, ASecondStartsFilesOpenInOrderAtTheNextFrame) {
  namespace si = qn_platform::single_instance;
  write(files() / "one.json", "1");
  write(files() / "two.json5", "2");
  const std::vector<fs::path> paths = {files() / "one.json", files() / "two.json5"};
  ASSERT_TRUE(si::forward_paths(si::pending_open_path(), paths));
  frame();
  ASSERT_EQ(tab_count(), 2u);
  EXPECT_EQ(tab(0).title, "one.json");
  EXPECT_EQ(tab(1).title, "two.json5");
  EXPECT_FALSE(fs::exists(si::pending_open_path()));
  EXPECT_THAT(qn_platform::config::load_settings().recent_files,
              ElementsAre((files() / "two.json5").string(), (files() / "one.json").string()));
  // A garbage hand-over file is dropped without effect.
  write(si::pending_open_path(), "{\"a\":1}");
  frame();
  EXPECT_EQ(tab_count(), 2u);
  EXPECT_FALSE(fs::exists(si::pending_open_path()));
}

TEST_F(FileActions, DroppedItemsOpenAsFilesOrGoIntoTheActiveTab) {
  write(files() / "drop.json", "{\"dropped\":true}");
  write(files() / "bad.json", "\xC3(");
  fs::create_directories(files() / "folder");
  h.drop_file((files() / "drop.json").string());
  h.drop_file((files() / "folder").string());
  h.drop_file((files() / "bad.json").string());
  h.drop_file((files() / "gone.json").string());
  frame();
  ASSERT_EQ(tab_count(), 1u);
  EXPECT_EQ(tab(0).title, "drop.json");
  EXPECT_THAT(
      toasts(),
      ElementsAre(std::pair{ToastKind::Error, "Failed to read file: Is a directory"},
                  std::pair{ToastKind::Error,
                            "Open failed: 文件读写失败：invalid utf-8 sequence of 1 "
                            "bytes from index 0"},
                  std::pair{ToastKind::Error, "Failed to read file: No such file or directory"}));

  // Bytes handed over without a file go into the active tab, which keeps its title and path.
  app->toasts = {};
  h.drop_file("clip", std::string("{\"bytes\":1}"));
  frame();
  EXPECT_EQ(tab(0).input.view(), "{\"bytes\":1}");
  EXPECT_EQ(tab(0).title, "drop.json");
  EXPECT_EQ(tab(0).path, files() / "drop.json");
  EXPECT_TRUE(tab(0).modified);
  h.drop_file("clip", std::string("ab\xFF"));
  frame();
  EXPECT_EQ(last_toast(), "Failed to read file: invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(tab(0).input.view(), "{\"bytes\":1}");

  // Without an active tab: a new Parse tab.
  app->tabs.active.reset();
  h.drop_file("clip", std::string("[9]"));
  frame();
  ASSERT_EQ(tab_count(), 2u);
  EXPECT_EQ(tab(1).title, "JSON Parse");
  EXPECT_EQ(tab(1).input.view(), "[9]");
}

TEST_F(FileActions, AThousandFilesDroppedInOneFrameOpenWithOneSettingsWrite) {
  for (int i = 0; i < 1000; ++i) {
    const fs::path path = files() / ("f" + std::to_string(i) + ".json");
    write(path, std::to_string(i));
    h.drop_file(path.string());
  }
  const fs::path settings_file = qn_platform::config::settings_path();
  frame();
  EXPECT_EQ(tab_count(), 1000u);
  EXPECT_EQ(tab(999).input.view(), "999");
  EXPECT_EQ(app->settings.recent_files.size(), 10u);
  EXPECT_EQ(qn_platform::config::load_settings().recent_files, app->settings.recent_files);
  EXPECT_TRUE(fs::exists(settings_file));
}

TEST_F(FileActions, AFailedSettingsWriteIsShownAndTheFileStaysOpen) {
  // The settings folder's place is taken by a file.
  const fs::path config_dir = qn_platform::config::settings_path().parent_path();
  fs::create_directories(config_dir.parent_path());
  write(config_dir, "");
  write(files() / "a.json", "{}");
  open(files() / "a.json");
  EXPECT_EQ(tab(0).title, "a.json");
  ASSERT_FALSE(app->toasts.items().empty());
  EXPECT_EQ(app->toasts.items().back().kind, ToastKind::Error);
  EXPECT_THAT(last_toast(), testing::StartsWith("文件读写失败："));
}

} // namespace
