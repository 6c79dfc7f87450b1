#pragma once
// The program's own line scan of a YAML stream: whether it holds content, how many documents it
// may hold, and its comments.

#include <string>
#include <string_view>
#include <vector>

namespace qn_convert::yaml::reader {

// What the line scan finds: whether any line holds content, and the comments as "// {}" lines.
struct LineScan {
  bool content = false;
  std::vector<std::string> comments;
  // No document marker follows content, and there is no "..." line: the stream holds at most
  // one document.
  bool one_document = true;
};
LineScan scan_lines(std::string_view input);

} // namespace qn_convert::yaml::reader
