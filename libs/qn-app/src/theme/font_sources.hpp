#pragma once
// Where fonts come from: the program's embedded fonts, installed families found through
// fontconfig, and font files in folders a caller names. Font files are handed to a rasteriser
// that is not made for hostile input, so an installed face is read only from a folder that
// the system installed: every folder on its real path and the file itself owned by root and
// writable by nobody else.

#include "theme/font_definitions.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qn_app::theme::fonts {

// Installed families tried in order.
inline constexpr std::array<std::string_view, 4> SYSTEM_CJK_FAMILIES = {
    "Microsoft YaHei UI", "Microsoft YaHei", "SimHei", "SimSun"};
inline constexpr std::array<std::string_view, 7> SYSTEM_MONO_FAMILIES = {
    "JetBrains Mono", "Cascadia Mono",    "Cascadia Code", "Consolas",
    "Menlo",          "DejaVu Sans Mono", "Noto Sans Mono"};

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

// Owner and mode of one folder or file on the way to a font file.
struct PathOwner {
  uid_t uid = 0;
  mode_t mode = 0;
};
// Whether a folder or file may lead to a font file the rasteriser reads.
using OwnerRule = std::function<bool(const PathOwner&)>;

// The rule of installed fonts: owned by root and writable by neither group nor others.
bool installed_by_system(const PathOwner& owner);

// The bytes of a font file, copied out of a read-only mapping, when the file is a regular file
// and it and every folder on its real path pass `rule`; the file is opened without following
// links, and it must still be the file that was checked.
std::optional<std::vector<unsigned char>> read_font_file(const std::filesystem::path& path,
                                                         const OwnerRule& rule);

// The first family of the list that is installed, passes `rule` and looks like a font, with
// its bytes.
std::optional<Font> load_system_font(SystemFontDatabase& database,
                                     std::span<const std::string_view> families,
                                     const OwnerRule& rule = installed_by_system);

struct FontFile {
  std::filesystem::path path;
  std::vector<unsigned char> bytes;
};

// The first readable file whose name contains "mono" (ASCII case-insensitive) with the
// extension ttf, otf or ttc, searching the folders in order. The program names no such folder
// of its own; callers that do are trusted with what they name.
std::optional<FontFile> find_monospace_font_file(std::span<const std::filesystem::path> folders);

// The fonts compiled into the program.
std::span<const unsigned char> embedded_cjk_font();
std::span<const unsigned char> embedded_icon_font();
std::span<const unsigned char> embedded_symbol_font();

} // namespace qn_app::theme::fonts
