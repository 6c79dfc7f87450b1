#include "log_capture.hpp"
#include "theme/fonts.hpp"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace qn_app::theme::fonts;
using ::testing::ElementsAre;

// Installed families by name; each face is a file written into a temporary folder.
class FakeDatabase final : public SystemFontDatabase {
public:
  std::map<std::string, SystemFace, std::less<>> faces;
  std::vector<std::string> asked;
  std::optional<SystemFace> query(std::string_view family) override {
    asked.emplace_back(family);
    auto it = faces.find(family);
    if (it == faces.end()) {
      return std::nullopt;
    }
    return it->second;
  }
};

// A minimal TrueType header: enough for the checks before the rasteriser.
std::vector<unsigned char> fake_ttf(unsigned char marker) {
  return {0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, marker};
}

class TempDir {
public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("qn-fonts-test-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path write(const std::string& name, const std::vector<unsigned char>& bytes) const {
    const fs::path p = path_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
  }

private:
  static inline int counter_ = 0;
  fs::path path_;
};

const std::vector<unsigned char> kCjk = fake_ttf(1);
const std::vector<unsigned char> kIcons = fake_ttf(2);

// The fake faces live in a temporary folder, which no installed font would.
bool any_owner(const PathOwner&) {
  return true;
}

InstallSources sources_with(SystemFontDatabase* db, std::vector<fs::path> folders = {}) {
  InstallSources s;
  s.bundled_cjk = kCjk;
  s.icon_font = kIcons;
  s.database = db;
  s.font_file_rule = any_owner;
  s.monospace_folders = std::move(folders);
  return s;
}

TEST(AddFont, PlacementsPutKeysInTheirPlaces) {
  FontDefinitions defs = FontDefinitions::framework_defaults();
  add_font(defs, "a", Font{"", FontBytes::owned(fake_ttf(0)), 0}, FontPlacement::MonospaceFirst);
  add_font(defs, "b", Font{"", FontBytes::owned(fake_ttf(0)), 0}, FontPlacement::ProportionalFirst);
  add_font(defs, "c", Font{"", FontBytes::owned(fake_ttf(0)), 0}, FontPlacement::Fallback);
  EXPECT_THAT(defs.families[FontFamily::Proportional],
              ElementsAre("b", FRAMEWORK_DEFAULT, FRAMEWORK_SYMBOLS, "c"));
  EXPECT_THAT(defs.families[FontFamily::Monospace],
              ElementsAre("a", FRAMEWORK_DEFAULT, FRAMEWORK_SYMBOLS, "b", "c"));

  // Registering a key again replaces its data; a missing family list is left alone.
  FontDefinitions partial;
  partial.families[FontFamily::Proportional] = {};
  add_font(partial, "x", Font{"", FontBytes::owned(fake_ttf(1)), 0}, FontPlacement::Fallback);
  add_font(partial, "x", Font{"", FontBytes::owned(fake_ttf(2)), 3}, FontPlacement::Fallback);
  EXPECT_EQ(partial.font_data.at("x").face_index, 3);
  EXPECT_EQ(partial.font_data.at("x").bytes.view().back(), 2);
  EXPECT_FALSE(partial.families.contains(FontFamily::Monospace));
}

TEST(BuildDefinitions, SystemCjkAndMonospaceFamiliesTakeTheirPlaces) {
  TempDir dir;
  FakeDatabase db;
  db.faces["Microsoft YaHei UI"] = SystemFace{{}, dir.write("yahei.ttc", fake_ttf(3)), 0};
  db.faces["Consolas"] = SystemFace{{}, dir.write("consolas.ttf", fake_ttf(4)), 0};
  LogCapture log;
  const FontDefinitions defs = build_definitions(sources_with(&db));

  EXPECT_THAT(
      defs.families.at(FontFamily::Proportional),
      ElementsAre(BUNDLED_CJK, FRAMEWORK_DEFAULT, FRAMEWORK_SYMBOLS, SYSTEM_CJK, PHOSPHOR_ICONS));
  EXPECT_THAT(defs.families.at(FontFamily::Monospace),
              ElementsAre(SYSTEM_MONO, FRAMEWORK_DEFAULT, FRAMEWORK_SYMBOLS, BUNDLED_CJK,
                          SYSTEM_CJK, PHOSPHOR_ICONS));
  EXPECT_EQ(defs.font_data.at(std::string(SYSTEM_MONO)).bytes.view().back(), 4);
  EXPECT_EQ(defs.font_data.at(std::string(SYSTEM_CJK)).bytes.view().back(), 3);
  // The monospace list is tried in order up to the first installed family.
  EXPECT_THAT(db.asked, ElementsAre("Microsoft YaHei UI", "JetBrains Mono", "Cascadia Mono",
                                    "Cascadia Code", "Consolas"));
  EXPECT_THAT(log.lines(),
              ElementsAre("info qn_app::theme::fonts: 已加载内嵌苹方字体",
                          "info qn_app::theme::fonts: 已加载系统 CJK 字体作为兜底 "
                          "family=\"Microsoft YaHei UI\"",
                          "info qn_app::theme::fonts: 已加载系统等宽字体 family=Consolas",
                          "debug qn_app::theme::fonts: 已注册 Phosphor 图标字体"));
}

