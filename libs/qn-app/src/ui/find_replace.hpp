#pragma once
// Finding and replacing in a text with RE2 (linear time, so no pattern can hang the window on a
// 64 MiB text): a literal or a regular expression, with or without letter case.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn_app::ui::find_replace {

// The match list shown by the find bar stops after this many matches.
inline constexpr std::size_t MAX_LISTED_MATCHES = 1000;

using Match = std::pair<std::uint64_t, std::uint64_t>; // byte range [first, second)

struct Query {
  std::string search;
  bool case_sensitive = false;
  bool use_regex = false;
  friend bool operator==(const Query&, const Query&) = default;
};

// The non-overlapping matches of the query in `text`, left to right, at most `limit` of them.
// An empty search or a pattern that does not compile gives none.
std::vector<Match> find_matches(std::string_view text, const Query& query,
                                std::size_t limit = MAX_LISTED_MATCHES);

struct Replaced {
  std::string text;
  std::size_t count = 0;
};
enum class ReplaceFailure : std::uint8_t {
  NoPattern, // empty search, or a pattern that does not compile
  TooLarge,  // the result would be longer than the given bound
};

// The text with every non-overlapping match replaced by `replacement` taken literally ("$1"
// stays "$1"). A result longer than `max_length` bytes is not built.
std::expected<Replaced, ReplaceFailure> replace_all(std::string_view text, const Query& query,
                                                    std::string_view replacement,
                                                    std::uint64_t max_length = UINT64_MAX);

// The matches of one text revision and query, kept across frames: the list is computed again
// only when the revision or the query changes.
class MatchCache {
public:
  const std::vector<Match>& matches(std::string_view text, std::uint64_t revision,
                                    const Query& query);
  void clear() noexcept { key_.reset(); }

private:
  struct Key {
    std::uint64_t revision = 0;
    std::uint64_t length = 0;
    Query query;
    bool operator==(const Key&) const = default;
  };
  std::optional<Key> key_;
  std::vector<Match> matches_;
};

} // namespace qn_app::ui::find_replace
