/*
 * Finds, keeps and patches the start offsets of the lines of one text, together with two derived
 * caches: the widest line in characters and, for long lines, byte offsets of every 4096th
 * character. The starts are built in one pass by `starts`, or a bounded part per call by
 * `build_within` and `scan_part`, which carry their progress in `scan_` between frames. Kept
 * starts are checked against a text by its length and `text_fingerprint`, and also by a version
 * when one is given. `apply_edit` shifts them after an edit instead of rescanning. A build that
 * throws `std::bad_alloc` is recorded in `failed_`, so the same text and version are not tried
 * again. Every change to the starts drops both caches.
 */
#include "ui/line_index.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qn_app {
namespace {

// Texts up to this size are hashed whole. Longer ones are hashed by SAMPLE_COUNT samples of
// SAMPLE_BYTES each, so one fingerprint reads at most 256 * 32 = 8192 bytes, whatever the text's
// length.
constexpr std::uint64_t WHOLE_HASH_LIMIT = 64 * 1024;
constexpr std::uint64_t SAMPLE_COUNT = 256;
constexpr std::uint64_t SAMPLE_BYTES = 32;
// The spacing, in characters, of the column marks. It is also the line length, in bytes, below
// which `column_offset` walks the line without marks.
constexpr std::uint64_t COLUMN_MARK_STEP = 4096;
// Long lines keep column marks; only this many lines keep them at once.
constexpr std::size_t MAX_MARKED_LINES = 16;

// Folds the word `v` into the running hash `h`. Each 8-byte word of a fingerprint goes through
// here.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) noexcept {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDull;
}

// Hashes `n` bytes as 8-byte words, and the remaining 0 to 7 bytes as one zero-padded word. The
// tail's length is folded into its top byte, so tails that differ only by trailing zero bytes hash
// differently. With n = 0 the memcpy copies nothing, and only the length mark is mixed in.
std::uint64_t hash_bytes(std::uint64_t h, const char* p, std::size_t n) noexcept {
  while (n >= 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    h = mix(h, v);
    p += 8;
    n -= 8;
  }
  std::uint64_t v = 0;
  std::memcpy(&v, p, n);
  return mix(h, v ^ (n << 56));
}

// Number of characters (bytes that are not continuation bytes) in [p, p + n).
std::uint64_t count_chars(const char* p, std::size_t n) noexcept {
  std::uint64_t continuation = 0;
  std::size_t i = 0;
#ifdef __SSE2__
  // Sixteen bytes at a time: 10xxxxxx is below -64 as a signed byte. Each lane counts down by
  // one per continuation byte, at most 255 times before the lanes are summed.
  const __m128i limit = _mm_set1_epi8(-64);
  // Each outer pass sums its lanes after at most 255 blocks of 16 bytes, so no 8-bit lane can
  // wrap. `stop` = n - 15 keeps `i + 16 <= n` for every load.
  while (i + 16 <= n) {
    __m128i lanes = _mm_setzero_si128();
    const std::size_t stop = std::min(n - 15, i + 255 * 16);
    for (; i < stop; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      // The compare gives -1 in each lane holding a continuation byte, so subtracting it adds one
      // to that lane.
      lanes = _mm_sub_epi8(lanes, _mm_cmplt_epi8(v, limit));
    }
    // Summing absolute differences against zero adds the eight lanes of each half into a 64-bit
    // value. The two halves are then added together.
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    continuation += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                    static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, p + i, 8);
    // Bit 7 set and bit 6 clear: 10xxxxxx. The marks are summed by a multiplication: without
    // a popcount instruction in the target, std::popcount is a library call per word.
    const std::uint64_t marks = (v & ~(v << 1) & 0x8080808080808080ull) >> 7;
    // Each byte of `marks` is 0 or 1. Multiplying by 0x0101010101010101 gathers their sum, at most
    // 8, into the top byte. For example, three marked bytes give 3 there.
    continuation += (marks * 0x0101010101010101ull) >> 56;
  }
  // The last 0 to 7 bytes, one at a time.
  for (; i < n; ++i) {
    continuation += (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80;
  }
  // Characters are counted as the bytes that are not continuation bytes. A stray continuation byte
  // therefore adds nothing, and a stray lead byte counts as one character.
  return n - continuation;
}

} // namespace

// The length is mixed in first, so texts of different lengths differ even when their samples
// match. Above the limit, the stride is (size - 32) / 255, which puts the last sample at no more
// than size - 32, so it ends inside the text. Bytes that fall between samples do not affect the
// result.
std::uint64_t text_fingerprint(std::string_view text) noexcept {
  std::uint64_t h = mix(0, text.size());
  if (text.size() <= WHOLE_HASH_LIMIT) {
    return hash_bytes(h, text.data(), text.size());
  }
  const std::uint64_t stride = (text.size() - SAMPLE_BYTES) / (SAMPLE_COUNT - 1);
  for (std::uint64_t i = 0; i < SAMPLE_COUNT; ++i) {
    h = hash_bytes(h, text.data() + i * stride, SAMPLE_BYTES);
  }
  return h;
}

