/*
 * Keeps page states by tab id and clears each page's results once the tab's content_epoch moves
 * on.
 */
#include "pages/tab_pages.hpp"

namespace qn_app::pages {

void TabPages::follow(const Tab& tab) {
  if (content_epoch == tab.content_epoch) {
    return;
  }
  content_epoch = tab.content_epoch;
  editor.line_index = LineIndex{};
  output_lines = LineIndex{};
  tree.reset();
  table = TableViewState{};
  diff.clear_results();
  jsonpath.clear_results();
}

TabPages& TabPageStore::of(const Tab& tab) {
  auto [it, inserted] = states_.try_emplace(tab.id);
  if (inserted) {
    // A new entry takes the tab's epoch, so follow leaves it as made.
    it->second.content_epoch = tab.content_epoch;
  }
  it->second.follow(tab);
  return it->second;
}

} // namespace qn_app::pages
