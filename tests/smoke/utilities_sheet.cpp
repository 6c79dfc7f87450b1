// A window that shows the utilities page after "a b&c" was URL-encoded, "YWJj" typed for Base64
// (its output still empty), 1700000000 converted and five UUIDs generated, in the program's dark
// or light palette, for the smoke test's screenshot.
// Usage: qn_utilities_sheet [dark|light]
#include "pages/utilities.hpp"
#include "runtime/runner.hpp"
#include "theme/fonts.hpp"
#include "theme/theme.hpp"

#include <array>
#include <cstdio>
#include <ctime>
#include <imgui.h>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>

namespace {

namespace utilities = qn_app::pages::utilities;

class UtilitiesSheet final : public qn_app::runner::Application {
public:
  UtilitiesSheet(qn_app::gui::Gui& gui, bool light)
      : catalog_(qn_i18n::Catalog::load()), light_(light) {
    qn_app::theme::fonts::install(gui.fonts());
    // The program's own palettes, as the window shows them.
    qn_app::theme::apply(
        gui, light ? qn_app::theme::ThemeChoice::Light : qn_app::theme::ThemeChoice::Dark, 1.0f);
    catalog_.locale = qn_i18n::Locale::EnUs;
    gui.fonts().set_punctuation(qn_app::theme::fonts::Punctuation::Latin);
    state_.url_input = "a b&c";
    state_.url_output = utilities::percent_encode(state_.url_input);
    // An empty output field must still show where it is.
    state_.base64_input = "YWJj";
    state_.timestamp_input = "1700000000";
    if (auto texts = utilities::convert_timestamp(state_.timestamp_input,
                                                  utilities::local_offset_at(std::time(nullptr)))) {
      state_.timestamp_output = catalog_.tr("desktop.utilities.localTime") + ": " + texts->local +
                                "\n" + catalog_.tr("desktop.utilities.utcTime") + ": " +
                                texts->utc;
    }
    state_.uuids =
        utilities::generate_uuids(utilities::UUID_BATCH, utilities::system_random).value_or(
            std::vector<std::string>{});
  }
  void update(qn_app::gui::Gui& gui) override {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::Begin("utilities", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::BeginChild("qn-page-scroll");
    utilities::show(gui, state_, catalog_, toasts_, clipboard_);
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
  qn_platform::FakeClipboard clipboard_;
  qn_app::pages::UtilitiesState state_;
  bool light_;
};

} // namespace

int main(int argc, char** argv) {
  const bool light = argc > 1 && std::string(argv[1]) == "light";
  qn_app::runner::WindowOptions options;
  options.title = "Quillnest utilities sheet";
  options.inner_size = {1000, 900};
  auto result = qn_app::runner::run_native("Quillnest", options, [&](qn_app::gui::Gui& gui, qn_platform::Clipboard&) {
    return std::make_unique<UtilitiesSheet>(gui, light);
  });
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", qn_app::runner::debug_text(result.error()).c_str());
    return 1;
  }
  return 0;
}
