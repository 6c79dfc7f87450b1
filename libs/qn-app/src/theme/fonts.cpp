#include "theme/fonts.hpp"

#include "runtime/log.hpp"
#include "theme/atlas_measure.hpp"
#include "ui/icons.hpp"
#include "qn_json/unicode.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <fstream>
#include <imgui.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

extern "C" {
extern const unsigned char qn_embedded_cjk_font[];
extern const unsigned char qn_embedded_cjk_font_end[];
extern const unsigned char qn_embedded_icon_font[];
extern const unsigned char qn_embedded_icon_font_end[];
extern const unsigned char qn_embedded_symbol_font[];
extern const unsigned char qn_embedded_symbol_font_end[];
}

namespace qn_app::theme::fonts {
namespace {

constexpr std::string_view TARGET = "qn_app::theme::fonts";
constexpr char32_t MAX_CODE_POINT = 0x10FFFF;

// Every non-ASCII character of the program's own texts, gathered from the source tree at
// build time (catalogs, error templates, log and view texts).
constexpr char32_t PROGRAM_CODE_POINTS[] = {
#include "program_glyphs.inc"
};

// Marks the views draw besides their texts.
constexpr char32_t VIEW_MARKS[] = {U'▸', U'▾', U'…', U'•', U'·', U'—', U'→'};

std::vector<char32_t> make_base_code_points() {
  std::vector<char32_t> out;
  for (char32_t c = 0x20; c <= 0x7E; ++c) {
    out.push_back(c);
  }
  for (char32_t c = 0xA0; c <= 0xFF; ++c) {
    out.push_back(c);
  }
  out.insert(out.end(), std::begin(PROGRAM_CODE_POINTS), std::end(PROGRAM_CODE_POINTS));
  out.insert(out.end(), ui::ICON_CODE_POINTS.begin(), ui::ICON_CODE_POINTS.end());
  out.insert(out.end(), std::begin(VIEW_MARKS), std::end(VIEW_MARKS));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

const std::vector<char32_t>& base_set() {
  static const std::vector<char32_t> set = make_base_code_points();
  return set;
}

bool ascii_contains_mono(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower.find("mono") != std::string::npos;
}

// The extension: text after the last dot; none when the only dot is the first character.
std::optional<std::string> extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return std::nullopt;
  }
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return ext;
}

std::optional<std::vector<unsigned char>> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  if (in.bad()) {
    return std::nullopt;
  }
  return bytes;
}

// Copies a file's bytes out of a read-only mapping, which is closed before returning.
std::optional<std::vector<unsigned char>> copy_mapped_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  struct stat st {};
  std::optional<std::vector<unsigned char>> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      const auto* begin = static_cast<const unsigned char*>(map);
      out.emplace(begin, begin + size);
      ::munmap(map, size);
    }
  }
  ::close(fd);
  return out;
}

// A light check that the bytes start like a TrueType/OpenType font or collection and that the
// face index exists, so that the rasteriser is never handed arbitrary bytes.
bool looks_like_font(std::span<const unsigned char> bytes, int face_index) {
  if (bytes.size() < 12 || face_index < 0) {
    return false;
  }
  auto u32 = [&](std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
  };
  const std::uint32_t tag = u32(0);
  if (tag == 0x74746366) { // "ttcf"
    const std::uint32_t count = u32(8);
    if (static_cast<std::uint32_t>(face_index) >= count ||
        12 + 4 * static_cast<std::size_t>(count) > bytes.size()) {
      return false;
    }
    const std::uint32_t offset = u32(12 + 4 * static_cast<std::size_t>(face_index));
    return offset + 12 <= bytes.size();
  }
  return face_index == 0 &&
         (tag == 0x00010000 || tag == 0x4F54544F /* OTTO */ || tag == 0x74727565 /* true */);
}

} // namespace

