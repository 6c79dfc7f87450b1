#pragma once

#include "ui/icons.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qn_app {

// The tool page a tab shows. A class around the enumeration so that the stored-id reading
// can be spelled ToolKind::from_id; it converts to its Value for switches.
class ToolKind {
public:
  enum Value : std::uint8_t {
    Home = 0,
    Parse = 1,
    Minify = 2,
    Editor = 3,
    Json5 = 4,
    Convert = 5,
    Diff = 6,
    JsonPath = 7,
    History = 8,
    Utilities = 9,
  };
  static constexpr std::size_t COUNT = 10;
  static constexpr std::array<Value, COUNT> ALL = {Home,    Parse, Minify,   Editor,  Json5,
                                                   Convert, Diff,  JsonPath, History, Utilities};

  constexpr ToolKind() = default;
  constexpr ToolKind(Value value) : value_(value) {}
  constexpr operator Value() const { return value_; }
  constexpr Value value() const { return value_; }

  // The member whose stored id equals `id` byte for byte; Parse for anything else.
  static ToolKind from_id(std::string_view id);

  // Catalog key of the title; Home is titled with the product title.
  std::string_view title_key() const { return TITLE_KEYS[value_]; }
  // Catalog key of the description; empty for Home (its description is the empty text).
  std::string_view description_key() const { return DESCRIPTION_KEYS[value_]; }
  ui::IconId icon() const { return ICONS[value_]; }
  // The lower-case id under which a tool is stored; empty for Home, which has none.
  std::string_view stored_id() const { return STORED_IDS[value_]; }

  static constexpr std::array<std::string_view, COUNT> TITLE_KEYS = {
      "app.title",      "titles.parse", "titles.minify",   "titles.editor",  "titles.json5",
      "titles.convert", "titles.diff",  "titles.jsonpath", "titles.history", "titles.utilities"};
  static constexpr std::array<std::string_view, COUNT> DESCRIPTION_KEYS = {
      "",
      "tools.parse.description",
      "tools.minify.description",
      "tools.editor.description",
      "tools.json5.description",
      "tools.convert.description",
      "tools.diff.description",
      "tools.jsonpath.description",
      "tools.history.description",
      "tools.utilities.description"};
  static constexpr std::array<ui::IconId, COUNT> ICONS = {
      ui::ToolHome,    ui::ToolParse, ui::Minify, ui::ToolEditor,  ui::ToolJson5,
      ui::ToolConvert, ui::ToolDiff,  ui::Search, ui::ToolHistory, ui::ToolUtilities};
  static constexpr std::array<std::string_view, COUNT> STORED_IDS = {
      "",        "parse", "minify",   "editor",  "json5",
      "convert", "diff",  "jsonpath", "history", "utilities"};

private:
  Value value_ = Parse;
};

// The extension of a path's file name (the text after its last full stop; a name whose only full
// stop is its first character has none), ASCII letters in lower case; empty when there is none
// or it is not valid UTF-8.
std::string file_extension_lower(const std::filesystem::path& path);

// The tool a file opens in: Json5 for the extensions json5 and jsonc, Parse for any other.
ToolKind tool_for_file(const std::filesystem::path& path);

} // namespace qn_app
