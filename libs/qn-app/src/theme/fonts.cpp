/*
 * Builds the font definitions the atlas uses, starting from the framework's defaults. In order, it
 * adds the embedded CJK font at the head of the proportional list, then an installed CJK family as
 * a fallback, then one monospace font, then the icon font as a fallback. Installed families are
 * looked up only when a font database is given. The monospace font is an installed family if one
 * loads, else a file found in the given folders, else nothing. install fills the sources from the
 * embedded fonts and a fontconfig database, then hands the result to the atlas.
 */
#include "theme/fonts.hpp"

#include "runtime/log.hpp"

namespace qn_app::theme::fonts {
namespace {

constexpr std::string_view TARGET = "qn_app::theme::fonts";

} // namespace

FontDefinitions build_definitions(const InstallSources& sources) {
  FontDefinitions defs = FontDefinitions::framework_defaults();

  log::event(spdlog::level::info, TARGET, "已加载内嵌苹方字体");
  add_font(defs, BUNDLED_CJK, Font{"", FontBytes::borrowed(sources.bundled_cjk), 0},
           FontPlacement::ProportionalFirst);

  if (sources.database != nullptr) {
    if (auto cjk =
            load_system_font(*sources.database, SYSTEM_CJK_FAMILIES, sources.font_file_rule)) {
      log::event(spdlog::level::info, TARGET, "已加载系统 CJK 字体作为兜底",
                 {{"family", cjk->family}});
      add_font(defs, SYSTEM_CJK, std::move(*cjk), FontPlacement::Fallback);
    }
  }

  // Without a database no installed family is tried, so the folder search below is the only
  // monospace source.
  std::optional<Font> mono;
  if (sources.database != nullptr) {
    mono = load_system_font(*sources.database, SYSTEM_MONO_FAMILIES, sources.font_file_rule);
  }
  if (mono) {
    log::event(spdlog::level::info, TARGET, "已加载系统等宽字体", {{"family", mono->family}});
    add_font(defs, SYSTEM_MONO, std::move(*mono), FontPlacement::MonospaceFirst);
  } else if (auto file = find_monospace_font_file(sources.monospace_folders)) {
    log::event(spdlog::level::info, TARGET, "已加载内置等宽子集字体",
               {{"path", file->path.string()}});
    add_font(defs, BUNDLED_MONO,
             Font{file->path.filename().string(), FontBytes::owned(std::move(file->bytes)), 0},
             FontPlacement::MonospaceFirst);
  } else {
    log::event(spdlog::level::warn, TARGET,
               "未找到系统等宽字体，也未找到内置等宽子集字体，编辑器将使用界面框架的默认等宽字体");
  }

  add_font(defs, PHOSPHOR_ICONS, Font{"", FontBytes::borrowed(sources.icon_font), 0},
           FontPlacement::Fallback);
  log::event(spdlog::level::debug, TARGET, "已注册 Phosphor 图标字体");
  return defs;
}

void install(FontAtlas& atlas) {
  // The database lives only for this call; build_definitions runs to completion before it is
  // destroyed.
  FontconfigDatabase database;
  InstallSources sources;
  sources.bundled_cjk = embedded_cjk_font();
  sources.icon_font = embedded_icon_font();
  sources.database = &database;
  atlas.set_definitions(build_definitions(sources));
}

} // namespace qn_app::theme::fonts
