/*
 * Checks how ToolKind maps stored id strings to members and gives each member its text keys and
 * icon, then checks the icon glyph table. The glyph test decodes every UTF-8 glyph, compares it
 * with ICON_CODE_POINTS and counts the distinct glyphs. The builder test pins the exact bytes that
 * icon_text and icon_label return.
 */
#include "model/tool_kind.hpp"
#include "ui/icons.hpp"

#include <gtest/gtest.h>
#include <set>

namespace {

using qn_app::ToolKind;
namespace ui = qn_app::ui;

// Matching is exact: a different case, a trailing space, a longer id or a near name all fall back
// to Parse.
TEST(ToolKind, FromIdIsExactAndFallsBackToParse) {
  const struct {
    const char* id;
    ToolKind::Value kind;
  } cases[] = {
      {"parse", ToolKind::Parse},
      {"minify", ToolKind::Minify},
      {"editor", ToolKind::Editor},
      {"json5", ToolKind::Json5},
      {"convert", ToolKind::Convert},
      {"diff", ToolKind::Diff},
      {"jsonpath", ToolKind::JsonPath},
      {"history", ToolKind::History},
      {"utilities", ToolKind::Utilities},
      // Home has no stored id; anything unknown, differently cased or padded is Parse.
      {"home", ToolKind::Parse},
      {"", ToolKind::Parse},
      {"json", ToolKind::Parse},
      {"jsonpathx", ToolKind::Parse},
      {"jsonpath ", ToolKind::Parse},
      {"Minify", ToolKind::Parse},
      {"utility", ToolKind::Parse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToolKind::from_id(c.id), c.kind) << '"' << c.id << '"';
  }
}

TEST(ToolKind, TablesGiveKeysIconsAndStoredIdsPerMember) {
  EXPECT_EQ(ToolKind(ToolKind::Home).title_key(), "app.title");
  EXPECT_EQ(ToolKind(ToolKind::Home).description_key(), "");
  EXPECT_EQ(ToolKind(ToolKind::Home).icon(), 30);
  EXPECT_EQ(ToolKind(ToolKind::JsonPath).title_key(), "titles.jsonpath");
  EXPECT_EQ(ToolKind(ToolKind::JsonPath).description_key(), "tools.jsonpath.description");
  // The table is indexed by the Value itself, so its order follows the members' numeric values.
  const std::uint8_t icons[] = {30, 31, 10, 32, 33, 34, 35, 13, 36, 37};
  for (ToolKind::Value kind : ToolKind::ALL) {
    const ToolKind k(kind);
    EXPECT_EQ(k.icon(), icons[kind]);
    // Home is skipped because its keys break the pattern: its title is app.title and its
    // description key is empty.
    if (kind != ToolKind::Home) {
      // Every stored id reads back as its own member.
      EXPECT_EQ(ToolKind::from_id(k.stored_id()), kind);
      EXPECT_EQ(k.title_key(), "titles." + std::string(k.stored_id()));
      EXPECT_EQ(k.description_key(), "tools." + std::string(k.stored_id()) + ".description");
    }
  }
}

TEST(Icons, GlyphsAreThreeBytePrivateUseCharacters) {
  std::set<std::string_view> distinct;
  for (std::size_t id = 0; id < ui::ICON_COUNT; ++id) {
    const std::string_view g = ui::ICON_GLYPHS[id];
    ASSERT_EQ(g.size(), 3u) << id;
    // This is the three-byte UTF-8 form: the low four bits of the lead byte and the low six bits
    // of each continuation byte. The range checked below is the Basic Multilingual Plane's Private
    // Use Area.
    const char32_t cp = ((g[0] & 0x0F) << 12) | ((g[1] & 0x3F) << 6) | (g[2] & 0x3F);
    EXPECT_EQ(cp, ui::ICON_CODE_POINTS[id]) << id;
    EXPECT_GE(cp, 0xE000u);
    EXPECT_LE(cp, 0xF8FFu);
    distinct.insert(g);
  }
  EXPECT_EQ(distinct.size(), 42u); // id 36 repeats id 6
  EXPECT_EQ(ui::ICON_GLYPHS[ui::RecentFiles], ui::ICON_GLYPHS[ui::ToolHistory]);
  EXPECT_EQ(ui::ICON_GLYPHS[ui::Open], "\xEE\x89\x96");       // U+E256 folder-open
  EXPECT_EQ(ui::ICON_GLYPHS[ui::ToastError], "\xEE\x93\xA2"); // U+E4E2 warning-circle
}

TEST(Icons, TextAndLabelBuilders) {
  EXPECT_EQ(ui::icon_text(ui::Close), "\xEE\x93\xB6");
  EXPECT_EQ(ui::icon_label(ui::Copy, "复制结果"), "\xEE\x87\x8A 复制结果");
  // Even an empty label keeps the separating space after the glyph.
  EXPECT_EQ(ui::icon_label(ui::Copy, ""), "\xEE\x87\x8A ");
  // Theme and result-view ids follow the order of their enumerations.
  EXPECT_EQ(ui::ThemeLight + 2, ui::ThemeSystem);
  EXPECT_EQ(ui::ViewText + 2, ui::ViewTable);
}

} // namespace
