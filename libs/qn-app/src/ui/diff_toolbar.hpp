#pragma once
// The first row of the diff page: the tab's title, Compare, and with differences Previous,
// Next, the position, the summary and Copy. The row changes nothing: each button sets its
// flag and the page carries the requests out after the row.

#include "runtime/gui.hpp"

#include <cstddef>
#include <string_view>

namespace qn_app::ui {

// The texts of the row, looked up by the page in the frame they are shown.
struct DiffToolbarTexts {
  std::string_view title;
  std::string_view compare;
  std::string_view previous;
  std::string_view next;
  std::string_view copy;
  std::string_view position;
  std::string_view summary;
};

struct DiffToolbarRequests {
  bool compare = false;
  bool previous = false;
  bool next = false;
  bool copy = false;
};

// Draws the row on the current line; `entry_count` is the number of differences listed.
void diff_toolbar(gui::Gui& gui, const DiffToolbarTexts& texts, std::size_t entry_count,
                  DiffToolbarRequests& requests);

} // namespace qn_app::ui
