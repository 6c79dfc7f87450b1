// The program's own application object in a window, made as quillnest makes it (settings,
// theme and language from the user's folders; the files opened as from the command line),
// plus the one step a click on the shell would take:
//   tree <file>     the file's Parse tab shows its Tree view, $.items expanded once parsed;
//   table <file>    the file's Parse tab shows its Table view;
//   jsonpath <file> the file's tab shows the JSONPath page;
//   history         a History tab over the store as found (records another run left);
//   about           the About window open over the start page, in a 900 by 600 window;
//   diff            a Diff tab with a document on the left and its find and replace bar open,
//                   in a 900 by 600 window;
//   diff-details    a Diff tab after Compare, its one difference at a path and with values
//                   wider than the page selected, in a 900 by 600 window;
//   json5           a JSON5 tab holding strings in single and double quotes, each holding the
//                   other quote, in a 900 by 600 window.
// For the smoke scripts it prints, once they are shown, the tree's rows ("row: <path>"), the
// table's rows ("row: <label> <type>") or the listed records ("record: <tool> <title>"); on
// the Diff tab the right field's box in window points whenever it moves ("right-box: <x0> <y0>
// <x1> <y1>") and the right text whenever it changes ("right: <text>").
// Usage: qn_app_sheet tree|table|jsonpath <file>
//        qn_app_sheet history|about|diff|diff-details|json5
#include "app/app.hpp"
#include "pages/table_view.hpp"
#include "runtime/runner.hpp"
#include "ui/find_bar.hpp"

#include <cstdio>
#include <filesystem>
#include <imgui.h>
#include <imgui_internal.h>
#include <memory>
#include <string>
#include <string_view>

namespace {

enum class Mode { Tree, Table, JsonPath, History, About, Diff, DiffDetails, Json5 };

// A difference wider than the page in every part: its path, its old and its new value.
constexpr const char* LONG_KEY =
    "quarterly_customer_orders_export_with_a_very_long_member_name_数据_2024_final_version_"
    "that_runs_past_the_edge_of_the_page";
std::string long_document(std::string_view value) {
  return std::string(R"({"orders": {"region": {")") + LONG_KEY + R"(": ")" + std::string(value) +
         R"("}}})";
}

constexpr const char* JSON5_SAMPLE = R"(// JSON5: strings in either quote
{
  'name': 'Quillnest',
  "quote": 'She said "hello" and left',
  'apostrophe': "it's a double-quoted string",
  'escaped': 'it\'s a \\ and a \"',
  unquoted: [1, 2.5, true, null],
})";

// The child window of the right field on the Diff page, when drawn.
const ImGuiWindow* right_field_window() {
  for (const ImGuiWindow* w : GImGui->Windows) {
    if (w->Active &&
        std::string_view(w->Name).find("/qn-diff-right-text-scroll_") != std::string_view::npos) {
      return w;
    }
  }
  return nullptr;
}
enum class Step { Waiting, Expanded, Done };

class AppSheet final : public qn_app::runner::Application {
public:
  AppSheet(qn_app::gui::Gui& gui, qn_platform::Clipboard& clipboard, Mode mode,
           const std::filesystem::path& file)
      : app_(qn_app::App::create(gui, clipboard)), mode_(mode) {
    if (mode == Mode::About) {
      app_->about_open = true;
      return;
    }
    if (mode == Mode::Diff) {
      app_->open_tool(qn_app::ToolKind::Diff);
      qn_app::Tab& tab = *app_->tabs.active_tab();
      tab.set_content("{\n  \"name\": \"Quillnest\",\n  \"tags\": [\"json\", \"diff\"]\n}",
                      gui.now());
      qn_app::ui::EditorState& editor = app_->pages_of(tab).editor;
      qn_app::editor::open_replace(editor);
      editor.search = "a";
      return;
    }
    if (mode == Mode::DiffDetails) {
      app_->open_tool(qn_app::ToolKind::Diff);
      qn_app::Tab& tab = *app_->tabs.active_tab();
      tab.set_content(long_document("the value before the change, long enough to run past the "
                                    "edge of the page at this zoom"),
                      gui.now());
      qn_app::pages::DiffPageState& diff = app_->pages_of(tab).diff;
      diff.right_text = long_document("中文的新值 and the value after the change, also long "
                                      "enough to run past the edge of the page");
      (void)diff.run(tab.input.view());
      return;
    }
    if (mode == Mode::Json5) {
      app_->open_tool(qn_app::ToolKind::Json5);
      app_->tabs.active_tab()->set_content(JSON5_SAMPLE, gui.now());
      return;
    }
    if (mode == Mode::History) {
      app_->tabs.new_tab(qn_app::ToolKind::History, app_->i18n.tr("titles.history"),
                         qn_core::IndentStyle::TwoSpaces, false);
      return;
    }
    app_->open_path(file, gui);
    if (qn_app::Tab* tab = app_->tabs.active_tab()) {
      tab->result_view = mode == Mode::Tree ? qn_app::ResultView::Tree : qn_app::ResultView::Table;
      if (mode == Mode::JsonPath) {
        tab->tool = qn_app::ToolKind::JsonPath;
      }
    }
  }

