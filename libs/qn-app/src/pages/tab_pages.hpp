#pragma once
// What the pages keep for each tab, apart from the document itself: the editor's widget state,
// the tree view, the diff and JSONPath pages. Kept by tab id; results are cleared when the tab
// takes a new text.

#include "model/tab.hpp"
#include "pages/diff_page.hpp"
#include "pages/jsonpath_page.hpp"
#include "pages/table_view.hpp"
#include "pages/tree_view.hpp"
#include "ui/editor_state.hpp"

#include <cstdint>
#include <unordered_map>

namespace qn_app::pages {

struct TabPages {
  ui::EditorState editor;
  // The line starts of the tab's output, for the result pane's Text view (never the input's).
  LineIndex output_lines;
  TreeViewState tree;
  TableViewState table;
  DiffPageState diff;
  JsonPathPageState jsonpath;
  // The tab's content_epoch these states belong to.
  std::uint64_t content_epoch = 0;

  // Clears what belongs to an earlier text of the tab: each page through its own call.
  void follow(const Tab& tab);
};

class TabPageStore {
public:
  // The states of a tab, made on first use and brought up to its current text.
  TabPages& of(const Tab& tab);
  // Forgets the states of a closed tab.
  void forget(std::uint64_t tab_id) { states_.erase(tab_id); }
  std::size_t size() const noexcept { return states_.size(); }

private:
  std::unordered_map<std::uint64_t, TabPages> states_;
};

} // namespace qn_app::pages