// Also forgets a failed build, so the next call for that text tries again.
void LineIndex::clear() noexcept {
  failed_.reset();
  scan_.reset();
  text_len_ = 0;
  fingerprint_ = 0;
  version_.reset();
  starts_.reset();
  max_line_chars_.reset();
  column_marks_.clear();
}

// Does not look at the version; callers that pass one compare it themselves.
bool LineIndex::matches(std::string_view text) const noexcept {
  return starts_ && text_len_ == text.size() && fingerprint_ == text_fingerprint(text);
}

// Collects into a local vector first: if a push_back throws, the kept starts and fields stay as
// they were. Example: "a\nb\n" gives {0, 2, 4}, where 4 is the empty last line, and "" gives {0}.
// The version is left for the caller to set.
void LineIndex::rebuild(std::string_view text) {
  std::vector<std::uint64_t> starts;
  starts.push_back(0);
  const char* base = text.data();
  const char* p = base;
  const char* end = base + text.size();
  while (p < end) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (nl == nullptr) {
      break;
    }
    p = static_cast<const char*>(nl) + 1;
    starts.push_back(static_cast<std::uint64_t>(p - base));
  }
  starts_ = std::move(starts);
  text_len_ = text.size();
  fingerprint_ = text_fingerprint(text);
  max_line_chars_.reset();
  column_marks_.clear();
  failed_.reset();
}

// A rebuild here unties the starts from any version, so a later versioned call rebuilds rather
// than trusting them.
const std::vector<std::uint64_t>& LineIndex::starts(std::string_view text) {
  if (!matches(text)) {
    rebuild(text);
    version_.reset();
  }
  return *starts_;
}

const std::vector<std::uint64_t>& LineIndex::starts(std::string_view text, std::uint64_t version) {
  // An unset `version_` never equals a given version, so starts built without one are rebuilt
  // here.
  if (version_ != version || !matches(text)) {
    rebuild(text);
    version_ = version;
  }
  return *starts_;
}

// An unset version matches only an unset one, so an unversioned failure does not block a versioned
// build of the same text.
bool LineIndex::failed_for(std::uint64_t len, std::uint64_t fingerprint,
                           std::optional<std::uint64_t> version) const noexcept {
  return failed_ && failed_->len == len && failed_->fingerprint == fingerprint &&
         failed_->version == version;
}

void LineIndex::give_up(std::uint64_t len, std::uint64_t fingerprint,
                        std::optional<std::uint64_t> version) noexcept {
  // Clearing first frees the starts, any part scan and the caches before the failure is noted.
  clear();
  failed_ = Failure{len, fingerprint, version};
}

const std::vector<std::uint64_t>*
LineIndex::starts_unless_out_of_memory(std::string_view text,
                                       std::optional<std::uint64_t> version) {
  // Computed once, so the check and `give_up` record the same fingerprint. Only `std::bad_alloc`
  // is caught; other exceptions pass through.
  const std::uint64_t fingerprint = text_fingerprint(text);
  if (failed_for(text.size(), fingerprint, version)) {
    return nullptr;
  }
  try {
    return version ? &starts(text, *version) : &starts(text);
  } catch (const std::bad_alloc&) {
    give_up(text.size(), fingerprint, version);
    return nullptr;
  }
}

bool LineIndex::build_within(std::string_view text, std::uint64_t version, std::uint64_t budget) {
  // Complete starts for this version: any part scan still kept is dropped, so `indexing()` turns
  // false.
  if (starts_ && version_ == version && matches(text)) {
    scan_.reset();
    return true;
  }
  const std::uint64_t fingerprint = text_fingerprint(text);
  // A build known to fail counts as done, so callers stop asking for more frames.
  if (failed_for(text.size(), fingerprint, version)) {
    return true;
  }
  try {
    return scan_part(text, version, fingerprint, budget);
  } catch (const std::bad_alloc&) {
    give_up(text.size(), fingerprint, version);
    return true;
  }
}