FontBytes FontBytes::borrowed(std::span<const unsigned char> bytes) {
  FontBytes out;
  out.view_ = bytes;
  return out;
}

FontBytes FontBytes::owned(std::vector<unsigned char> bytes) {
  FontBytes out;
  auto owner = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
  out.view_ = std::span<const unsigned char>(*owner);
  out.owner_ = std::move(owner);
  return out;
}

FontDefinitions FontDefinitions::framework_defaults() {
  FontDefinitions defs;
  defs.font_data.emplace(std::string(FRAMEWORK_DEFAULT), FontData{{}, 0, true});
  defs.font_data.emplace(std::string(FRAMEWORK_SYMBOLS),
                         FontData{FontBytes::borrowed(embedded_symbol_font()), 0, false});
  defs.families[FontFamily::Proportional] = {std::string(FRAMEWORK_DEFAULT),
                                             std::string(FRAMEWORK_SYMBOLS)};
  defs.families[FontFamily::Monospace] = {std::string(FRAMEWORK_DEFAULT),
                                          std::string(FRAMEWORK_SYMBOLS)};
  return defs;
}

void add_font(FontDefinitions& definitions, std::string_view key, Font font,
              FontPlacement placement) {
  definitions.font_data.insert_or_assign(std::string(key),
                                         FontData{std::move(font.bytes), font.face_index, false});
  auto place = [&](FontFamily family, bool front) {
    auto it = definitions.families.find(family);
    if (it == definitions.families.end()) {
      return; // an absent family list is left alone
    }
    if (front) {
      it->second.insert(it->second.begin(), std::string(key));
    } else {
      it->second.emplace_back(key);
    }
  };
  switch (placement) {
  case FontPlacement::MonospaceFirst:
    place(FontFamily::Monospace, true);
    break;
  case FontPlacement::ProportionalFirst:
    place(FontFamily::Proportional, true);
    place(FontFamily::Monospace, false);
    break;
  case FontPlacement::Fallback:
    place(FontFamily::Proportional, false);
    place(FontFamily::Monospace, false);
    break;
  }
}

FontconfigDatabase::FontconfigDatabase() : config_(FcInitLoadConfigAndFonts()) {}

FontconfigDatabase::~FontconfigDatabase() {
  if (config_ != nullptr) {
    FcConfigDestroy(static_cast<FcConfig*>(config_));
  }
}

std::optional<SystemFace> FontconfigDatabase::query(std::string_view family) {
  auto* config = static_cast<FcConfig*>(config_);
  if (config == nullptr) {
    return std::nullopt;
  }
  const std::string name(family);
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) {
    return std::nullopt;
  }
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) {
    return std::nullopt;
  }
  std::optional<SystemFace> face;
  // fontconfig substitutes something for any name: accept the match only when one of its
  // family names is the one asked for.
  bool same_family = false;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(name.c_str())) == 0) {
      same_family = true;
      break;
    }
  }
  FcChar8* file = nullptr;
  if (same_family && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    face.emplace();
    face->path = reinterpret_cast<const char*>(file);
    face->face_index = index & 0xFFFF; // the upper bits name a variable-font instance
  }
  FcPatternDestroy(match);
  return face;
}

std::optional<Font> load_system_font(SystemFontDatabase& database,
                                     std::span<const std::string_view> families) {
  for (std::string_view family : families) {
    std::optional<SystemFace> face = database.query(family);
    if (!face) {
      continue;
    }
    std::vector<unsigned char> bytes;
    if (face->path.empty()) {
      bytes = std::move(face->bytes);
    } else {
      auto mapped = copy_mapped_file(face->path);
      if (!mapped) {
        continue;
      }
      bytes = std::move(*mapped);
    }
    if (!looks_like_font(bytes, face->face_index)) {
      continue;
    }
    return Font{std::string(family), FontBytes::owned(std::move(bytes)), face->face_index};
  }
  return std::nullopt;
}

