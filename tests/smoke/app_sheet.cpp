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
//                   other quote, in a 900 by 600 window;
//   history-locks <file>  the file's Parse tab, as quillnest opens a file from its command line.
// For the smoke scripts it prints, once they are shown, the tree's rows ("row: <path>"), the
// table's rows ("row: <label> <type>") or the listed records ("record: <tool> <title>"); on
// the Diff tab the right field's box in window points whenever it moves ("right-box: <x0> <y0>
// <x1> <y1>") and the right text whenever it changes ("right: <text>").
// Where the window drew a text, read back from the frame's draw lists (tests/smoke/
// drawn_text.hpp), in window pixels, printed after a line "report:" whenever it changes so that
// the last report is what the idle window shows:
//   diff-details    every row of text that ends with "…": "cut: <box of the …> <row's y0 y1>
//                   <clip x1> <row text without spaces>";
//   json5           the code theme's colours ("colour: <kind> <r> <g> <b>") and each part of the
//                   sample with the colour it should have, one line per row it is drawn on
//                   ("token: <kind> <box> <text>", "token-missing: <kind> <text>" when not
//                   found), a comment's kind being "comment";
//   history-locks   the sidebar's History card ("card: <box of its title>"), "document: parsed"
//                   once the file's tab is parsed and "history-rows: <count>" whenever the
//                   History page shows a new count of records.
// Usage: qn_app_sheet tree|table|jsonpath|history-locks <file>
//        qn_app_sheet history|about|diff|diff-details|json5
#include "app/app.hpp"
#include "drawn_text.hpp"
#include "pages/table_view.hpp"
#include "runtime/runner.hpp"
#include "shell/layout.hpp"
#include "theme/theme.hpp"
#include "ui/code_area.hpp"
#include "ui/find_bar.hpp"
#include "ui/fit_text.hpp"
#include "ui/json_lexer.hpp"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <imgui.h>
#include <imgui_internal.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Mode { Tree, Table, JsonPath, History, About, Diff, DiffDetails, Json5, HistoryLocks };

// A difference wider than the page in every part: its path, its old and its new value.
constexpr const char* LONG_KEY =
    "quarterly_customer_orders_export_with_a_very_long_member_name_数据_2024_final_version_"
    "that_runs_past_the_edge_of_the_page";
std::string long_document(std::string_view value) {
  return std::string(R"({"orders": {"region": {")") + LONG_KEY + R"(": ")" + std::string(value) +
         R"("}}})";
}

constexpr const char* JSON5_SAMPLE = R"(// JSON5: strings in either quote, don't mind the apostrophe
{
  'name': 'Quillnest',
  "quote": 'She said "hello" and left',
  'apostrophe': "it's a double-quoted string",
  'escaped': 'it\'s a \\ and a \"',
  'continued': 'first line \
second line', tail: true,
  unquoted: [1, 2.5, true, null],
})";

// Parts of the sample and the colour each should be drawn in: a key's, a string's, a number's,
// a literal's, or for the comment none of these. The apostrophe in the comment opens no string;
// the first "true" follows the string continued onto its next line: that string ended where it
// should.
struct SamplePart {
  const char* kind;
  const char* text;
};
constexpr SamplePart JSON5_PARTS[] = {
    {"comment", "// JSON5: strings in either quote, don't mind the apostrophe"},
    {"key", "'name'"},
    {"string", "'Quillnest'"},
    {"key", "\"quote\""},
    {"string", "'She said \"hello\" and left'"},
    {"key", "'apostrophe'"},
    {"string", "\"it's a double-quoted string\""},
    {"key", "'escaped'"},
    {"string", R"('it\'s a \\ and a \"')"},
    {"string", R"('first line \)"},
    {"string", "second line'"},
    {"number", "2.5"},
    {"literal", "true"},
};
// The name of a token kind in the reports; kinds beyond these six by number.
std::string token_kind_name(std::size_t kind) {
  constexpr const char* NAMES[] = {"plain", "punctuation", "key", "string", "number", "literal"};
  return kind < std::size(NAMES) ? NAMES[kind] : "kind-" + std::to_string(kind);
}

// The rows of `rows` drawn in the child window of identity `id`, as one run of glyphs; `row_of`
// tells the row of each glyph.
std::vector<qn_smoke::DrawnGlyph> glyphs_of_window(const std::vector<qn_smoke::DrawnRow>& rows,
                                                   ImGuiID id, std::vector<std::size_t>& row_of) {
  std::vector<qn_smoke::DrawnGlyph> out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!qn_smoke::window_of_id(rows[r].window, id)) {
      continue;
    }
    for (const qn_smoke::DrawnGlyph& g : rows[r].glyphs) {
      out.push_back(g);
      row_of.push_back(r);
    }
  }
  return out;
}

// Report lines for where each part of the JSON5 sample is drawn in the code area `id`: one per
// row the part is drawn on.
std::string json5_parts_report(const std::vector<qn_smoke::DrawnRow>& rows, ImGuiID id) {
  std::vector<std::size_t> row_of;
  const std::vector<qn_smoke::DrawnGlyph> glyphs = glyphs_of_window(rows, id, row_of);
  std::u32string drawn;
  for (const qn_smoke::DrawnGlyph& g : glyphs) {
    drawn.push_back(g.c);
  }
  std::string report;
  for (const SamplePart& part : JSON5_PARTS) {
    const std::u32string wanted = qn_smoke::without_spaces(part.text);
    const std::size_t at = drawn.find(wanted);
    if (at == std::u32string::npos) {
      report += std::string("token-missing: ") + part.kind + " " + part.text + "\n";
      continue;
    }
    for (std::size_t b = at; b < at + wanted.size();) {
      std::size_t e = b;
      ImVec2 lo(FLT_MAX, FLT_MAX);
      ImVec2 hi(-FLT_MAX, -FLT_MAX);
      std::u32string text;
      for (; e < at + wanted.size() && row_of[e] == row_of[b]; ++e) {
        lo = ImMin(lo, glyphs[e].min);
        hi = ImMax(hi, glyphs[e].max);
        text.push_back(glyphs[e].c);
      }
      report += std::string("token: ") + part.kind + " " + qn_smoke::pixel_box(lo, hi) + " " +
                qn_smoke::utf8(text) + "\n";
      b = e;
    }
  }
  return report;
}

