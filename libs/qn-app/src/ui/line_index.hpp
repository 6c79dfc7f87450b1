#pragma once
// The line starts of one text, kept across frames: 0, then every byte position that follows a
// "\n". A "\r" stays inside its line, and a text ending with "\n" has an empty last line.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace qn_app {

class LineIndex {
public:
  // The starts of `text`: the kept ones when they were built for this text, else scanned anew.
  // A text of another length is always noticed; one of the same length by a hash of its
  // bytes (all of them up to 64 KiB, evenly spread samples above). Writers that change a long
  // text in place pass a version as well, or clear the index.
  const std::vector<std::uint64_t>& starts(std::string_view text);
  // The same, and a change of `version` (for instance the tab's revision) rebuilds too.
  const std::vector<std::uint64_t>& starts(std::string_view text, std::uint64_t version);

  // The same as the two above, except when memory runs out building the starts: then none, and
  // the index keeps nothing. It remembers the text and version it failed on and does not try
  // them again (every frame would fail alike); another text or version, or clear(), tries.
  const std::vector<std::uint64_t>*
  starts_unless_out_of_memory(std::string_view text, std::optional<std::uint64_t> version);

  // Builds the starts of `text` for `version` a part at a time, scanning at most `budget` bytes
  // per call, so that a long text is indexed over several frames instead of holding up one.
  // True once nothing is left to do: the starts are complete (`starts(text, version)` then
  // returns them without a scan, and `max_line_chars` is known), or memory ran out, which
  // releases what was built and is remembered as above. A call for another text or version
  // starts over.
  bool build_within(std::string_view text, std::uint64_t version, std::uint64_t budget);

  // The last build ran out of memory, and nothing has been built or cleared since.
  bool out_of_memory() const noexcept { return failed_.has_value(); }

  // A build by parts is under way and not complete: whoever draws the text needs another frame.
  bool indexing() const noexcept { return scan_.has_value(); }

  // The byte length of the text the kept starts belong to.
  std::uint64_t text_len() const noexcept { return text_len_; }
  bool built() const noexcept { return starts_.has_value(); }
  void clear() noexcept;
  // Ties the kept starts to a new version of the same text (after its writer bumped it).
  void set_version(std::uint64_t version) noexcept {
    if (starts_) {
      version_ = version;
    }
  }

  // Keeps the starts in step with an edit that replaced `removed` bytes at `pos` by
  // `inserted` bytes; `text` is the text after the edit. Without kept starts it does nothing.
  void apply_edit(std::string_view text, std::uint64_t pos, std::uint64_t removed,
                  std::uint64_t inserted, std::optional<std::uint64_t> version);

  // The line (from 0) holding byte `offset` of the kept text.
  std::size_t line_of(std::uint64_t offset) const noexcept;
  // The byte range of line `line` without its line feed and carriage returns at the end.
  std::pair<std::uint64_t, std::uint64_t> line_span(std::string_view text,
                                                    std::size_t line) const noexcept;

  // The two below work on the kept starts, which must belong to `text` (call starts first).
  // The largest number of characters on one line (for horizontal scrolling), kept with the
  // starts.
  std::uint64_t max_line_chars(std::string_view text);
  // The byte offset of character `column` (from 0) of a line, or the line's end when it is
  // shorter. Long lines keep a table of every 4096th character so that this stays cheap.
  std::uint64_t column_offset(std::string_view text, std::size_t line, std::uint64_t column);

private:
  bool matches(std::string_view text) const noexcept;
  void rebuild(std::string_view text);
  bool scan_part(std::string_view text, std::uint64_t version, std::uint64_t fingerprint,
                 std::uint64_t budget);
  // A build of this text and version ran out of memory before.
  bool failed_for(std::uint64_t len, std::uint64_t fingerprint,
                  std::optional<std::uint64_t> version) const noexcept;
  // Lets go of everything and remembers the build that failed.
  void give_up(std::uint64_t len, std::uint64_t fingerprint,
               std::optional<std::uint64_t> version) noexcept;
  // The marks of a long line, made on first use; none when memory runs out (the caller then
  // walks the line from its start).
  const std::vector<std::uint64_t>* column_marks(std::string_view text, std::size_t line,
                                                 std::uint64_t begin, std::uint64_t end);

  std::uint64_t text_len_ = 0;
  std::uint64_t fingerprint_ = 0;
  std::optional<std::uint64_t> version_;
  std::optional<std::vector<std::uint64_t>> starts_;
  std::optional<std::uint64_t> max_line_chars_;
  // A build by parts under way.
  struct Scan {
    std::vector<std::uint64_t> starts;
    std::uint64_t scanned = 0;
    std::uint64_t line_chars = 0; // characters of the current line before `scanned`
    std::uint64_t max_chars = 0;
    std::uint64_t version = 0;
    std::uint64_t len = 0;
    std::uint64_t fingerprint = 0;
  };
  std::optional<Scan> scan_;
  // Byte offsets of every 4096th character of the long lines seen, by line.
  std::map<std::size_t, std::vector<std::uint64_t>> column_marks_;
  // The text and version whose build ran out of memory.
  struct Failure {
    std::uint64_t len = 0;
    std::uint64_t fingerprint = 0;
    std::optional<std::uint64_t> version;
  };
  std::optional<Failure> failed_;
};

// The fingerprint the index uses to tell texts of one length apart.
std::uint64_t text_fingerprint(std::string_view text) noexcept;

} // namespace qn_app