std::vector<std::filesystem::path>
monospace_font_folders(const std::filesystem::path& source_fonts_dir,
                       const std::optional<std::filesystem::path>& executable_path) {
  std::vector<std::filesystem::path> out{source_fonts_dir};
  if (executable_path && executable_path->has_parent_path()) {
    const auto dir = executable_path->parent_path();
    out.push_back(dir / "assets/fonts");
    out.push_back(dir / "../assets/fonts");
    out.push_back(dir / "../Resources/assets/fonts");
  }
  return out;
}

std::optional<FontFile> find_monospace_font_file(std::span<const std::filesystem::path> folders) {
  for (const auto& folder : folders) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
      continue; // a folder that cannot be listed is skipped
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) {
        break;
      }
      const std::string name = it->path().filename().string();
      if (!qn_json::is_valid_utf8(name) || !ascii_contains_mono(name)) {
        continue;
      }
      const auto ext = extension_of(name);
      if (!ext || (*ext != "ttf" && *ext != "otf" && *ext != "ttc")) {
        continue;
      }
      auto bytes = read_whole_file(it->path());
      if (!bytes || !looks_like_font(*bytes, 0)) {
        continue;
      }
      return FontFile{it->path(), std::move(*bytes)};
    }
  }
  return std::nullopt;
}

std::span<const unsigned char> embedded_cjk_font() {
  return {qn_embedded_cjk_font,
          static_cast<std::size_t>(qn_embedded_cjk_font_end - qn_embedded_cjk_font)};
}

std::span<const unsigned char> embedded_icon_font() {
  return {qn_embedded_icon_font,
          static_cast<std::size_t>(qn_embedded_icon_font_end - qn_embedded_icon_font)};
}

std::span<const unsigned char> embedded_symbol_font() {
  return {qn_embedded_symbol_font,
          static_cast<std::size_t>(qn_embedded_symbol_font_end - qn_embedded_symbol_font)};
}

std::filesystem::path source_fonts_dir() {
  return std::filesystem::path(QN_APP_SOURCE_DIR) / "../../assets/fonts";
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || path.empty()) {
    return std::nullopt;
  }
  return path;
}

FontDefinitions build_definitions(const InstallSources& sources) {
  FontDefinitions defs = FontDefinitions::framework_defaults();

  log::event(spdlog::level::info, TARGET, "已加载内嵌苹方字体");
  add_font(defs, BUNDLED_CJK, Font{"", FontBytes::borrowed(sources.bundled_cjk), 0},
           FontPlacement::ProportionalFirst);

  if (sources.database != nullptr) {
    if (auto cjk = load_system_font(*sources.database, SYSTEM_CJK_FAMILIES)) {
      log::event(spdlog::level::info, TARGET, "已加载系统 CJK 字体作为兜底",
                 {{"family", cjk->family}});
      add_font(defs, SYSTEM_CJK, std::move(*cjk), FontPlacement::Fallback);
    }
  }

  std::optional<Font> mono;
  if (sources.database != nullptr) {
    mono = load_system_font(*sources.database, SYSTEM_MONO_FAMILIES);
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
  FontconfigDatabase database;
  InstallSources sources;
  sources.bundled_cjk = embedded_cjk_font();
  sources.icon_font = embedded_icon_font();
  sources.database = &database;
  sources.monospace_folders = monospace_font_folders(source_fonts_dir(), executable_path());
  atlas.set_definitions(build_definitions(sources));
}

std::span<const char32_t> base_code_points() {
  return base_set();
}

namespace {

constexpr std::size_t SET_WORDS = (MAX_CODE_POINT + 1 + 63) / 64;
// Tries at rasterising coarser before only the framework's font is left.
constexpr int COARSER_TRIES = 6;

bool test_bit(const std::vector<std::uint64_t>& set, char32_t cp) {
  return cp <= MAX_CODE_POINT && ((set[cp / 64] >> (cp % 64)) & 1);
}

// Inclusive runs of the set's code points, as pairs.
std::vector<std::uint32_t> runs_of(const std::vector<std::uint64_t>& set) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t word = 0; word < set.size(); ++word) {
    std::uint64_t bits = set[word];
    while (bits != 0) {
      const int bit = std::countr_zero(bits);
      const std::uint32_t cp = word * 64 + static_cast<std::uint32_t>(bit);
      if (!out.empty() && out.back() + 1 == cp) {
        out.back() = cp;
      } else {
        out.push_back(cp);
        out.push_back(cp);
      }
      bits &= bits - 1;
    }
  }
  return out;
}

