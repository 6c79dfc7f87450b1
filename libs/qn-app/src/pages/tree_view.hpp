#pragma once
// The result pane's tree view: the visible rows of a parsed value and the expanded paths.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qn_app::pages {

// One visible line of the tree view.
struct TreeRow {
  std::string path;
  std::string label;
  std::string summary;
  std::uint64_t depth = 0;
  bool is_container = false;
  bool expanded = false;
};

struct TreeViewState {
  std::optional<std::uint64_t> built_for;
  std::vector<TreeRow> rows;
  std::set<std::string> expanded;
  bool dirty = false;

  // A new text: rows and expansion belong to the old one.
  void reset() { *this = TreeViewState{}; }
};

} // namespace qn_app::pages