// Report lines for every drawn row that ends with the cut mark.
std::string cut_rows_report(const std::vector<qn_smoke::DrawnRow>& rows) {
  const std::u32string mark = qn_smoke::without_spaces(qn_app::ui::CUT_MARK);
  std::string report;
  for (const qn_smoke::DrawnRow& row : rows) {
    const std::u32string text = row.text();
    if (!text.ends_with(mark)) {
      continue;
    }
    const qn_smoke::DrawnGlyph& last = row.glyphs.back();
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    report += "cut: " + qn_smoke::pixel_box(last.min, last.max) + " " +
              std::to_string(static_cast<int>(std::floor(row.min().y * scale.y))) + " " +
              std::to_string(static_cast<int>(std::ceil(row.max().y * scale.y))) + " " +
              std::to_string(static_cast<int>(std::floor(last.clip.z * scale.x))) + " " +
              qn_smoke::utf8(text) + "\n";
  }
  return report;
}

// The box of `title` drawn in the sidebar, or an empty text.
std::string sidebar_title_box(const std::vector<qn_smoke::DrawnRow>& rows, std::string_view title) {
  const std::u32string wanted = qn_smoke::without_spaces(title);
  for (const qn_smoke::DrawnRow& row : rows) {
    if (!row.window.starts_with(qn_app::shell::SIDEBAR_ID)) {
      continue;
    }
    const std::u32string text = row.text();
    if (const std::size_t at = text.find(wanted); at != std::u32string::npos) {
      return qn_smoke::pixel_box(row.glyphs[at].min, row.glyphs[at + wanted.size() - 1].max);
    }
  }
  return {};
}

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
    if (mode == Mode::HistoryLocks) {
      return;
    }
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
    if (mode_ == Mode::DiffDetails) {
      report(cut_rows_report(qn_smoke::drawn_rows()));
      return;
    }
    if (mode_ == Mode::Json5) {
      report_json5(gui);
      return;
    }
    if (mode_ == Mode::HistoryLocks) {
      report_history_locks();
      return;
    }
    qn_app::Tab* tab = app_->tabs.active_tab();
    if (tab == nullptr || step_ == Step::Done || mode_ == Mode::About || mode_ == Mode::JsonPath) {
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

  // Prints `lines` after a line "report:" when they differ from the last report.
  void report(const std::string& lines) {
    if (lines != reported_) {
      reported_ = lines;
      std::fputs(("report:\n" + lines).c_str(), stdout);
      std::fflush(stdout);
    }
  }

  void report_json5(const qn_app::gui::Gui& gui) {
    const qn_app::Tab* tab = app_->tabs.active_tab();
    if (tab == nullptr) {
      return;
    }
    const auto& theme = qn_app::theme::dark_in_use(gui)
                            ? qn_app::ui::json_lexer::dark_code_theme()
                            : qn_app::ui::json_lexer::light_code_theme();
    std::string lines;
    for (std::size_t kind = 0; kind < theme.colors.size(); ++kind) {
      const std::uint32_t c = theme.colors[kind];
      lines += "colour: " + token_kind_name(kind) + " " + std::to_string(c & 0xFF) + " " +
               std::to_string((c >> 8) & 0xFF) + " " + std::to_string((c >> 16) & 0xFF) + "\n";
    }
    lines += json5_parts_report(qn_smoke::drawn_rows(), qn_app::editor::scroll_area_id(tab->id));
    report(lines);
  }

  void report_history_locks() {
    const qn_app::Tab* tab = app_->tabs.active_tab();
    if (tab == nullptr) {
      return;
    }
    std::string lines;
    const std::string card =
        sidebar_title_box(qn_smoke::drawn_rows(),
                          app_->i18n.tr(qn_app::ToolKind(qn_app::ToolKind::History).title_key()));
    if (!card.empty()) {
      lines += "card: " + card + "\n";
    }
    if (tab->tool == qn_app::ToolKind::Parse && tab->parsed) {
      parsed_ = true;
    }
    if (parsed_) {
      lines += "document: parsed\n";
    }
    if (tab->tool == qn_app::ToolKind::History) {
      history_rows_ = std::to_string(app_->history_page.rows.size());
    }
    if (!history_rows_.empty()) {
      lines += "history-rows: " + history_rows_ + "\n";
    }
    report(lines);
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
  std::string reported_;
  bool parsed_ = false;
  std::string history_rows_;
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
  } else if (mode_name == "history-locks") {
    mode = Mode::HistoryLocks;
  } else if (mode_name != "history") {
    std::fprintf(stderr,
                 "usage: qn_app_sheet tree|table|jsonpath|history-locks <file> | qn_app_sheet "
                 "history|about|diff|diff-details|json5\n");
    return 2;
  }
  const bool needs_file = mode == Mode::Tree || mode == Mode::Table || mode == Mode::JsonPath ||
                          mode == Mode::HistoryLocks;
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
