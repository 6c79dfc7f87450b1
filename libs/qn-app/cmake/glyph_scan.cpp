// Build-time tool: collects every non-ASCII character of the given UTF-8 files and writes them
// as a sorted C++ initialiser list, so the font atlas holds the program's own texts from the
// first frame. Usage: glyph_scan <output> <input>...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: glyph_scan <output> <input>...\n", stderr);
    return 2;
  }
  std::set<char32_t> seen;
  for (int a = 2; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (std::size_t i = 0; i < text.size();) {
      const auto b0 = static_cast<unsigned char>(text[i]);
      const int len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
      if (len <= 1 || i + static_cast<std::size_t>(len) > text.size()) {
        ++i;
        continue;
      }
      char32_t cp = b0 & (0x7F >> len);
      bool ok = true;
      for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        ok = ok && (b & 0xC0) == 0x80;
        cp = (cp << 6) | (b & 0x3F);
      }
      if (ok && cp >= 0xA0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
        seen.insert(cp);
      }
      i += ok ? static_cast<std::size_t>(len) : 1;
    }
  }
  std::ostringstream out;
  int column = 0;
  for (char32_t cp : seen) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X,", static_cast<unsigned>(cp));
    out << buf << (++column % 12 == 0 ? "\n" : " ");
  }
  out << "\n";
  // Rewrite only on change, so that unrelated source edits do not recompile the fonts.
  std::ifstream old(argv[1], std::ios::binary);
  const std::string previous{std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()};
  if (previous != out.str()) {
    std::ofstream(argv[1], std::ios::binary) << out.str();
  }
  return 0;
}