bool LineIndex::scan_part(std::string_view text, std::uint64_t version, std::uint64_t fingerprint,
                          std::uint64_t budget) {
  // Progress is kept only for the same version, length and fingerprint. Any other text starts over
  // from byte 0.
  if (!scan_ || scan_->version != version || scan_->len != text.size() ||
      scan_->fingerprint != fingerprint) {
    scan_ = Scan{{0}, 0, 0, 0, version, text.size(), fingerprint};
  }
  // `stop` moves at least one byte past `scanned`, so a budget of 0 still makes progress.
  Scan& s = *scan_;
  const char* base = text.data();
  const std::uint64_t stop =
      std::min<std::uint64_t>(text.size(), s.scanned + std::max<std::uint64_t>(budget, 1));
  // The characters of the current line [line_begin, end), where the part before `from` is
  // already counted in line_chars; carriage returns at its end do not count (line_span).
  const auto line_done = [&](std::uint64_t from, std::uint64_t end) {
    // `from` is where this call began counting the line. When the line began in an earlier part,
    // its earlier characters are already in `line_chars`.
    const std::uint64_t line_begin = s.starts.back();
    std::uint64_t e = end;
    while (e > line_begin && base[e - 1] == '\r') {
      --e;
    }
    // When trailing carriage returns reach back before `from`, they were counted already and are
    // subtracted, one character per byte. Example: `line_chars` = 10, `from` = 100, and bytes 99
    // and 100 are '\r' before a '\n' at 101: `e` = 99, so the line has 10 - 1 = 9 characters.
    if (line_begin < from) {
      const std::uint64_t chars =
          e >= from ? s.line_chars + count_chars(base + from, e - from) : s.line_chars - (from - e);
      s.max_chars = std::max(s.max_chars, chars);
    } else if (e - line_begin > s.max_chars) {
      // A line can hold no more characters than bytes.
      s.max_chars = std::max(s.max_chars, count_chars(base + line_begin, e - line_begin));
    }
    s.line_chars = 0;
  };
  // A line that began in an earlier part is completed by the first line feed found here. Every
  // later line in this call starts at `p`, so it takes the whole-line branch.
  std::uint64_t p = s.scanned;
  while (p < stop) {
    const void* nl = std::memchr(base + p, '\n', static_cast<std::size_t>(stop - p));
    // The search is bounded by `stop`, not by the end of the text, so a line longer than one part
    // is counted piece by piece into `line_chars`.
    if (nl == nullptr) {
      // The line goes on past this part.
      s.line_chars += count_chars(base + p, stop - p);
      p = stop;
      break;
    }
    const auto at = static_cast<std::uint64_t>(static_cast<const char*>(nl) - base);
    line_done(p, at);
    p = at + 1;
    s.starts.push_back(p);
  }
  // Progress is kept in `scan_` even when the text is not finished, and the next call resumes from
  // `scanned`.
  s.scanned = p;
  if (p < text.size()) {
    return false;
  }
  // The last line, counted up to the end already.
  line_done(text.size(), text.size());
  // Commits the finished scan. Dropping `scan_` makes `indexing()` false.
  starts_ = std::move(s.starts);
  text_len_ = text.size();
  fingerprint_ = fingerprint;
  version_ = version;
  max_line_chars_ = s.max_chars;
  column_marks_.clear();
  scan_.reset();
  failed_.reset();
  return true;
}

void LineIndex::apply_edit(std::string_view text, std::uint64_t pos, std::uint64_t removed,
                           std::uint64_t inserted, std::optional<std::uint64_t> version) {
  // The kept starts must belong to the text as it was before the edit.
  if (!starts_) {
    return;
  }
  auto& s = *starts_;
  // Starts inside (pos, pos + removed] belonged to removed line feeds.
  auto first = std::upper_bound(s.begin(), s.end(), pos);
  auto last = std::upper_bound(first, s.end(), pos + removed);
  // Taken before the erase, which invalidates `first` and `last`.
  const auto keep_from = first - s.begin();
  std::vector<std::uint64_t> added;
  const char* base = text.data();
  // Scans the new text's inserted bytes [pos, pos + inserted). Each start found is already an
  // offset in the new text.
  for (std::uint64_t i = pos; i < pos + inserted;) {
    const void* nl = std::memchr(base + i, '\n', static_cast<std::size_t>(pos + inserted - i));
    if (nl == nullptr) {
      break;
    }
    i = static_cast<std::uint64_t>(static_cast<const char*>(nl) - base) + 1;
    added.push_back(i);
  }
  const auto tail = s.erase(first, last);
  // Computed signed, so a removal shifts the later starts back.
  const std::int64_t delta =
      static_cast<std::int64_t>(inserted) - static_cast<std::int64_t>(removed);
  for (auto it = tail; it != s.end(); ++it) {
    *it = static_cast<std::uint64_t>(static_cast<std::int64_t>(*it) + delta);
  }
  // Example: "ab\ncd" has starts {0, 3}. Replacing "b" at 1 with "x\ny" removes no start, shifts 3
  // to 5, and adds 3. The result is {0, 3, 5} for "ax\ny\ncd".
  s.insert(s.begin() + keep_from, added.begin(), added.end());
  text_len_ = text.size();
  // The new fingerprint and version make later calls accept the patched starts without a rescan. A
  // version left unset unties them, as a plain `starts` call does.
  fingerprint_ = text_fingerprint(text);
  version_ = version;
  max_line_chars_.reset();
  column_marks_.clear();
}

