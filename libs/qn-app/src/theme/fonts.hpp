#pragma once

#include "theme/theme.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace qn_app::theme::fonts {

// Font family keys.
inline constexpr std::string_view BUNDLED_CJK = "qn-bundled-cjk";
inline constexpr std::string_view SYSTEM_CJK = "qn-system-cjk";
inline constexpr std::string_view SYSTEM_MONO = "qn-system-mono";
inline constexpr std::string_view BUNDLED_MONO = "qn-bundled-mono";
inline constexpr std::string_view PHOSPHOR_ICONS = "qn-phosphor-icons";
// The keys of the GUI framework's default fonts: Dear ImGui's built-in font (Basic Latin and
// Latin-1 only) and DejaVu Sans, embedded beside it for the symbols and marks the views draw
// (▸ ▾ and other characters neither the built-in nor the CJK font has).
inline constexpr std::string_view FRAMEWORK_DEFAULT = "imgui-default";
inline constexpr std::string_view FRAMEWORK_SYMBOLS = "dejavu-sans";

// Installed families tried in order.
inline constexpr std::array<std::string_view, 4> SYSTEM_CJK_FAMILIES = {
    "Microsoft YaHei UI", "Microsoft YaHei", "SimHei", "SimSun"};
inline constexpr std::array<std::string_view, 7> SYSTEM_MONO_FAMILIES = {
    "JetBrains Mono", "Cascadia Mono",    "Cascadia Code", "Consolas",
    "Menlo",          "DejaVu Sans Mono", "Noto Sans Mono"};

// Where fonts::add_font puts a key in the two family lists.
enum class FontPlacement : std::uint8_t { MonospaceFirst = 0, ProportionalFirst = 1, Fallback = 2 };

enum class FontFamily : std::uint8_t { Proportional = 0, Monospace = 1 };

// Font bytes that are either borrowed (embedded in the program, alive for the whole run) or
// owned (copied from a system font or a font file).
class FontBytes {
public:
  FontBytes() = default;
  static FontBytes borrowed(std::span<const unsigned char> bytes);
  static FontBytes owned(std::vector<unsigned char> bytes);
  std::span<const unsigned char> view() const { return view_; }

private:
  std::shared_ptr<const std::vector<unsigned char>> owner_;
  std::span<const unsigned char> view_;
};

// A font to register: its family or label, its bytes and the face index within the file.
struct Font {
  std::string family;
  FontBytes bytes;
  int face_index = 0;
};

// Font data stored under a key. `framework_default` stands for Dear ImGui's built-in font,
// which has no bytes of ours.
struct FontData {
  FontBytes bytes;
  int face_index = 0;
  bool framework_default = false;
};

// Font data by key and the ordered key list of each family.
struct FontDefinitions {
  std::map<std::string, FontData, std::less<>> font_data;
  std::map<FontFamily, std::vector<std::string>> families;

  // The framework's defaults: its built-in font, then the symbols font, in both families.
  static FontDefinitions framework_defaults();
};

// Registers `font` under `key` (replacing an entry of that key) and places the key.
void add_font(FontDefinitions& definitions, std::string_view key, Font font,
              FontPlacement placement);

// A face found by an installed-font query: bytes in memory, or a file path and face index.
struct SystemFace {
  std::vector<unsigned char> bytes; // used when `path` is empty
  std::filesystem::path path;
  int face_index = 0;
};

// The installed-font database: a query by family name with normal weight, stretch and style.
class SystemFontDatabase {
public:
  virtual ~SystemFontDatabase() = default;
  virtual std::optional<SystemFace> query(std::string_view family) = 0;
};

// fontconfig behind SystemFontDatabase. fontconfig always substitutes some face, so a
// match counts only when its family is the one asked for.
class FontconfigDatabase final : public SystemFontDatabase {
public:
  FontconfigDatabase();
  ~FontconfigDatabase() override;
  FontconfigDatabase(const FontconfigDatabase&) = delete;
  FontconfigDatabase& operator=(const FontconfigDatabase&) = delete;
  std::optional<SystemFace> query(std::string_view family) override;

private:
  void* config_ = nullptr; // FcConfig*
};

// The first family of the list that is installed and readable, with its bytes copied out of a
// read-only mapping of its file.
std::optional<Font> load_system_font(SystemFontDatabase& database,
                                     std::span<const std::string_view> families);

// Folders searched for a monospace font file, in order.
std::vector<std::filesystem::path>
monospace_font_folders(const std::filesystem::path& source_fonts_dir,
                       const std::optional<std::filesystem::path>& executable_path);

struct FontFile {
  std::filesystem::path path;
  std::vector<unsigned char> bytes;
};

// The first readable file whose name contains "mono" (ASCII case-insensitive) with the
// extension ttf, otf or ttc, searching the folders in order.
std::optional<FontFile> find_monospace_font_file(std::span<const std::filesystem::path> folders);