TEST(LoadSystemFont, UnreadableOrInvalidFacesMoveOnToTheNextFamily) {
  TempDir dir;
  FakeDatabase db;
  db.faces["JetBrains Mono"] = SystemFace{{}, dir.path() / "missing.ttf", 0};
  db.faces["Cascadia Mono"] = SystemFace{{}, dir.write("empty.ttf", {}), 0};
  db.faces["Cascadia Code"] = SystemFace{{}, dir.write("text.ttf", {'h', 'e', 'l', 'l', 'o'}), 0};
  db.faces["Consolas"] = SystemFace{fake_ttf(9), {}, 0}; // bytes held in memory
  auto font = load_system_font(db, SYSTEM_MONO_FAMILIES, any_owner);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->family, "Consolas");
  EXPECT_EQ(font->bytes.view().back(), 9);

  FakeDatabase empty;
  EXPECT_FALSE(load_system_font(empty, SYSTEM_MONO_FAMILIES, any_owner));
}

TEST(MonospaceFile, FoundInANamedFolderWhenNoFamilyIsInstalled) {
  TempDir dir;
  dir.write("fonts/mono.woff2", fake_ttf(5)); // wrong extension
  dir.write("fonts/Sans.ttf", fake_ttf(6));   // no "mono" in the name
  dir.write("fonts/.ttf", fake_ttf(7));       // no extension at all
  dir.write("fonts/SUBSET-MONO.TTF", fake_ttf(8));
  const std::vector<fs::path> folders = {dir.path() / "no-such-folder", dir.path() / "fonts"};

  FakeDatabase db;
  LogCapture log;
  const FontDefinitions defs = build_definitions(sources_with(&db, folders));
  EXPECT_EQ(defs.families.at(FontFamily::Monospace).front(), BUNDLED_MONO);
  EXPECT_EQ(defs.font_data.at(std::string(BUNDLED_MONO)).bytes.view().back(), 8);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u); // the missing folder is skipped silently
  EXPECT_EQ(lines[1], "info qn_app::theme::fonts: 已加载内置等宽子集字体 path=" +
                          (dir.path() / "fonts/SUBSET-MONO.TTF").string());
}

TEST(MonospaceFile, NoMonospaceFontAtAllWarnsOnce) {
  TempDir dir;
  FakeDatabase db;
  LogCapture log;
  const FontDefinitions defs = build_definitions(sources_with(&db, {dir.path()}));
  EXPECT_THAT(defs.families.at(FontFamily::Monospace),
              ElementsAre(FRAMEWORK_DEFAULT, FRAMEWORK_SYMBOLS, BUNDLED_CJK, PHOSPHOR_ICONS));
  int warnings = 0;
  for (const auto& line : log.lines()) {
    warnings += line.starts_with("warning ");
  }
  EXPECT_EQ(warnings, 1);
}

TEST(Fontconfig, OnlyTheFamilyAskedForCounts) {
  FontconfigDatabase db;
  // fontconfig substitutes a face for any name; that substitute must not count.
  EXPECT_FALSE(db.query("Qn No Such Family 7f3a"));
  // The embedded CJK font is installed from the same Debian package at build time.
  auto face = db.query("WenQuanYi Micro Hei");
  ASSERT_TRUE(face);
  EXPECT_FALSE(face->path.empty());
}

// The program reads installed font files only from folders the system owns: a font in a
// temporary folder (world-writable, whoever runs the test) or owned by anybody but root is
// refused, also when it is reached through a link.
TEST(InstalledFontFile, OnlyFilesInFoldersOwnedByTheSystemAreRead) {
  const fs::path installed = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  ASSERT_TRUE(fs::exists(installed)) << "scripts/setup installs fonts-dejavu-core";
  const auto bytes = read_font_file(installed, installed_by_system);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(looks_like_font(*bytes, 0));

  TempDir dir;
  const fs::path copy = dir.write("DejaVuSansMono.ttf", *bytes);
  EXPECT_FALSE(read_font_file(copy, installed_by_system));
  EXPECT_TRUE(read_font_file(copy, any_owner)); // only the owners stand in the way
  fs::create_symlink(installed, dir.path() / "link.ttf");
  EXPECT_TRUE(read_font_file(dir.path() / "link.ttf", installed_by_system))
      << "a link is judged by where it leads";
  fs::create_symlink(copy, dir.path() / "back.ttf");
  EXPECT_FALSE(read_font_file(dir.path() / "back.ttf", installed_by_system));

  // The owner check, for a root that owns everything it creates.
  const OwnerRule owned_by_other = [](const PathOwner& o) { return o.uid == 4242; };
  EXPECT_FALSE(read_font_file(installed, owned_by_other));
  EXPECT_FALSE(installed_by_system(PathOwner{0, S_IFDIR | 0775}));
  EXPECT_FALSE(installed_by_system(PathOwner{0, S_IFREG | 0646}));
  EXPECT_FALSE(installed_by_system(PathOwner{1000, S_IFREG | 0644}));
  EXPECT_TRUE(installed_by_system(PathOwner{0, S_IFDIR | 0755}));

  // A database whose face lies in a user's folder gives no font; the next family is used.
  FakeDatabase db;
  db.faces["JetBrains Mono"] = SystemFace{{}, copy, 0};
  db.faces["DejaVu Sans Mono"] = SystemFace{{}, installed, 0};
  const auto font = load_system_font(db, SYSTEM_MONO_FAMILIES);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->family, "DejaVu Sans Mono");
  const auto none = load_system_font(db, std::array<std::string_view, 1>{"JetBrains Mono"});
  EXPECT_FALSE(none);
}

TEST(FontBytes, EmbeddedFontsAreCompiledIn) {
  EXPECT_GT(embedded_cjk_font().size(), 1'000'000u);
  EXPECT_GT(embedded_icon_font().size(), 10'000u);
}

} // namespace
