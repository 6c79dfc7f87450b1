/*
 * Supplies font bytes from three sources: spans over data linked into the program, installed faces
 * found through fontconfig, and files found by listing folders a caller names. An installed face
 * goes through the database query, then read_font_file, then looks_like_font, and load_system_font
 * moves on to the next family whenever any of these steps fails. read_font_file resolves the real
 * path and checks every component against the owner rule. It then reopens the file and confirms it
 * is the same inode before copying the bytes out of a mapping. The folder search reads files
 * plainly, with no owner rule.
 */
#include "theme/font_sources.hpp"

#include "qn_json/unicode.hpp"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

extern "C" {
// Start and end symbols of data linked into the binary; each embedded span's length is the end
// address minus the start address.
extern const unsigned char qn_embedded_cjk_font[];
extern const unsigned char qn_embedded_cjk_font_end[];
extern const unsigned char qn_embedded_icon_font[];
extern const unsigned char qn_embedded_icon_font_end[];
extern const unsigned char qn_embedded_symbol_font[];
extern const unsigned char qn_embedded_symbol_font_end[];
}

namespace qn_app::theme::fonts {
namespace {

// Larger than any font file worth reading (the big CJK collections are some 30 MB).
constexpr off_t MAX_FONT_FILE_BYTES = off_t{256} << 20;

// Only ASCII letters change; other bytes, including UTF-8 sequences, pass through unchanged, so
// the result keeps the byte length.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// The extension: text after the last dot; none when the only dot is the first character.
std::optional<std::string> extension_of(std::string_view name) {
  // For example, "Mono.TTF" gives "ttf", ".hidden" gives none, and "font." gives an empty string.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return std::nullopt;
  }
  return ascii_lower(name.substr(dot + 1));
}

std::optional<std::vector<unsigned char>> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  // Only a bad stream counts as failure, so an empty file gives an empty vector, which the
  // caller's looks_like_font then rejects.
  if (in.bad()) {
    return std::nullopt;
  }
  return bytes;
}

PathOwner owner_of(const struct stat& st) {
  return PathOwner{st.st_uid, st.st_mode};
}

// Every folder from the root down to `real` (a path without links) and `real` itself pass
// the rule; the file's own status is handed back.
std::optional<struct stat> checked_status(const std::filesystem::path& real,
                                          const OwnerRule& rule) {
  std::filesystem::path walked;
  struct stat st {};
  // Iterating a path yields the root first, then each name, so for /usr/share/f.ttf the rule sees
  // /, /usr, /usr/share and the file. lstat does not follow links. After the loop, st holds the
  // status of the last component.
  for (const auto& part : real) {
    walked /= part;
    if (::lstat(walked.c_str(), &st) != 0 || !rule(owner_of(st))) {
      return std::nullopt;
    }
  }
  return st;
}

// Copies an open file's bytes out of a read-only mapping, which is closed before returning.
std::optional<std::vector<unsigned char>> copy_mapped(int fd, std::size_t size) {
  // The copy into the vector is the only thing that outlives the call; the caller passes only a
  // positive size.
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) {
    return std::nullopt;
  }
  const auto* begin = static_cast<const unsigned char*>(map);
  std::vector<unsigned char> out(begin, begin + size);
  ::munmap(map, size);
  return out;
}

} // namespace

bool installed_by_system(const PathOwner& owner) {
  // For example, a root-owned entry with mode 0755 passes, while 0775 or 0757 fails, as does any
  // other owner.
  return owner.uid == 0 && (owner.mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::vector<unsigned char>> read_font_file(const std::filesystem::path& path,
                                                         const OwnerRule& rule) {
  std::error_code ec;
  // canonical resolves every link and dot segment, so the walk below sees the real folders; a path
  // that does not exist fails here.
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec) {
    return std::nullopt;
  }
  const std::optional<struct stat> checked = checked_status(real, rule);
  if (!checked || !S_ISREG(checked->st_mode)) {
    return std::nullopt;
  }
  // O_NOFOLLOW refuses a link as the last component, which can only be there if the entry changed
  // after the walk.
  const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    return std::nullopt;
  }
  std::optional<std::vector<unsigned char>> out;
  // The open descriptor must point at the device and inode the walk checked and still pass the
  // rule. Its size must be positive and at most 256 MiB before it is mapped. The descriptor is
  // closed whether or not the copy happens.
  struct stat st {};
  // Still the file that was checked, not one put in its place since.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == checked->st_dev &&
      st.st_ino == checked->st_ino && rule(owner_of(st)) && st.st_size > 0 &&
      st.st_size <= MAX_FONT_FILE_BYTES) {
    out = copy_mapped(fd, static_cast<std::size_t>(st.st_size));
  }
  ::close(fd);
  return out;
}

// FcInitLoadConfigAndFonts can return null; query then finds nothing and the destructor skips
// destroying it.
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
  // Asking for regular weight, normal width and roman slant steers the match toward the family's
  // upright face.
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // Config substitution, then default substitution, completes the pattern before matching. The
  // pattern is destroyed right after, since only the match is read from then on.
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
  // A face may carry several family names; each index is compared, ignoring case, until fontconfig
  // reports no value at that index.
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(name.c_str())) == 0) {
      same_family = true;
      break;
    }
  }
  FcChar8* file = nullptr;
  if (same_family && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    int index = 0;
    // When the face has no index entry, index stays 0.
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    face.emplace();
    face->path = reinterpret_cast<const char*>(file);
    face->face_index = index & 0xFFFF; // the upper bits name a variable-font instance
  }
  FcPatternDestroy(match);
  return face;
}

std::optional<Font> load_system_font(SystemFontDatabase& database,
                                     std::span<const std::string_view> families,
                                     const OwnerRule& rule) {
  // Families are tried in the order given. A face with an empty path supplies its bytes directly,
  // and those bytes skip the owner rule.
  for (std::string_view family : families) {
    std::optional<SystemFace> face = database.query(family);
    if (!face) {
      continue;
    }
    std::vector<unsigned char> bytes;
    if (face->path.empty()) {
      bytes = std::move(face->bytes);
    } else {
      auto read = read_font_file(face->path, rule);
      if (!read) {
        continue;
      }
      bytes = std::move(*read);
    }
    // The check uses the face's own index, so a collection entry whose index is past its face
    // count is skipped.
    if (!looks_like_font(bytes, face->face_index)) {
      continue;
    }
    return Font{std::string(family), FontBytes::owned(std::move(bytes)), face->face_index};
  }
  return std::nullopt;
}

std::optional<FontFile> find_monospace_font_file(std::span<const std::filesystem::path> folders) {
  for (const auto& folder : folders) {
    std::error_code ec;
    // A folder's entries come in the directory's own order. An error while advancing ends that
    // folder but not the search.
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
      continue; // a folder that cannot be listed is skipped
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) {
        break;
      }
      const std::string name = it->path().filename().string();
      // Names that are not valid UTF-8 are skipped; the match ignores case, so
      // "SomeMono-Regular.TTF" passes with the extension "ttf".
      if (!qn_json::is_valid_utf8(name) || ascii_lower(name).find("mono") == std::string::npos) {
        continue;
      }
      const auto ext = extension_of(name);
      if (!ext || (*ext != "ttf" && *ext != "otf" && *ext != "ttc")) {
        continue;
      }
      // The whole file is read first; only face 0 is then checked.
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

} // namespace qn_app::theme::fonts