  void update(qn_app::gui::Gui& gui) override {
    app_->ui(gui);
    if (mode_ == Mode::Diff) {
      report_right_field();
      return;
    }
    qn_app::Tab* tab = app_->tabs.active_tab();
    if (tab == nullptr || step_ == Step::Done || mode_ == Mode::About || mode_ == Mode::JsonPath ||
        mode_ == Mode::DiffDetails || mode_ == Mode::Json5) {
      return;
    }
    if (mode_ == Mode::History) {
      // The page has loaded the list on its first visit.
      for (const qn_platform::HistoryEntry& entry : app_->history_page.rows) {
        std::printf("record: %s %s\n", entry.tool.c_str(), entry.title.c_str());
      }
      finish();
    } else if (!tab->parsed) {
      return; // the validation has not landed yet
    } else if (mode_ == Mode::Table) {
      for (const qn_app::pages::TableRow& row : qn_app::pages::table_rows(tab->parsed)) {
        std::printf("row: %s %s\n", row.label.c_str(), std::string(row.type_name).c_str());
      }
      finish();
    } else if (step_ == Step::Waiting) {
      // As a click on the arrow of the items row: applied after the rows, shown next frame.
      qn_app::pages::TreeViewState& tree = app_->pages_of(*tab).tree;
      tree.expanded.insert("$.items");
      tree.dirty = true;
      gui.request_repaint();
      step_ = Step::Expanded;
    } else {
      for (const qn_app::pages::TreeRow& row : app_->pages_of(*tab).tree.rows) {
        std::printf("row: %s\n", row.path.c_str());
      }
      finish();
    }
  }

private:
  void finish() {
    std::fflush(stdout);
    step_ = Step::Done;
  }

  void report_right_field() {
    qn_app::Tab* tab = app_->tabs.active_tab();
    const ImGuiWindow* field = right_field_window();
    if (tab == nullptr || field == nullptr) {
      return;
    }
    const ImRect box = field->Rect();
    const std::string where = std::to_string(static_cast<int>(box.Min.x)) + " " +
                              std::to_string(static_cast<int>(box.Min.y)) + " " +
                              std::to_string(static_cast<int>(box.Max.x)) + " " +
                              std::to_string(static_cast<int>(box.Max.y));
    if (where != reported_box_) {
      reported_box_ = where;
      std::printf("right-box: %s\n", where.c_str());
    }
    const std::string& right = app_->pages_of(*tab).diff.right_text;
    if (right != reported_text_) {
      reported_text_ = right;
      std::printf("right: %s\n", right.c_str());
    }
    std::fflush(stdout);
  }

  std::unique_ptr<qn_app::App> app_;
  Mode mode_;
  Step step_ = Step::Waiting;
  std::string reported_box_;
  std::string reported_text_;
};

} // namespace

int main(int argc, char** argv) {
  const std::string mode_name = argc > 1 ? argv[1] : "";
  Mode mode = Mode::History;
  if (mode_name == "tree") {
    mode = Mode::Tree;
  } else if (mode_name == "table") {
    mode = Mode::Table;
  } else if (mode_name == "jsonpath") {
    mode = Mode::JsonPath;
  } else if (mode_name == "about") {
    mode = Mode::About;
  } else if (mode_name == "diff") {
    mode = Mode::Diff;
  } else if (mode_name == "diff-details") {
    mode = Mode::DiffDetails;
  } else if (mode_name == "json5") {
    mode = Mode::Json5;
  } else if (mode_name != "history") {
    std::fprintf(stderr, "usage: qn_app_sheet tree|table|jsonpath <file> | qn_app_sheet "
                         "history|about|diff|diff-details|json5\n");
    return 2;
  }
  const bool needs_file = mode == Mode::Tree || mode == Mode::Table || mode == Mode::JsonPath;
  if (needs_file && argc < 3) {
    std::fprintf(stderr, "%s: a file is needed\n", mode_name.c_str());
    return 2;
  }
  const std::filesystem::path file = needs_file ? argv[2] : "";
  qn_app::runner::WindowOptions options;
  options.title = "Quillnest app sheet";
  options.inner_size = mode == Mode::About || mode == Mode::Diff || mode == Mode::JsonPath ||
                               mode == Mode::DiffDetails || mode == Mode::Json5
                           ? std::pair{900, 600}
                           : std::pair{1280, 760};
  auto result = qn_app::runner::run_native(
      "Quillnest", options, [&](qn_app::gui::Gui& gui, qn_platform::Clipboard& clipboard) {
        return std::make_unique<AppSheet>(gui, clipboard, mode, file);
      });
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", qn_app::runner::debug_text(result.error()).c_str());
    return 1;
  }
  return 0;
}
