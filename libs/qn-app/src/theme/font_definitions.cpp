/*
 * Builds and edits the window's font definitions: font bytes kept under string keys, either as a
 * view into embedded data or as a shared owned copy, plus an ordered key list per family.
 * framework_defaults seeds both families with the built-in font and then the symbols font.
 * add_font stores a font and then places its key. looks_like_font is the byte check that loaded
 * fonts pass before they are registered.
 */
#include "theme/font_definitions.hpp"

#include "theme/font_sources.hpp"

namespace qn_app::theme::fonts {

bool is_cjk_key(std::string_view key) {
  return key == BUNDLED_CJK || key == SYSTEM_CJK;
}

FontBytes FontBytes::borrowed(std::span<const unsigned char> bytes) {
  FontBytes out;
  out.view_ = bytes;
  return out;
}

// The vector first moves into a shared const owner, so the span points at heap storage that no
// longer moves; copies of the FontBytes share that owner and keep the view valid.
FontBytes FontBytes::owned(std::vector<unsigned char> bytes) {
  FontBytes out;
  auto owner = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
  out.view_ = std::span<const unsigned char>(*owner);
  out.owner_ = std::move(owner);
  return out;
}

FontDefinitions FontDefinitions::framework_defaults() {
  FontDefinitions defs;
  // The built-in font's entry holds no bytes; the framework_default flag stands in for them.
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
  // insert_or_assign replaces the data of an existing key, but placing does not remove the key's
  // earlier position, so adding the same key twice lists it twice in a family.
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
  // ProportionalFirst puts the key first in the proportional list but last in the monospace list,
  // so monospace keeps its own first choice; MonospaceFirst leaves the proportional list
  // untouched.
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

bool looks_like_font(std::span<const unsigned char> bytes, int face_index) {
  if (bytes.size() < 12 || face_index < 0) {
    return false;
  }
  // Reads a big-endian 32-bit word at the given offset.
  auto u32 = [&](std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
  };
  const std::uint32_t tag = u32(0);
  if (tag == 0x74746366) { // "ttcf"
    // A collection keeps its face count at offset 8 and face offsets from offset 12. For example,
    // a count of 2 needs at least 20 bytes, face 1's offset is read at 16, and that offset plus 12
    // must lie within the bytes.
    const std::uint32_t count = u32(8);
    if (static_cast<std::uint32_t>(face_index) >= count ||
        12 + 4 * static_cast<std::size_t>(count) > bytes.size()) {
      return false;
    }
    const std::uint32_t offset = u32(12 + 4 * static_cast<std::size_t>(face_index));
    return std::size_t{offset} + 12 <= bytes.size();
  }
  // A single font accepts only face 0 and one of three leading tags.
  return face_index == 0 &&
         (tag == 0x00010000 || tag == 0x4F54544F /* OTTO */ || tag == 0x74727565 /* true */);
}

} // namespace qn_app::theme::fonts
