# Writes OUTPUT, a C++ source holding the bytes of the packs listed in PACKS (zh-CN, zh-TW,
# en-US in this order) behind qn_i18n::catalog::embedded_packs().
list(LENGTH PACKS count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "embed_packs: expected three packs, got ${count}")
endif()

set(body "")
set(index 0)
foreach(pack IN LISTS PACKS)
  file(READ ${pack} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Sixteen bytes per line keeps the generated file readable in a diff or a debugger.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
  string(APPEND body "const unsigned char kPack${index}[${size} + 1] = {\n    ${bytes}0x00};\n\n")
  math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated from libs/qn-i18n/locales by embed_packs.cmake; do not edit.
#include \"qn_i18n/catalog.hpp\"

namespace qn_i18n::catalog {
namespace {

${body}std::string_view view(const unsigned char* bytes, std::size_t size) noexcept {
  return {reinterpret_cast<const char*>(bytes), size};
}

} // namespace

std::span<const EmbeddedPack> embedded_packs() noexcept {
  static const EmbeddedPack packs[] = {
      {Locale::ZhCn, view(kPack0, sizeof kPack0 - 1)},
      {Locale::ZhTw, view(kPack1, sizeof kPack1 - 1)},
      {Locale::EnUs, view(kPack2, sizeof kPack2 - 1)},
  };
  return packs;
}

} // namespace qn_i18n::catalog
")

# Leave an unchanged file alone so that nothing downstream rebuilds.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${content}")
