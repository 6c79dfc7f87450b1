#pragma once
// The fonts of the window: the embedded CJK and icon fonts, an installed CJK and monospace
// family when there is one, placed in the framework's proportional and monospace lists and
// handed to the font atlas. The pieces live beside this module: the definitions
// (font_definitions), where fonts come from (font_sources), which characters the atlas holds
// (glyph_coverage) and the atlas itself (font_atlas).

#include "theme/font_atlas.hpp"
#include "theme/font_definitions.hpp"
#include "theme/font_sources.hpp"
#include "theme/glyph_coverage.hpp"

#include <filesystem>
#include <span>
#include <vector>

namespace qn_app::theme::fonts {

// What install needs from the outside world; tests replace every part.
struct InstallSources {
  std::span<const unsigned char> bundled_cjk;
  std::span<const unsigned char> icon_font;
  SystemFontDatabase* database = nullptr; // null: no installed fonts are looked up
  // Which installed font files may be read.
  OwnerRule font_file_rule = installed_by_system;
  // Folders searched for a monospace font file when no installed family is found; the
  // program itself names none.
  std::vector<std::filesystem::path> monospace_folders;
};

// Builds the program's definitions from the framework's defaults, logging every step.
FontDefinitions build_definitions(const InstallSources& sources);

// Builds the definitions from the embedded fonts and the installed families and hands them to
// the atlas; they take effect at its next rebuild (before the next frame).
void install(FontAtlas& atlas);

} // namespace qn_app::theme::fonts
