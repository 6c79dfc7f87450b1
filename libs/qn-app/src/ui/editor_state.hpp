#pragma once
// What the editor keeps for one text: the code area's state, the text's line starts and the
// find and replace bar.

#include "ui/find_replace.hpp"
#include "ui/line_index.hpp"
#include "ui/text_edit.hpp"

#include <cstdint>
#include <string>

namespace qn_app::ui {

struct EditorState {
  std::string search;
  std::string replacement;
  LineIndex line_index;
  std::uint64_t current_match = 0;
  bool bar_open = false;
  bool replace_visible = false;
  bool case_sensitive = false;
  bool use_regex = false;
  // The find field takes the keyboard when the bar is next drawn (Find and Replace commands).
  bool focus_search = false;
  // The code area's cursor, selection, edit history and layout.
  TextAreaState area;
  // The find bar's matches of the last text revision and query.
  find_replace::MatchCache matches;
};

} // namespace qn_app::ui