// The texture width for a packed surface: the smallest power of two (at least 512) whose
// square holds it, at most the bound; 0 when even the bound's square cannot.
int texture_width_for(std::uint64_t surface, int bound) {
  const double needed = static_cast<double>(surface + CUSTOM_RECTS_SURFACE) / PACKING_EFFICIENCY;
  if (needed > static_cast<double>(bound) * static_cast<double>(bound)) {
    return 0;
  }
  int width = 512;
  while (width < bound && static_cast<double>(width) * width < needed) {
    width *= 2;
  }
  return std::min(width, bound);
}

// Brings a font rasterised at `pixels_per_point` pixels per point back to points.
void to_points(ImFont& font, float pixels_per_point) {
  const float k = 1.0f / pixels_per_point;
  font.FontSize *= k;
  font.Ascent *= k;
  font.Descent *= k;
  font.FallbackAdvanceX *= k;
  for (ImFontGlyph& g : font.Glyphs) {
    g.X0 *= k;
    g.Y0 *= k;
    g.X1 *= k;
    g.Y1 *= k;
    g.AdvanceX *= k;
  }
  for (float& advance : font.IndexAdvanceX) {
    advance *= k;
  }
}

} // namespace

FontAtlas::FontAtlas(ImFontAtlas* atlas)
    : atlas_(atlas), definitions_(FontDefinitions::framework_defaults()), covered_(SET_WORDS, 0),
      refused_(SET_WORDS, 0) {
  for (char32_t c : base_set()) {
    covered_[c / 64] |= std::uint64_t{1} << (c % 64);
  }
}

void FontAtlas::set_definitions(FontDefinitions definitions) {
  definitions_ = std::move(definitions);
  dirty_ = true;
}

void FontAtlas::set_scale(float scale) {
  if (!(scale > 0.0f) || scale != scale || scale > 100.0f) {
    scale = 1.0f;
  }
  if (scale != scale_) {
    scale_ = scale;
    dirty_ = true;
    std::fill(refused_.begin(), refused_.end(), 0); // they may fit at the new size
  }
}

void FontAtlas::set_content_scale(float scale) {
  if (!(scale >= 0.25f && scale <= 8.0f)) {
    scale = 1.0f;
  }
  if (scale != content_scale_) {
    content_scale_ = scale;
    dirty_ = true;
    std::fill(refused_.begin(), refused_.end(), 0);
  }
}

void FontAtlas::set_max_texture_size(int pixels) {
  pixels = std::clamp(pixels, 256, MAX_ATLAS_SIDE);
  if (pixels != max_texture_size_) {
    max_texture_size_ = pixels;
    dirty_ = true;
  }
}

bool FontAtlas::is_covered(char32_t code_point) const {
  return test_bit(covered_, code_point);
}

void FontAtlas::cover_code_point(char32_t code_point) {
  // Controls draw nothing; surrogates are no characters.
  if (code_point < 0x20 || code_point > MAX_CODE_POINT ||
      (code_point >= 0xD800 && code_point <= 0xDFFF) || is_covered(code_point) ||
      test_bit(refused_, code_point)) {
    return;
  }
  covered_[code_point / 64] |= std::uint64_t{1} << (code_point % 64);
  dirty_ = true;
}

