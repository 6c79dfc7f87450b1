// Memory running out on the window thread: the view that cannot be built shows the
// out-of-memory notice in its place, an action says so in an Error toast, and the program with
// every tab and text goes on. A failed build is not tried again in every frame.

#include "alloc_failure.hpp"
#include "app_fixture.hpp"
#include "area_text.hpp"
#include "shell/layout.hpp"
#include "ui/code_area.hpp"
#include "ui/icons.hpp"
#include "ui/line_index.hpp"

#include <GLFW/glfw3.h>
#include <chrono>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using qn_app::LineIndex;
using qn_app::ResultView;
using qn_app::gui::Gui;
using qn_app::harness::Harness;

// Allocations of this size or more fail while memory is short; the program's own small
// allocations of a frame stay below it.
constexpr std::size_t SHORT_OF_MEMORY = std::size_t{1} << 20;

// `count` lines of "1,", as lines of an array.
std::string lines_of_numbers(std::size_t count) {
  std::string text = "[\n";
  for (std::size_t i = 0; i < count; ++i) {
    text += "1,\n";
  }
  return text + "1\n]";
}

// ---- the line index -----------------------------------------------------------------------

// 300,000 lines: their starts need 2.4 MB, more than is to be had.
const std::string& long_text() {
  static const std::string text = lines_of_numbers(300'000);
  return text;
}

TEST(LineIndexOutOfMemory, LetsGoOfTheBuildAndTriesAgainOnlyForAnotherTextOrVersion) {
  const std::string& text = long_text();
  const std::string other = text + " ";
  // Each way of building, with what makes it try again: a build of the same text and version
  // must not, since it would only fail again in every frame.
  const struct {
    const char* name;
    std::function<bool(LineIndex&, const std::string&, std::optional<std::uint64_t>)> build;
    bool by_parts;
    const std::string* retry_text;
    std::optional<std::uint64_t> retry_version;
  } cases[] = {
      {"at once, tied to a version",
       [](LineIndex& index, const std::string& t, std::optional<std::uint64_t> v) {
         return index.starts_unless_out_of_memory(t, v) != nullptr;
       },
       false, &text, 2},
      {"at once, by the text alone",
       [](LineIndex& index, const std::string& t, std::optional<std::uint64_t> v) {
         return index.starts_unless_out_of_memory(t, v) != nullptr;
       },
       false, &other, std::nullopt},
      {"a part per frame",
       [](LineIndex& index, const std::string& t, std::optional<std::uint64_t> v) {
         int parts = 0;
         while (!index.build_within(t, *v, 64 * 1024)) {
           EXPECT_LT(++parts, 1000);
         }
         return !index.out_of_memory();
       },
       true, &text, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::uint64_t> version =
        c.retry_version ? std::optional<std::uint64_t>(1) : std::nullopt;
    LineIndex index;
    if (c.by_parts) {
      // The first parts go through; memory runs short half way.
      EXPECT_FALSE(index.build_within(text, 1, 64 * 1024));
      EXPECT_TRUE(index.indexing());
    }
    {
      const alloc_failure::FailAllocations out_of_memory(SHORT_OF_MEMORY);
      EXPECT_FALSE(c.build(index, text, version));
    }
    EXPECT_TRUE(index.out_of_memory());
    EXPECT_FALSE(index.built());
    EXPECT_FALSE(index.indexing());
    // With memory back, the same text and version stay failed: no frame scans them again.
    EXPECT_FALSE(c.build(index, text, version));
    EXPECT_FALSE(index.built());
    // Another output or revision tries again.
    ASSERT_TRUE(c.build(index, *c.retry_text, c.retry_version));
    EXPECT_FALSE(index.out_of_memory());
    const auto* starts = index.starts_unless_out_of_memory(*c.retry_text, c.retry_version);
    ASSERT_NE(starts, nullptr);
    EXPECT_EQ(starts->size(), 300'003u);
  }
}

TEST(LineIndexOutOfMemory, ColumnsOfALongLineAreFoundWithoutTheirMarks) {
  // Two million characters on one line, "é" every tenth: the marks of every 4096th character
  // would take 4 KB.
  std::string line;
  for (int i = 0; i < 200'000; ++i) {
    line += "é123456789";
  }
  LineIndex index;
  index.starts(line);
  for (const std::uint64_t column : {5000ull, 1'234'567ull, 2'200'000ull}) {
    LineIndex plenty;
    plenty.starts(line);
    const std::uint64_t want = plenty.column_offset(line, 0, column);
    const alloc_failure::FailAllocations out_of_memory(1024);
    EXPECT_EQ(index.column_offset(line, 0, column), want) << column;
  }
}

// ---- the whole program ----------------------------------------------------------------------

class OutOfMemoryTest : public AppFixture {
protected:
  static constexpr std::string_view NOTICE = "Out of memory; the task could not be completed";

  // A frame of the whole program while memory is short on the window thread.
  void short_frame() { h.frame(short_frame_fn); }
  // Frames, short of memory or not, until `done` holds; the workers run meanwhile.
  bool frames_until(const std::function<bool()>& done, bool short_of_memory) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      short_of_memory ? short_frame() : frame();
    }
    return true;
  }
  // Waits for the validation of the active tab's new text.
  void validated(bool short_of_memory) {
    h.advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(frames_until([&] { return tab(0).status.kind == qn_app::TabStatusKind::Done; },
                             short_of_memory));
    short_of_memory ? short_frame() : frame();
  }
  void format_and_wait(bool short_of_memory) {
    const std::uint64_t before = tab(0).output_version;
    run([](qn_app::App& a, Gui&) { a.start_format(); });
    ASSERT_TRUE(frames_until([&] { return tab(0).output_version != before; }, short_of_memory));
    short_of_memory ? short_frame() : frame();
  }
  // Each case starts from two new Parse tabs, the first active, and no toasts.
  void start_with_two_tabs() {
    app->tabs.tabs.clear();
    app->new_parse_tab();
    app->new_parse_tab();
    app->tabs.active = 0;
    app->toasts = {};
  }
  qn_app::pages::TreeViewState& tree() { return app->pages.of(tab(0)).tree; }
  std::string label(qn_app::ui::IconId icon, std::string_view key) {
    return qn_app::ui::icon_label(icon, app->i18n.tr(key));
  }
  // The start of the text drawn in one pane of the tool page ("qn-input-pane",
  // "qn-result-pane").
  std::string pane_text(std::string_view pane) {
    const std::string marker = "/" + std::string(pane) + "_";
    for (ImGuiWindow* w : h.context()->Windows) {
      const std::string_view name = w->Name;
      const std::size_t at = name.find(marker);
      if (w->Active && at != std::string_view::npos &&
          name.find('/', at + marker.size()) == std::string_view::npos) {
        return text_within(h, *w).substr(0, 300);
      }
    }
    return {};
  }
  std::size_t notice_toasts() const {
    std::size_t n = 0;
    for (const auto& [kind, message] : toasts()) {
      n += kind == qn_app::ui::ToastKind::Error && message == NOTICE;
    }
    return n;
  }

  Harness::FrameFn short_frame_fn = [this](Gui& g) {
    const alloc_failure::FailAllocations out_of_memory(SHORT_OF_MEMORY);
    app->ui(g);
  };
};

TEST_F(OutOfMemoryTest, EachWindowThreadBuildFailsAloneAndTheProgramGoesOn) {
  // A member name of 2 MiB: its tree row's path alone needs more than is to be had.
  const std::string long_member = "{\"" + std::string(2u << 20, 'k') + "\": 1}";
  // A million containers (a read-only input of 3 MB).
  std::string array_of_arrays = "[";
  for (int i = 0; i < 1'000'000; ++i) {
    array_of_arrays += "[],";
  }
  array_of_arrays += "[]]";
  // One line, formatted to 300,002.
  std::string numbers = "[1";
  for (int i = 0; i < 300'000; ++i) {
    numbers += ",1";
  }
  numbers += "]";
  // A million lines (a read-only input of 3 MB).
  const std::string many_lines = lines_of_numbers(1'000'000);
  // 300,000 lines, still edited in the code area (900 KB).
  const std::string editable_lines = lines_of_numbers(300'000);
  // Two documents that differ in 100,000 places: the list of differences alone needs more
  // than is to be had.
  std::string zeros = "[0";
  std::string ones = "[1";
  for (int i = 0; i < 100'000; ++i) {
    zeros += ",0";
    ones += ",1";
  }
  zeros += "]";
  ones += "]";

  const struct {
    const char* name;
    // The tab's text.
    const std::string* text;
    // Brings the tab to where the build starts, with memory to spare.
    std::function<void()> arrange;
    // Runs short of memory.
    std::function<void()> act;
    // The pane that shows the notice in place of the view; none: an action, whose Error toast
    // says it.
    const char* pane;
  } cases[] = {
      {"the lines of a Format result", &numbers, [&] { validated(false); },
       [&] { format_and_wait(true); }, "qn-result-pane"},
      {"the lines of a long input (read-only view)", &many_lines, [] {}, [&] { validated(true); },
       "qn-input-pane"},
      {"the lines of an editable input (code area)", &editable_lines, [] {},
       [&] {
         short_frame();
         short_frame();
       },
       "qn-input-pane"},
      {"comparing on the Diff page", &zeros,
       [&] {
         tab(0).tool = qn_app::ToolKind::Diff;
         app->pages.of(tab(0)).diff.right_text = ones;
         frame();
       },
       [&] {
         const auto compare = h.find(label(qn_app::ui::Run, "actions.compare"));
         ASSERT_TRUE(compare);
         h.click(*compare, short_frame_fn);
         // Nothing counts as compared: the page shows no "identical" and both texts stay.
         const qn_app::pages::DiffPageState& diff = app->pages.of(tab(0)).diff;
         EXPECT_FALSE(diff.compared);
         EXPECT_TRUE(diff.entries.empty());
         EXPECT_TRUE(diff.right_text == ones);
         EXPECT_EQ(h.drawn_text().find(app->i18n.tr("desktop.diff.identical")), std::string::npos);
       },
       nullptr},
      {"the tree's rows", &long_member, [&] { validated(false); },
       [&] {
         tab(0).result_view = ResultView::Tree;
         short_frame();
         short_frame();
       },
       "qn-result-pane"},
      {"expand all, a slice per frame", &array_of_arrays,
       [&] {
         validated(false);
         tab(0).result_view = ResultView::Tree;
         frame();
         ASSERT_TRUE(click(label(qn_app::ui::ExpandAll, "parse.expandAll")));
         ASSERT_TRUE(tree().expanding());
       },
       [&] { ASSERT_TRUE(frames_until([&] { return !tree().expanding(); }, true)); }, nullptr},
      {"copying the result", &numbers,
       [&] {
         validated(false);
         format_and_wait(false);
       },
       [&] {
         run([](qn_app::App& a, Gui& g) {
           const alloc_failure::FailAllocations out_of_memory(SHORT_OF_MEMORY);
           a.execute(qn_app::commands::Command::CopyResult, g);
         });
       },
       nullptr},
      {"copying a tree path", &long_member,
       [&] {
         validated(false);
         tab(0).result_view = ResultView::Tree;
         frame();
         frame();
       },
       [&] {
         const auto copy = h.find(label(qn_app::ui::Copy, "tree.copyPath"));
         ASSERT_TRUE(copy);
         h.click(*copy, short_frame_fn);
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_with_two_tabs();
    clipboard = {};
    tab(0).set_content(*c.text, h.now());
    c.arrange();
    const std::string output(tab(0).output.view());

    c.act();

    // Every tab and text is there; the failure shows where the user looks.
    ASSERT_EQ(tab_count(), 2u);
    EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(0));
    EXPECT_TRUE(tab(0).input.view() == *c.text);
    if (c.pane != nullptr) {
      EXPECT_NE(pane_text(c.pane).find(NOTICE), std::string::npos) << pane_text(c.pane);
      EXPECT_EQ(notice_toasts(), 0u);
    } else {
      EXPECT_TRUE(tab(0).output.view() == output);
      EXPECT_EQ(notice_toasts(), 1u);
      EXPECT_EQ(clipboard.text(), "");
    }
    // With memory back, later frames do not try again on their own: the notice stays, no
    // further toast comes, Expand all stays dropped and the open set is as it was.
    for (int i = 0; i < 3; ++i) {
      frame();
    }
    if (c.pane != nullptr) {
      EXPECT_NE(pane_text(c.pane).find(NOTICE), std::string::npos) << pane_text(c.pane);
    }
    EXPECT_EQ(notice_toasts(), c.pane != nullptr ? 0u : 1u);
    EXPECT_FALSE(tree().expanding());
    EXPECT_LE(tree().expanded.size(), 1u);
    // The program goes on: the other tab shows when chosen.
    app->tabs.active = 1;
    frame();
    EXPECT_EQ(pane_text("qn-result-pane").find(NOTICE), std::string::npos);
    EXPECT_NE(h.drawn_text().find("—"), std::string::npos);
  }
}

// ---- a page's frame -------------------------------------------------------------------------

// What a tab holds that a failed frame must leave as it was.
struct TabSnapshot {
  std::uint64_t id;
  qn_app::ToolKind tool;
  std::string title;
  std::string input;
  bool modified;
  std::uint64_t revision;
  friend bool operator==(const TabSnapshot&, const TabSnapshot&) = default;
};

class PageOutOfMemoryTest : public OutOfMemoryTest {
protected:
  static constexpr qn_app::gui::Modifiers CTRL{false, true, false, false};

  std::vector<TabSnapshot> snapshot() {
    std::vector<TabSnapshot> tabs;
    for (const qn_app::Tab& t : app->tabs.tabs) {
      tabs.push_back({t.id, t.tool, t.title, std::string(t.input.view()), t.modified, t.revision});
    }
    return tabs;
  }
  // Clicks into the active tab's editor, or into the active child window whose name holds
  // `marker`.
  void click_into(const char* marker) {
    // Apart from any click before: no double click.
    h.advance(std::chrono::seconds(1));
    if (marker == nullptr) {
      const auto area = h.find_id(qn_app::editor::text_area_id(tab(0).id));
      ASSERT_TRUE(area);
      h.tap(area->x0 + 20.0f, area->y0 + 5.0f);
      h.run_until_idle([&](Gui& g) { app->ui(g); });
      return;
    }
    for (ImGuiWindow* w : h.context()->Windows) {
      if (w->Active && std::string_view(w->Name).find(marker) != std::string_view::npos) {
        h.tap(w->Pos.x + w->Size.x * 0.5f, w->Pos.y + 10.0f);
        h.run_until_idle([&](Gui& g) { app->ui(g); });
        return;
      }
    }
    ADD_FAILURE() << "no window " << marker;
  }
  // What a frame left open of the framework's stacks once the application's part of it ends:
  // only the framework's own fallback window may stand, and the page's window holds no
  // identity pushed inside it.
  static std::string stacks_left_open() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    std::string open;
    const auto note = [&](const char* what, int size, int want) {
      if (size != want) {
        open += std::string(what) + " " + std::to_string(size) + "; ";
      }
    };
    note("windows", g.CurrentWindowStack.Size, 1);
    note("colours", g.ColorStack.Size, 0);
    note("style variables", g.StyleVarStack.Size, 0);
    note("fonts", g.FontStack.Size, 0);
    note("groups", g.GroupStack.Size, 0);
    note("popups", g.BeginPopupStack.Size, 0);
    note("item flags", g.ItemFlagsStack.Size, 1);
    const ImGuiWindow* page = ImGui::FindWindowByName(qn_app::shell::CENTRAL_ID);
    note("page identities", page != nullptr ? page->IDStack.Size : -1, 1);
    return open;
  }
  // A frame short of memory whose stacks are checked at its end.
  Harness::FrameFn checked_short_frame_fn = [this](Gui& g) {
    short_frame_fn(g);
    left_open += stacks_left_open();
  };
  std::string left_open;
  void set_clipboard(const std::string& text) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(h.context());
    ImGui::SetClipboardText(text.c_str());
    ImGui::SetCurrentContext(previous);
  }
};

// A text of `bytes` bytes in lines of 60 characters: an array of strings.
std::string long_document(std::size_t bytes) {
  std::string text = "[\n";
  while (text.size() < bytes) {
    text += "  \"" + std::string(52, 'a') + "\",\n";
  }
  return text + "  \"end\"\n]";
}

TEST_F(PageOutOfMemoryTest, APageThatRunsOutOfMemoryFailsItsFrameAloneAndEveryTabStaysAsItWas) {
  // More than is to be had, less than the editable limit.
  const std::string big = long_document(1'500'000);
  const std::string held = long_document(1'200'000);
  const struct {
    const char* name;
    qn_app::ToolKind tool;
    // The active tab's text.
    const std::string* text;
    // The field the user clicks into (a part of its scroll window's name); none: the editor.
    const char* field;
    // What the user does in the frames short of memory.
    std::function<void()> act;
  } cases[] = {
      {"a paste into the editor", qn_app::ToolKind::Parse, nullptr, nullptr,
       [&] {
         set_clipboard(big);
         h.press_key(GLFW_KEY_V, CTRL);
         h.run_until_idle(checked_short_frame_fn);
       }},
      {"typing into a text a validation has read", qn_app::ToolKind::Parse, &held, nullptr,
       [&] {
         // The validation takes a share of the text; it stays on view all the same: only an
         // edit needs a copy of its own.
         h.advance(std::chrono::milliseconds(300));
         ASSERT_TRUE(
             frames_until([&] { return tab(0).status.kind == qn_app::TabStatusKind::Done; }, true));
         h.frame(checked_short_frame_fn);
         EXPECT_NE(pane_text("qn-input-pane").find("aaaa"), std::string::npos);
         EXPECT_EQ(notice_toasts(), 0u);
         h.type_text("x");
         h.run_until_idle(checked_short_frame_fn);
       }},
      {"replace all in the find bar", qn_app::ToolKind::Parse, &held, nullptr,
       [&] {
         // The new text is more than is to be had: the failure comes from deep inside the
         // bar, with its fields and the panes around it open.
         qn_app::ui::EditorState& ed = app->pages.of(tab(0)).editor;
         ed.bar_open = true;
         ed.replace_visible = true;
         ed.search = "a";
         ed.replacement = "ab";
         frame();
         frame();
         const auto all = h.find("Replace all###qn-replace-all");
         ASSERT_TRUE(all);
         h.click(*all, checked_short_frame_fn);
       }},
      {"a paste into the Diff page's second text", qn_app::ToolKind::Diff, nullptr,
       "qn-diff-right-text",
       [&] {
         set_clipboard(big);
         h.press_key(GLFW_KEY_V, CTRL);
         h.run_until_idle(checked_short_frame_fn);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_with_two_tabs();
    left_open.clear();
    tab(0).tool = c.tool;
    tab(1).set_content("[2]", h.now());
    if (c.text != nullptr) {
      tab(0).set_content(*c.text, h.now());
    }
    tab(0).modified = false;
    app->pages.of(tab(0)).diff.right_text = "[3]";
    // The bars settle to their heights first.
    for (int i = 0; i < 3; ++i) {
      frame();
    }
    click_into(c.field);
    const std::vector<TabSnapshot> before = snapshot();

    c.act();

    // The frame failed alone: the tabs, their texts and marks are as they were, the Diff
    // page's second text too, and the notice says what happened, once.
    EXPECT_EQ(app->tabs.active, std::optional<std::size_t>(0));
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(app->pages.of(tab(0)).diff.right_text, "[3]");
    EXPECT_EQ(notice_toasts(), 1u);
    EXPECT_EQ(left_open, "");
    for (int i = 0; i < 3; ++i) {
      frame();
    }
    EXPECT_EQ(notice_toasts(), 1u);
    // The program goes on: typing lands in the field, as before.
    click_into(c.field);
    h.type_text("y");
    h.run_until_idle([&](Gui& g) { app->ui(g); });
    if (c.tool == qn_app::ToolKind::Diff) {
      EXPECT_EQ(app->pages.of(tab(0)).diff.right_text.size(), 4u);
    } else {
      EXPECT_EQ(tab(0).input.size(), before[0].input.size() + 1);
      EXPECT_TRUE(tab(0).modified);
    }
  }
}

} // namespace
