// A window that shows Chinese and English text and the 43 icon glyphs in every text style at
// one zoom step, for the smoke test's screenshots, with the punctuation of a Chinese interface
// or, given "latin", of an English one. Usage: qn_glyph_sheet <scale> [latin]
#include "runtime/runner.hpp"
#include "theme/fonts.hpp"
#include "theme/theme.hpp"
#include "ui/icons.hpp"

#include <cstdio>
#include <cstdlib>
#include <imgui.h>
#include <string>

namespace {

class GlyphSheet final : public qn_app::runner::Application {
public:
  // Fonts are installed before the scale and punctuation choice are set on them. The icon line is
  // built here once, each glyph followed by a space, and is redrawn unchanged in every style.
  GlyphSheet(qn_app::gui::Gui& gui, float scale, bool latin) : scale_(scale) {
    qn_app::theme::fonts::install(gui.fonts());
    gui.fonts().set_scale(scale);
    gui.fonts().set_punctuation(latin ? qn_app::theme::fonts::Punctuation::Latin
                                      : qn_app::theme::fonts::Punctuation::Chinese);
    for (auto glyph : qn_app::ui::ICON_GLYPHS) {
      icons_ += glyph;
      icons_ += ' ';
    }
  }
  void update(qn_app::gui::Gui& gui) override {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::Begin("sheet", nullptr, ImGuiWindowFlags_NoDecoration);
    // These names are indexed by the style's value cast to int, so they must follow the order of
    // the text style values.
    const char* names[] = {"Heading", "Body", "Small", "Button", "Monospace"};
    for (const auto& base : qn_app::theme::TEXT_STYLE_BASE_SIZES) {
      ImGui::PushFont(gui.fonts().font(base.style));
      // std::to_string of a float gives six decimals, and only four characters are kept: 1.5
      // becomes "1.500000", shown as "1.50", while 12.5 shows as "12.5".
      const std::string title = std::string(names[static_cast<int>(base.style)]) + " ×" +
                                std::to_string(scale_).substr(0, 4) +
                                "  已加载系统等宽字体 ▸ ▾ … • · — →";
      ImGui::TextUnformatted(title.c_str());
      ImGui::TextUnformatted("Quillnest: JSON workbench {\"key\": [1, 2.5, true, null]}");
      ImGui::TextUnformatted(icons_.c_str());
      const char* punctuation = "Search tools… “quoted” ‘single’ — × · 搜索工具…「引號」，句號。";
      // cover_text is called on this line alone, in the pushed font, before it is drawn; the title
      // line, which also holds non-ASCII text, is drawn without it.
      gui.fonts().cover_text(punctuation);
      ImGui::TextUnformatted(punctuation);
      ImGui::PopFont();
      ImGui::Separator();
    }
    ImGui::End();
  }

private:
  float scale_;
  std::string icons_;
};

} // namespace

int main(int argc, char** argv) {
  // No argument means a scale of 1, and an argument that is not a number gives 0 from strtof.
  const float scale = argc > 1 ? std::strtof(argv[1], nullptr) : 1.0f;
  const bool latin = argc > 2 && std::string(argv[2]) == "latin";
  qn_app::runner::WindowOptions options;
  options.title = "Quillnest glyph sheet";
  options.inner_size = {1400, 900};
  // The clipboard handed to the factory is unused, because the sheet only draws.
  auto result = qn_app::runner::run_native("Quillnest", options,
                                           [&](qn_app::gui::Gui& gui, qn_platform::Clipboard&) {
                                             return std::make_unique<GlyphSheet>(gui, scale, latin);
                                           });
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", qn_app::runner::debug_text(result.error()).c_str());
    return 1;
  }
  return 0;
}