void FontAtlas::cover_text(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i; // ASCII is always covered
      continue;
    }
    // Invalid bytes decode to U+FFFD, which is also what the text widgets show for them.
    cover_code_point(qn_json::decode_utf8(utf8, i));
  }
}

int FontAtlas::texture_width() const {
  return atlas_->TexWidth;
}

int FontAtlas::texture_height() const {
  return atlas_->TexHeight;
}

bool FontAtlas::rebuild() {
  dirty_ = false;
  const AtlasMeasure measure(definitions_);
  // The merged fonts at a density: one per distinct family and size.
  auto fonts_at = [&](float pixels_per_point) {
    std::vector<AtlasFont> out;
    for (const auto& base : TEXT_STYLE_BASE_SIZES) {
      const FontFamily family =
          base.style == TextStyle::Monospace ? FontFamily::Monospace : FontFamily::Proportional;
      const float pixels = text_style_size(base.style, scale_) * pixels_per_point;
      if (std::none_of(out.begin(), out.end(), [&](const AtlasFont& f) {
            return f.family == family && f.pixels == pixels;
          })) {
        out.push_back({family, pixels});
      }
    }
    return out;
  };
  auto surface_of = [&](const CodePointSet& set, int oversample, float pixels_per_point) {
    return measure.surface(runs_of(set), fonts_at(pixels_per_point), oversample);
  };
  auto try_build = [&](const CodePointSet& set, int oversample, float pixels_per_point) {
    const int width =
        texture_width_for(surface_of(set, oversample, pixels_per_point), max_texture_size_);
    // One that would not fit is not even started.
    return width != 0 && build(set, oversample, pixels_per_point, width);
  };

  const float density = content_scale_;
  // Horizontal oversampling places glyphs between pixels; from two pixels per point on, the
  // glyph positions fall on whole pixels anyway and it would only double the texture.
  static constexpr int OVERSAMPLING[] = {2, 1};
  const std::span<const int> oversampling =
      density >= 2.0f ? std::span<const int>(OVERSAMPLING).subspan(1)
                      : std::span<const int>(OVERSAMPLING);
  for (int oversample : oversampling) {
    if (try_build(covered_, oversample, density)) {
      fitted_ = covered_;
      return true;
    }
  }

  // No room for everything: keep the characters of the last atlas that fitted (the program's
  // own at first) and leave the ones added since to the fallback glyph.
  CodePointSet keep = fitted_;
  if (keep.empty()) {
    keep.assign(SET_WORDS, 0);
    for (char32_t c : base_set()) {
      keep[c / 64] |= std::uint64_t{1} << (c % 64);
    }
  }
  if (keep != covered_) {
    for (std::size_t i = 0; i < SET_WORDS; ++i) {
      refused_[i] |= covered_[i] & ~keep[i];
    }
    covered_ = keep;
    if (!warned_full_) {
      warned_full_ = true;
      log::event(spdlog::level::warn, TARGET, "字体图集已达纹理尺寸上限，新字符将显示为替代字形",
                 {{"limit", std::to_string(max_texture_size_)}});
    }
    for (int oversample : oversampling) {
      if (try_build(covered_, oversample, density)) {
        fitted_ = covered_;
        return true;
      }
    }
  }

  // Still too large (a small bound with a large zoom): rasterise coarser, text stays in place.
  float coarser = density;
  const double capacity = static_cast<double>(max_texture_size_) * max_texture_size_ *
                          PACKING_EFFICIENCY;
  for (int i = 0; i < COARSER_TRIES; ++i) {
    const auto surface = static_cast<double>(surface_of(covered_, 1, coarser));
    const double shrink = surface > 0 ? std::sqrt(capacity / surface) * 0.9 : 0.5;
    coarser *= static_cast<float>(std::clamp(shrink, 0.3, 0.9));
    if (try_build(covered_, 1, coarser)) {
      fitted_ = covered_;
      return true;
    }
  }
  build_framework_font_only();
  return false;
}

