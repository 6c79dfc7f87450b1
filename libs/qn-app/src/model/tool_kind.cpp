#include "model/tool_kind.hpp"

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

} // namespace qn_app
