// Opening a file gives the new tab's editor the keyboard, whichever way the file came (the Open
// dialog, the recent files, the command line, a second start, a drop): what the user types next
// lands in the file's text. A text shown read-only for its size takes no typing.

#include "app_fixture.hpp"

#include <GLFW/glfw3.h>
#include <functional>
#include <qn_platform/single_instance.hpp>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qn_app::App;
using qn_app::gui::Gui;
using qn_app::gui::Modifiers;

constexpr Modifiers CTRL{false, true, false, false};

class OpenFocus : public AppFixture {
protected:
  void frames() {
    h.run_until_idle([&](Gui& g) { app->ui(g); });
    frame();
  }
  // Opens the recent files list of the top bar and clicks the entry.
  void open_recent(const fs::path& path) {
    app->settings.recent_files = {path.string()};
    frame();
    ASSERT_TRUE(click("##qn-recent-files"));
    frame();
    for (const auto& item : h.items()) {
      if (item.label == "##qn-recent-entry") {
        click(item);
        return;
      }
    }
    ADD_FAILURE() << "no recent entry";
  }
};

TEST_F(OpenFocus, TypingRightAfterOpenLandsInTheOpenedFile) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> open;
  } cases[] = {
      {"the Open dialog (Ctrl+O)",
       [&](const fs::path& path) {
         dialog_answers(path);
         h.press_key(GLFW_KEY_O, CTRL);
         frames();
       }},
      {"the recent files", [&](const fs::path& path) { open_recent(path); }},
      {"the command line",
       [&](const fs::path& path) {
         // As the start does it, before the first frame of the page.
         const std::vector<fs::path> paths = {path};
         run([&](App& a, Gui& g) { a.open_paths(paths, g); });
         frames();
       }},
      {"a second start",
       [&](const fs::path& path) {
         namespace si = qn_platform::single_instance;
         const std::vector<fs::path> paths = {path};
         ASSERT_TRUE(si::forward_paths(si::pending_open_path(), paths));
         frames();
       }},
      {"a drop",
       [&](const fs::path& path) {
         h.drop_file(path.string());
         frames();
       }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "file" + std::to_string(++n) + ".json";
    const std::string text = "{\"n\": " + std::to_string(n) + "}";
    write(files() / name, text);
    // Each file opens in a tab of its own.
    app->new_parse_tab();
    tab(tab_count() - 1).title = "typed into";
    tab(tab_count() - 1).modified = true;
    frames();

    c.open(files() / name);
    ASSERT_EQ(app->tabs.active_tab()->title, name);
    h.type_text("x");
    frames();

    const qn_app::Tab& opened = *app->tabs.active_tab();
    EXPECT_EQ(opened.input.view(), "x" + text);
    EXPECT_TRUE(opened.modified);
  }
}

TEST_F(OpenFocus, TypingInTheFrameOfADropLandsInTheDroppedFile) {
  write(files() / "dropped.json", "[1]");
  h.drop_file((files() / "dropped.json").string());
  h.type_text("x");
  frames();
  ASSERT_EQ(tab(0).title, "dropped.json");
  EXPECT_EQ(tab(0).input.view(), "x[1]");
}

TEST_F(OpenFocus, ATextShownReadOnlyTakesNoTyping) {
  // Over 2 MiB: read-only and virtualised.
  std::string text = "[";
  while (text.size() < 3u << 20) {
    text += "1234567,";
  }
  text += "0]";
  write(files() / "large.json", text);
  h.drop_file((files() / "large.json").string());
  frames();
  ASSERT_EQ(tab(0).title, "large.json");
  h.type_text("x");
  frames();
  EXPECT_TRUE(tab(0).input.view() == text);
  EXPECT_FALSE(tab(0).modified);
}

} // namespace
