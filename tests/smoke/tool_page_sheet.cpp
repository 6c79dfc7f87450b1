// A window that shows the shared tool page with real jobs: a sample document opened in a Parse
// tab and formatted (the document with its gutter on the left, the formatted output with the
// summary line on the right), or in a Convert tab converted by the yaml converter (its options
// and the YAML output). For the smoke test's screenshots. Usage: qn_tool_page_sheet [parse|convert]
#include "app/app.hpp"
#include "pages/tool_page.hpp"
#include "runtime/runner.hpp"
#include "theme/fonts.hpp"

#include <cstdio>
#include <imgui.h>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>

namespace {

constexpr const char* DOCUMENT = R"({"name":"Quillnest","version":1.25,"released":true,
"license":null,"tags":["json","editor","格式化","校验"],
"authors":[{"name":"Ada","email":"ada@example.com","commits":1024},
{"name":"林","email":"lin@example.com","commits":-3.5e2}],
"settings":{"indent":2,"sortKeys":false,"escaped":"tab\tquote\" é"}})";

qn_platform::config::Settings sheet_settings() {
  qn_platform::config::Settings settings;
  settings.history.enabled = false;
  return settings;
}

class ToolPageSheet final : public qn_app::runner::Application {
public:
  ToolPageSheet(qn_app::gui::Gui& gui, bool convert)
      : catalog_(qn_i18n::Catalog::load()), app_(sheet_settings(), qn_app::jobs::JobSystem(2), clipboard_),
        convert_(convert) {
    qn_app::theme::fonts::install(gui.fonts());
    catalog_.locale = qn_i18n::Locale::EnUs;
    const qn_app::ToolKind tool = convert ? qn_app::ToolKind::Convert : qn_app::ToolKind::Parse;
    app_.tabs.new_tab(tool, catalog_.tr(tool.title_key()), qn_app::IndentStyle::TwoSpaces, false);
    app_.tabs.active_tab()->set_content(DOCUMENT, gui.now());
  }

  void update(qn_app::gui::Gui& gui) override {
    app_.poll_jobs(gui);
    if (!started_) {
      // As if the user pressed Format (Parse) or Convert (Convert) once the document is open.
      started_ = true;
      convert_ ? app_.start_convert() : app_.start_format();
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    qn_app::Tab& tab = *app_.tabs.active_tab();
    const qn_app::pages::ToolPageRequests requests =
        qn_app::pages::tool_page({gui, tab, app_.pages_of(tab), catalog_, app_.toasts, clipboard_});
    ImGui::End();
    if (requests.format) {
      app_.start_format();
    } else if (requests.minify) {
      app_.start_minify();
    } else if (requests.json5) {
      app_.start_json5();
    } else if (requests.convert) {
      app_.start_convert();
    }
    app_.toasts.show(gui);
  }

private:
  qn_i18n::Catalog catalog_;
  qn_platform::FakeClipboard clipboard_;
  qn_app::App app_;
  bool convert_;
  bool started_ = false;
};

} // namespace

int main(int argc, char** argv) {
  const bool convert = argc > 1 && std::string(argv[1]) == "convert";
  qn_app::runner::WindowOptions options;
  options.title = "Quillnest tool page sheet";
  options.inner_size = {1280, 760};
  auto result = qn_app::runner::run_native("Quillnest", options, [&](qn_app::gui::Gui& gui, qn_platform::Clipboard&) {
    return std::make_unique<ToolPageSheet>(gui, convert);
  });
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", qn_app::runner::debug_text(result.error()).c_str());
    return 1;
  }
  return 0;
}