// What install needs from the outside world; tests replace every part.
struct InstallSources {
  std::span<const unsigned char> bundled_cjk;
  std::span<const unsigned char> icon_font;
  SystemFontDatabase* database = nullptr; // null: no installed fonts are looked up
  std::vector<std::filesystem::path> monospace_folders;
};

// The sources of this program: its embedded fonts, fontconfig and the monospace folders.
std::span<const unsigned char> embedded_cjk_font();
std::span<const unsigned char> embedded_icon_font();
std::span<const unsigned char> embedded_symbol_font();
std::filesystem::path source_fonts_dir();
std::optional<std::filesystem::path> executable_path();

// Builds the program's definitions from the framework's defaults, logging every step.
FontDefinitions build_definitions(const InstallSources& sources);

class FontAtlas;

// Builds the definitions from this program's sources and hands them to the atlas; they take
// effect at its next rebuild (before the next frame).
void install(FontAtlas& atlas);

// The code points every atlas holds from the start: Basic Latin and Latin-1, every non-ASCII
// character of the program's texts (catalogs, error templates, views), the icon glyphs and the
// marks the views draw.
std::span<const char32_t> base_code_points();

// The largest atlas side of our own, whatever the GPU takes: a 16384-pixel square would hold
// 1 GiB of RGBA pixels, 8192 at most a quarter of that.
inline constexpr int MAX_ATLAS_SIDE = 8192;
// The largest texture side assumed when the GPU has not said.
inline constexpr int DEFAULT_MAX_TEXTURE_SIZE = MAX_ATLAS_SIDE;

// Dear ImGui's font atlas fed from FontDefinitions: one merged font per distinct text style
// size and family, rebuilt between frames when the zoom or the screen's scale changes or when
// user text brings a character that the atlas does not hold yet.
//
// Sizes stay in points: on a screen with a content scale the glyphs are rasterised that much
// finer and their metrics brought back to points, so the framework draws them at 1 ÷ scale.
// The texture never exceeds the GPU's bound: a rebuild that would not fit first drops
// oversampling, then leaves the characters added since the last atlas that fitted to the
// fallback glyph (with a warning, once per run), and as a last resort rasterises coarser.
class FontAtlas {
public:
  explicit FontAtlas(ImFontAtlas* atlas);

  void set_definitions(FontDefinitions definitions);
  const FontDefinitions& definitions() const { return definitions_; }

  // The zoom; the atlas is rasterised at the scaled sizes so that text stays sharp.
  void set_scale(float scale);
  float scale() const { return scale_; }

  // Pixels per point of the screen the window is on (1 on ordinary screens, 2 on most HiDPI
  // ones); values outside 0.25..8 count as 1.
  void set_content_scale(float scale);
  float content_scale() const { return content_scale_; }

  // The largest texture side the GPU takes (GL_MAX_TEXTURE_SIZE); kept within 256 and
  // MAX_ATLAS_SIDE.
  void set_max_texture_size(int pixels);
  int max_texture_size() const { return max_texture_size_; }

  // Makes sure every character of `utf8` is in the atlas from the next frame on. Cheap for
  // characters already requested; invalid UTF-8 is skipped.
  void cover_text(std::string_view utf8);
  void cover_code_point(char32_t code_point);
  bool is_covered(char32_t code_point) const;

  bool needs_rebuild() const { return dirty_; }
  // Rebuilds the framework's atlas (CPU side) within the texture bound; false when it could
  // only be built with the framework's own font (or not at all).
  bool rebuild();

  // The font of a text style; null before the first rebuild.
  ImFont* font(TextStyle style) const { return style_fonts_[static_cast<std::size_t>(style)]; }
  // Whether the style's font has a glyph of its own for the code point (no fallback).
  bool has_glyph(TextStyle style, char32_t code_point) const;

  // What the last rebuild made: texture size in pixels, oversampling, and pixels per point.
  int texture_width() const;
  int texture_height() const;
  int oversample() const { return oversample_; }
  float pixels_per_point() const { return pixels_per_point_; }

  ImFontAtlas* imgui_atlas() const { return atlas_; }

private:
  using CodePointSet = std::vector<std::uint64_t>; // bit set over all code points
  bool build(const CodePointSet& set, int oversample, float pixels_per_point, int texture_width);
  void build_framework_font_only();

  ImFontAtlas* atlas_;
  FontDefinitions definitions_;
  float scale_ = 1.0f;
  float content_scale_ = 1.0f;
  int max_texture_size_ = DEFAULT_MAX_TEXTURE_SIZE;
  CodePointSet covered_;
  // The characters of the last atlas that fitted; none before the first.
  CodePointSet fitted_;
  // Characters left to the fallback glyph because the atlas had no room for them; they are
  // tried again after the zoom or the screen's scale changes.
  CodePointSet refused_;
  bool warned_full_ = false;
  std::vector<std::uint32_t> ranges_; // the glyph ranges handed to the framework (ImWchar)
  std::array<ImFont*, TEXT_STYLE_COUNT> style_fonts_{};
  int oversample_ = 2;
  float pixels_per_point_ = 1.0f;
  bool dirty_ = true;
};

} // namespace qn_app::theme::fonts
