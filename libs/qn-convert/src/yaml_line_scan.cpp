/*
 * Makes one pass over the input's lines to collect comments as "// " lines and to tell whether the
 * text may hold more than one document. A "..." marker, or a "---" marker after content, clears
 * one_document. Lines of block scalar content, found through detail::opens_block on the header
 * line, are skipped, so their "#" and marker-like text are not read. content becomes true at the
 * first line with code other than a bare marker.
 */
#include "qn_convert/yaml_line_scan.hpp"

#include "qn_convert/text.hpp"
#include "yaml_guards.hpp"

namespace qn_convert::yaml::reader {

LineScan scan_lines(std::string_view input) {
  LineScan scan;
  bool in_block = false;
  std::size_t block_indent = 0;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? input.size() : end + 1;
    if (end == std::string_view::npos) {
      end = input.size();
    }
    std::string_view line = input.substr(start, end - start);
    // A CR is dropped only before an LF; a last line without an LF keeps it.
    if (end < input.size() && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    start = next;

    std::size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') {
      ++indent;
    }
    // Skipped lines leave in_block as it was, so the whole block is passed over.
    if (in_block && (text::is_blank(line) || indent > block_indent)) {
      continue;
    }
    // A document marker (a byte order mark may come before it) after content, or an end
    // marker: maybe more than one document.
    const std::string_view marker = line.starts_with("\xEF\xBB\xBF") ? line.substr(3) : line;
    if (marker.size() >= 3 && (marker.starts_with("---") || marker.starts_with("...")) &&
        (marker.size() == 3 || marker[3] == ' ' || marker[3] == '\t') &&
        (marker[0] == '.' || scan.content)) {
      scan.one_document = false;
    }
    // Comment search with the quote states of this line (only a line with a "#" has one).
    std::size_t hash = std::string_view::npos;
    char quote = 0;
    // Starts at the line's end when it has no '#', which skips the quote scan. Quote state does
    // not carry over to the next line.
    for (std::size_t i = line.find('#') == std::string_view::npos ? line.size() : 0;
         i < line.size(); ++i) {
      const char c = line[i];
      if (quote == '"') {
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          quote = 0;
        }
      } else if (quote == '\'') {
        if (c == '\'') {
          quote = 0;
        }
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
        hash = i;
        break;
      }
    }
    const std::string_view code = hash == std::string_view::npos ? line : line.substr(0, hash);
    if (hash != std::string_view::npos) {
      const std::string_view comment = text::trim(line.substr(hash + 1));
      if (!comment.empty()) {
        scan.comments.push_back("// " + std::string(comment));
      }
    }
    in_block = detail::opens_block(code);
    if (in_block) {
      block_indent = indent;
    }
    if (!scan.content) {
      const std::string_view trimmed = text::trim(code);
      // Once set, content stays true for the rest of the input.
      scan.content = !trimmed.empty() && trimmed != "---" && trimmed != "...";
    }
  }
  return scan;
}

} // namespace qn_convert::yaml::reader
