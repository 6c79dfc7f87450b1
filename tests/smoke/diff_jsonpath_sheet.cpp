// A window that shows the diff page after Compare (three differences, one of each kind, the
// second selected with its detail) or the JSONPath page after a run of $.store.book[*].author.
// For the smoke test's screenshots. Usage: qn_diff_jsonpath_sheet [diff|jsonpath] [dark|light]
#include "pages/diff_page.hpp"
#include "pages/jsonpath_page.hpp"
#include "pages/tab_pages.hpp"
#include "runtime/runner.hpp"
#include "theme/fonts.hpp"
#include "theme/theme.hpp"

#include <cstdio>
#include <imgui.h>
#include <qn_core/parse.hpp>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>
#include <utility>

namespace {

constexpr const char* LEFT = R"({
  "name": "Quillnest",
  "version": 1,
  "tags": ["json", "editor"],
  "legacy": true
})";
constexpr const char* RIGHT = R"({
  "name": "Quillnest",
  "version": 2,
  "tags": ["json", "editor", "格式化"]
})";
constexpr const char* STORE = R"({
  "store": {
    "book": [
      {"author": "Nigel Rees", "title": "Sayings of the Century", "price": 8.95},
      {"author": "Evelyn Waugh", "title": "Sword of Honour", "price": 12.99},
      {"author": "Herman Melville", "title": "Moby Dick", "price": 8.99},
      {"author": "J. R. R. Tolkien", "title": "The Lord of the Rings", "price": 22.99}
    ]
  }
})";

class DiffJsonPathSheet final : public qn_app::runner::Application {
public:
  DiffJsonPathSheet(qn_app::gui::Gui& gui, bool jsonpath, bool light)
      : catalog_(qn_i18n::Catalog::load()), jsonpath_(jsonpath), light_(light) {
    qn_app::theme::fonts::install(gui.fonts());
    // The program's own palettes, as the window shows them.
    qn_app::theme::apply(gui, light ? qn_app::theme::ThemeChoice::Light
                                    : qn_app::theme::ThemeChoice::Dark,
                         1.0f);
    catalog_.locale = qn_i18n::Locale::EnUs;
    gui.fonts().set_punctuation(qn_app::theme::fonts::Punctuation::Latin);
    const qn_app::ToolKind tool = jsonpath ? qn_app::ToolKind::JsonPath : qn_app::ToolKind::Diff;
    tabs_.new_tab(tool, catalog_.tr(tool.title_key()), qn_app::IndentStyle::TwoSpaces, false);
    qn_app::Tab& tab = tabs_.tabs.back();
    qn_app::pages::TabPages& pages = store_.of(tab);
    if (jsonpath) {
      // As after a validation of the document and a click on Run.
      tab.set_content(STORE, gui.now());
      store_.of(tab);
      tab.parsed = *qn_core::parse::parse_json(STORE, false, false);
      pages.jsonpath.query = "$.store.book[*].author";
      run_pending_ = true;
    } else {
      // As after Compare and one click on Next.
      tab.set_content(LEFT, gui.now());
      store_.of(tab);
      pages.diff.right_text = RIGHT;
      pages.diff.run(tab.input.view());
      pages.diff.selected = 1;
    }
  }

  void update(qn_app::gui::Gui& gui) override {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    qn_app::Tab& tab = tabs_.tabs.back();
    qn_app::pages::TabPages& pages = store_.of(tab);
    if (jsonpath_) {
      if (std::exchange(run_pending_, false)) {
        qn_app::pages::jsonpath_run(gui, tab, pages.jsonpath, catalog_, toasts_);
      }
      qn_app::pages::jsonpath_page(gui, tab, pages.jsonpath, pages, catalog_, toasts_, clipboard_);
    } else {
      qn_app::pages::diff_page(gui, tab, pages.diff, pages, catalog_, toasts_, clipboard_);
    }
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
  qn_app::TabList tabs_;
  qn_app::pages::TabPageStore store_;
  qn_platform::FakeClipboard clipboard_;
  bool jsonpath_;
  bool light_;
  // Run, as a click on the button asks for it, in the first frame.
  bool run_pending_ = false;
};

} // namespace

int main(int argc, char** argv) {
  const bool jsonpath = argc > 1 && std::string(argv[1]) == "jsonpath";
  const bool light = argc > 2 && std::string(argv[2]) == "light";
  qn_app::runner::WindowOptions options;
  options.title = "Quillnest diff and JSONPath sheet";
  options.inner_size = {1280, 760};
  auto result = qn_app::runner::run_native("Quillnest", options, [&](qn_app::gui::Gui& gui, qn_platform::Clipboard&) {
    return std::make_unique<DiffJsonPathSheet>(gui, jsonpath, light);
  });
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", qn_app::runner::debug_text(result.error()).c_str());
    return 1;
  }
  return 0;
}
