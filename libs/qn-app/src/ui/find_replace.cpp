#include "ui/find_replace.hpp"

#include <memory>
#include <re2/re2.h>

namespace qn_app::ui::find_replace {
namespace {

// Room for the automata of large patterns on large texts; RE2 falls back to a slower engine
// (never a backtracking one) when this runs out.
constexpr std::int64_t RE2_MAX_MEM = 64 << 20;

std::unique_ptr<RE2> compile(const Query& query) {
  if (query.search.empty()) {
    return nullptr;
  }
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_case_sensitive(query.case_sensitive);
  options.set_literal(!query.use_regex);
  options.set_log_errors(false);
  options.set_max_mem(RE2_MAX_MEM);
  auto re = std::make_unique<RE2>(query.search, options);
  if (!re->ok()) {
    return nullptr;
  }
  return re;
}

// Calls `on_match` with every non-overlapping match, left to right, until it returns false.
template <class OnMatch>
void for_each_match(const RE2& re, std::string_view text, OnMatch&& on_match) {
  const re2::StringPiece input(text.data(), text.size());
  std::size_t pos = 0;
  while (pos <= text.size()) {
    re2::StringPiece m;
    if (!re.Match(input, pos, text.size(), RE2::UNANCHORED, &m, 1)) {
      return;
    }
    const auto begin = static_cast<std::uint64_t>(m.data() - text.data());
    const auto end = begin + m.size();
    if (!on_match(begin, end)) {
      return;
    }
    if (end > begin) {
      pos = end;
    } else {
      // An empty match: go on after the next character, not inside it.
      pos = end + 1;
      while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
        ++pos;
      }
    }
  }
}

} // namespace

std::vector<Match> find_matches(std::string_view text, const Query& query, std::size_t limit) {
  std::vector<Match> out;
  const auto re = compile(query);
  if (!re || limit == 0) {
    return out;
  }
  for_each_match(*re, text, [&](std::uint64_t b, std::uint64_t e) {
    out.emplace_back(b, e);
    return out.size() < limit;
  });
  return out;
}

std::expected<Replaced, ReplaceFailure> replace_all(std::string_view text, const Query& query,
                                                    std::string_view replacement,
                                                    std::uint64_t max_length) {
  const auto re = compile(query);
  if (!re) {
    return std::unexpected(ReplaceFailure::NoPattern);
  }
  // The length is measured first (without keeping the matches, of which there may be tens of
  // millions), so a refused result costs neither memory nor copying.
  std::uint64_t length = text.size();
  for_each_match(*re, text, [&](std::uint64_t b, std::uint64_t e) {
    length = length - (e - b) + replacement.size();
    return true;
  });
  if (length > max_length) {
    return std::unexpected(ReplaceFailure::TooLarge);
  }
  Replaced out;
  out.text.reserve(length);
  std::uint64_t copied = 0;
  for_each_match(*re, text, [&](std::uint64_t b, std::uint64_t e) {
    out.text.append(text.substr(copied, b - copied));
    out.text.append(replacement);
    copied = e;
    ++out.count;
    return true;
  });
  out.text.append(text.substr(copied));
  return out;
}

const std::vector<Match>& MatchCache::matches(std::string_view text, std::uint64_t revision,
                                              const Query& query) {
  Key key{revision, text.size(), query};
  if (key_ != key) {
    matches_ = find_matches(text, query);
    key_ = std::move(key);
  }
  return matches_;
}

} // namespace qn_app::ui::find_replace
