#pragma once
// The fonts of the window as the framework sees them: font data under family keys and the
// ordered key lists of the proportional and the monospace family.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

// Whether a key holds a CJK font, whose punctuation is shaped for Chinese text.
bool is_cjk_key(std::string_view key);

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

// A light check that the bytes start like a TrueType/OpenType font or collection and that the
// face index exists, so that the rasteriser is never handed arbitrary bytes.
bool looks_like_font(std::span<const unsigned char> bytes, int face_index);

} // namespace qn_app::theme::fonts
