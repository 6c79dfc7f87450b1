#include "model/tool_kind.hpp"

#include <qn_json/unicode.hpp>

namespace qn_app {

ToolKind ToolKind::from_id(std::string_view id) {
  // Home has no stored id, so an empty text falls through to Parse like any unknown word.
  for (Value kind : ALL) {
    if (kind != Home && STORED_IDS[kind] == id) {
      return kind;
    }
  }
  return Parse;
}

std::string file_extension_lower(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    return {};
  }
  std::string ext = name.substr(dot + 1);
  if (!qn_json::is_valid_utf8(ext)) {
    return {};
  }
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return ext;
}

ToolKind tool_for_file(const std::filesystem::path& path) {
  const std::string ext = file_extension_lower(path);
  return ext == "json5" || ext == "jsonc" ? ToolKind::Json5 : ToolKind::Parse;
}

} // namespace qn_app
