#pragma once
// The diff page: the second text, the differences of the last comparison and the selection.

#include <cstdint>
#include <optional>
#include <qn_core/diff.hpp>
#include <qn_core/parse.hpp>
#include <string>
#include <vector>

namespace qn_app::pages {

struct DiffPageState {
  std::string right_text;
  std::vector<qn_core::DiffEntry> entries;
  std::optional<qn_core::ParseError> error;
  std::uint64_t selected = 0;
  bool compared = false;

  // A new left text: the comparison goes, the second text stays.
  void clear_results() {
    entries.clear();
    error.reset();
    selected = 0;
    compared = false;
  }
};

} // namespace qn_app::pages
