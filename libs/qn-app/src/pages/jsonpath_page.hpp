#pragma once
// The JSONPath page: the query and the matches of its last run.

#include <optional>
#include <string>
#include <vector>

namespace qn_app::pages {

struct JsonPathPageState {
  std::string query;
  std::vector<std::string> results;
  std::optional<std::string> error;
  bool ran = false;

  // A new text: the matches go, the query stays.
  void clear_results() {
    results.clear();
    error.reset();
    ran = false;
  }
};

} // namespace qn_app::pages