bool FontAtlas::build(const CodePointSet& set, int oversample, float pixels_per_point,
                      int texture_width) {
  // Glyph ranges: runs of covered code points, as ImWchar pairs ending in 0.
  ranges_ = runs_of(set);
  ranges_.push_back(0);
  static_assert(sizeof(ImWchar) == sizeof(std::uint32_t), "Dear ImGui must use 32-bit characters");
  const auto* ranges = reinterpret_cast<const ImWchar*>(ranges_.data());

  atlas_->Clear();
  style_fonts_.fill(nullptr);
  atlas_->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  atlas_->TexGlyphPadding = GLYPH_PADDING;
  struct Built {
    FontFamily family;
    float size;
    ImFont* font;
  };
  std::vector<Built> built;
  for (const auto& base : TEXT_STYLE_BASE_SIZES) {
    const FontFamily family =
        base.style == TextStyle::Monospace ? FontFamily::Monospace : FontFamily::Proportional;
    const float size = text_style_size(base.style, scale_);
    auto same = std::find_if(built.begin(), built.end(),
                             [&](const Built& b) { return b.family == family && b.size == size; });
    if (same != built.end()) {
      style_fonts_[static_cast<std::size_t>(base.style)] = same->font;
      continue;
    }
    const float pixels = size * pixels_per_point;
    ImFont* font = nullptr;
    auto add = [&](const FontData& data) {
      ImFontConfig cfg;
      cfg.MergeMode = font != nullptr;
      cfg.SizePixels = pixels;
      cfg.GlyphRanges = ranges;
      cfg.OversampleH = oversample;
      cfg.OversampleV = 1;
      cfg.FontNo = data.face_index;
      cfg.FontDataOwnedByAtlas = false;
      ImFont* added = nullptr;
      if (data.framework_default) {
        added = atlas_->AddFontDefault(&cfg);
      } else {
        const auto bytes = data.bytes.view();
        if (!looks_like_font(bytes, data.face_index) || bytes.size() > INT32_MAX) {
          return;
        }
        added = atlas_->AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()),
                                             static_cast<int>(bytes.size()), pixels, &cfg, ranges);
      }
      if (font == nullptr) {
        font = added;
      }
    };
    if (auto it = definitions_.families.find(family); it != definitions_.families.end()) {
      for (const std::string& key : it->second) {
        if (auto data = definitions_.font_data.find(key); data != definitions_.font_data.end()) {
          add(data->second);
        }
      }
    }
    if (font == nullptr) {
      add(FontData{{}, 0, true});
    }
    built.push_back({family, size, font});
    style_fonts_[static_cast<std::size_t>(base.style)] = font;
  }
  atlas_->TexDesiredWidth = texture_width;
  if (!atlas_->Build() || atlas_->TexWidth > max_texture_size_ ||
      atlas_->TexHeight > max_texture_size_) {
    return false;
  }
  if (pixels_per_point != 1.0f) {
    for (ImFont* font : atlas_->Fonts) {
      to_points(*font, pixels_per_point);
    }
  }
  oversample_ = oversample;
  pixels_per_point_ = pixels_per_point;
  return true;
}

void FontAtlas::build_framework_font_only() {
  atlas_->Clear();
  atlas_->TexDesiredWidth = 512;
  ImFont* font = atlas_->AddFontDefault();
  atlas_->Build();
  style_fonts_.fill(font);
  oversample_ = 1;
  pixels_per_point_ = 1.0f;
}

bool FontAtlas::has_glyph(TextStyle style, char32_t code_point) const {
  const ImFont* f = font(style);
  return f != nullptr && code_point <= MAX_CODE_POINT &&
         f->FindGlyphNoFallback(static_cast<ImWchar>(code_point)) != nullptr;
}

} // namespace qn_app::theme::fonts
