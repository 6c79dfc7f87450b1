// A window that shows the text editor on a JSON document with a parse error: colours, the
// line-number gutter with the error line, a selection and the find bar, for the smoke test's
// screenshots. Usage: qn_editor_sheet [dark|light]
#include "runtime/runner.hpp"
#include "model/tab.hpp"
#include "theme/fonts.hpp"
#include "pages/input_editor.hpp"
#include "ui/editor_state.hpp"
#include "ui/find_bar.hpp"

#include <cstdio>
#include <imgui.h>
#include <qn_core/parse.hpp>
#include <qn_i18n/catalog.hpp>
#include <string>

namespace {

// The missing comma after "indent": 2 is the parse error the sheet shows, while the escapes, the
// non-ASCII text and the long last value give the editor's colouring and soft wrap something to
// draw.
constexpr const char* DOCUMENT = R"({
  "name": "Quillnest",
  "version": 1.25,
  "released": true,
  "license": null,
  "tags": ["json", "editor", "格式化", "校验"],
  "authors": [
    {"name": "Ada", "email": "ada@example.com", "commits": 1024},
    {"name": "林", "email": "lin@example.com", "commits": -3.5e2}
  ],
  "settings": {
    "indent": 2
    "sortKeys": false,
    "escaped": "tab\tquote\" backslash\\ \u00e9 😀"
  },
  "description": "A long line that wraps at the width of the pane, so that the soft wrap of the editor shows: the rows after the first of this line carry no line number of their own, and the colours go on across the wrap."
}
)";

// The constructor sets up all state once. Then each frame, update draws the status line and the
// editor pane, and it makes the selection in the first frame whose editor area has been drawn.
class EditorSheet final : public qn_app::runner::Application {
public:
  EditorSheet(qn_app::gui::Gui& gui, bool light)
      : catalog_(qn_i18n::Catalog::load()), light_(light) {
    qn_app::theme::fonts::install(gui.fonts());
    qn_app::theme::apply(gui,
                         light ? qn_app::theme::ThemeChoice::Light : qn_app::theme::ThemeChoice::Dark,
                         1.0f);
    catalog_.locale = qn_i18n::Locale::EnUs;
    tabs_.new_tab(qn_app::ToolKind::Editor, "sheet", qn_app::IndentStyle::TwoSpaces, false);
    qn_app::Tab& tab = tabs_.tabs.back();
    tab.set_content(DOCUMENT, gui.now());
    // Only a failure is kept: tab.parse_error feeds the "line N: message" status drawn above the
    // editor pane.
    if (auto parsed = qn_core::parse::parse_json(tab.input, false, false); !parsed) {
      tab.parse_error = parsed.error();
    }
    // The find bar is opened by open_replace first, and only then given "email" to search for and
    // "mail" as the replacement.
    qn_app::editor::open_replace(editor_);
    editor_.search = "email";
    editor_.replacement = "mail";
  }
  void update(qn_app::gui::Gui& gui) override {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::Begin("editor", nullptr, ImGuiWindowFlags_NoDecoration);
    qn_app::Tab& tab = tabs_.tabs.back();
    // The selection waits until the editor reports its area as drawn, and it happens once:
    // selected_ is set even when there are fewer than two matches, so it is never tried again.
    if (!selected_ && editor_.area.drawn) {
      // The second match selected, as after pressing Next.
      const auto matches =
          qn_app::ui::find_replace::find_matches(tab.input.view(), {"email", false, false});
      // DOCUMENT has "email" twice, as keys of the two authors, so matches[1] is the key in the
      // second author's object, and current_match is set to follow it.
      if (matches.size() > 1) {
        editor_.current_match = 1;
        qn_app::editor::select_range(tab, editor_, matches[1].first, matches[1].second, gui);
      }
      selected_ = true;
    }
    if (tab.parse_error) {
      const std::string status =
          "line " + std::to_string(tab.parse_error->line) + ": " + tab.parse_error->message;
      ImGui::TextUnformatted(status.c_str());
    }
    // The pane takes 0.62 of the width left in the window, a little under 744 of 1200 pixels. Its
    // height of 0 fills the rest of the window below the status line.
    ImGui::BeginChild("left", ImVec2(ImGui::GetContentRegionAvail().x * 0.62f, 0));
    qn_app::editor::show(gui, tab, editor_, catalog_, toasts_);
    ImGui::EndChild();
    ImGui::End();
    toasts_.show(gui);
  }
  std::array<float, 4> clear_color() const override {
    return light_ ? std::array<float, 4>{0.95f, 0.95f, 0.95f, 1.0f}
                  : std::array<float, 4>{0.03f, 0.03f, 0.03f, 1.0f};
  }

private:
  qn_i18n::Catalog catalog_;
  qn_app::ui::Toasts toasts_;
  qn_app::ui::EditorState editor_;
  qn_app::TabList tabs_;
  bool light_;
  bool selected_ = false;
};

} // namespace

// Any first argument other than "light", or none at all, gives the dark theme.
int main(int argc, char** argv) {
  const bool light = argc > 1 && std::string(argv[1]) == "light";
  qn_app::runner::WindowOptions options;
  options.title = "Quillnest editor sheet";
  options.inner_size = {1200, 760};
  auto result = qn_app::runner::run_native("Quillnest", options, [&](qn_app::gui::Gui& gui,
                                                                   qn_platform::Clipboard&) {
    return std::make_unique<EditorSheet>(gui, light);
  });
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", qn_app::runner::debug_text(result.error()).c_str());
    return 1;
  }
  return 0;
}