std::size_t LineIndex::line_of(std::uint64_t offset) const noexcept {
  if (!starts_ || starts_->empty()) {
    return 0;
  }
  const auto it = std::upper_bound(starts_->begin(), starts_->end(), offset);
  return static_cast<std::size_t>(it - starts_->begin()) - 1;
}

std::pair<std::uint64_t, std::uint64_t> LineIndex::line_span(std::string_view text,
                                                             std::size_t line) const noexcept {
  // A line past the end gives an empty span at the end of the text.
  if (!starts_ || line >= starts_->size()) {
    return {text.size(), text.size()};
  }
  // Clamped so that starts kept for a longer text never index past `text`.
  const std::uint64_t begin = std::min<std::uint64_t>((*starts_)[line], text.size());
  std::uint64_t end = line + 1 < starts_->size() ? (*starts_)[line + 1] : text.size();
  end = std::min<std::uint64_t>(end, text.size());
  // Example: line "ab\r\n" at 0 spans [0, 4) and is trimmed to [0, 2).
  while (end > begin && (text[end - 1] == '\n' || text[end - 1] == '\r')) {
    --end;
  }
  return {begin, end};
}

std::uint64_t LineIndex::max_line_chars(std::string_view text) {
  if (!starts_) {
    return 0;
  }
  // Computed once per set of starts and kept until the starts change. A line no longer in bytes
  // than the best so far is not counted.
  if (!max_line_chars_) {
    std::uint64_t best = 0;
    for (std::size_t i = 0; i < starts_->size(); ++i) {
      const auto [b, e] = line_span(text, i);
      // A line can hold no more characters than bytes.
      if (e - b > best) {
        best = std::max(best, count_chars(text.data() + b, e - b));
      }
    }
    max_line_chars_ = best;
  }
  return *max_line_chars_;
}

const std::vector<std::uint64_t>* LineIndex::column_marks(std::string_view text, std::size_t line,
                                                          std::uint64_t begin, std::uint64_t end) {
  // A line's marks are built once and kept until the starts change.
  if (const auto found = column_marks_.find(line); found != column_marks_.end()) {
    return &found->second;
  }
  if (column_marks_.size() >= MAX_MARKED_LINES) {
    // When full, the entry for the lowest line number is dropped to make room.
    column_marks_.erase(column_marks_.begin());
  }
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  try {
    std::vector<std::uint64_t> marks;
    std::uint64_t chars = 0;
    // Records the byte offset of characters 0, 4096, 8192 and so on. Example: a line of 10000
    // characters gets 3 marks.
    for (std::uint64_t i = begin; i < end; ++i) {
      if ((p[i] & 0xC0) != 0x80) {
        if (chars % COLUMN_MARK_STEP == 0) {
          marks.push_back(i);
        }
        ++chars;
      }
    }
    return &column_marks_.emplace(line, std::move(marks)).first->second;
  } catch (const std::bad_alloc&) {
    // A convenience only: the row is still drawn, found by walking its line.
    return nullptr;
  }
}

std::uint64_t LineIndex::column_offset(std::string_view text, std::size_t line,
                                       std::uint64_t column) {
  if (!starts_) {
    return 0;
  }
  const auto [b, e] = line_span(text, line);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::uint64_t at = b;
  std::uint64_t remaining = column;
  // Marks are used only for lines over 4096 bytes and columns past the first mark step. Otherwise
  // the walk from the line start is short.
  if (e - b > COLUMN_MARK_STEP && column >= COLUMN_MARK_STEP) {
    if (const std::vector<std::uint64_t>* marks = column_marks(text, line, b, e)) {
      // Example: column 10000 uses mark 2 (character 8192), leaving 1808 characters to walk. The
      // cap at the last mark covers columns beyond the line, where the walk then stops at the
      // line's end.
      const std::uint64_t mark =
          std::min<std::uint64_t>(column / COLUMN_MARK_STEP, marks->size() - 1);
      at = (*marks)[mark];
      remaining = column - mark * COLUMN_MARK_STEP;
    }
  }
  // Each step passes one lead byte and its continuation bytes. The walk stops early at the line's
  // end when the column lies beyond it.
  while (at < e && remaining > 0) {
    ++at;
    while (at < e && (p[at] & 0xC0) == 0x80) {
      ++at;
    }
    --remaining;
  }
  return at;
}

} // namespace qn_app
