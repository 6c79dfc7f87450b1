#include "ui/wrap_layout.hpp"

#include "qn_json/unicode.hpp"

#include <algorithm>
#include <cmath>
#include <imgui.h>

namespace qn_app::ui {

using json_lexer::LexState;

namespace {

// Rows laid out past the one asked for, so that the rows of a view asked for one after the
// other cost one pass.
constexpr std::size_t SETTLE_EXTRA_ROWS = 64;

} // namespace

float GlyphAdvances::of(char32_t c) const noexcept {
  if (c < 128) {
    return ascii[c];
  }
  if (font != nullptr) {
    return font->GetCharAdvance(static_cast<ImWchar>(c));
  }
  return other;
}

GlyphAdvances GlyphAdvances::fixed(float ascii_advance, float other_advance) {
  GlyphAdvances a;
  for (int c = 0x20; c < 0x7F; ++c) {
    a.ascii[c] = ascii_advance;
  }
  a.ascii['\t'] = ascii_advance * TAB_SPACES;
  a.uniform = ascii_advance;
  a.other = other_advance;
  a.key = 0x9E3779B9u ^ static_cast<std::uint64_t>(ascii_advance * 64) ^
          (static_cast<std::uint64_t>(other_advance * 64) << 20);
  return a;
}

GlyphAdvances GlyphAdvances::from_font(const ImFont& font) {
  GlyphAdvances a;
  a.font = &font;
  bool uniform = true;
  const float first = font.GetCharAdvance(' ');
  for (int c = 0x20; c < 0x7F; ++c) {
    a.ascii[c] = font.GetCharAdvance(static_cast<ImWchar>(c));
    uniform = uniform && a.ascii[c] == first;
  }
  // Control characters are drawn with the fallback glyph; carriage returns are not drawn.
  for (int c = 0; c < 0x20; ++c) {
    a.ascii[c] = font.FallbackAdvanceX;
  }
  a.ascii[0x7F] = font.FallbackAdvanceX;
  a.ascii['\r'] = 0;
  a.ascii['\n'] = 0;
  a.ascii['\t'] = first * TAB_SPACES;
  a.uniform = uniform ? first : 0;
  a.key = reinterpret_cast<std::uintptr_t>(&font) ^
          (static_cast<std::uint64_t>(font.Glyphs.Size) << 32) ^
          static_cast<std::uint64_t>(font.FontSize * 1024);
  return a;
}

float measure(std::string_view text, std::uint64_t begin, std::uint64_t end,
              const GlyphAdvances& advances) noexcept {
  float x = 0;
  std::size_t i = begin;
  while (i < end) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      x += advances.ascii[b];
      ++i;
    } else {
      x += advances.of(qn_json::decode_utf8(text, i));
    }
  }
  return x;
}

template <class Next>
void WrapLayout::wrap_from(std::string_view text, std::uint64_t start, LexState state,
                           Next&& next) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::uint64_t n = text.size();
  const float width = width_;
  const float uniform = advances_.uniform;
  std::uint64_t i = start;
  float x = 0;
  std::size_t chars = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b == '\n') {
      ++i;
      state = json_lexer::step(state, b, dialect_); // a JSON5 string or comment may go on
      x = 0;
      chars = 0;
      if (!next(i, state)) {
        return;
      }
      continue;
    }
    if (uniform > 0 && b >= 0x20 && b < 0x7F) {
      // Printable ASCII all of one width: as many as fit are taken without measuring each.
      std::size_t fit = width - x >= uniform ? static_cast<std::size_t>((width - x) / uniform) : 0;
      while (fit > 0 && x + static_cast<float>(fit) * uniform > width) {
        --fit;
      }
      const std::size_t room = std::min(fit, MAX_ROW_CHARS - chars);
      if (room > 0) {
        const std::uint64_t stop = std::min<std::uint64_t>(n, i + room);
        std::uint64_t j = i;
        LexState s = state;
        while (j < stop && p[j] >= 0x20 && p[j] < 0x7F) {
          s = json_lexer::step(s, p[j], dialect_);
          ++j;
        }
        state = s;
        chars += static_cast<std::size_t>(j - i);
        x += static_cast<float>(j - i) * uniform;
        i = j;
        continue;
      }
    }
    float w;
    std::uint64_t len = 1;
    if (b < 0x80) {
      w = advances_.ascii[b];
    } else {
      std::size_t k = i;
      const char32_t c = qn_json::decode_utf8(text, k);
      len = k - i;
      w = advances_.of(c);
    }
    if (chars > 0 && (x + w > width || chars >= MAX_ROW_CHARS)) {
      x = 0;
      chars = 0;
      if (!next(i, state)) {
        return;
      }
    }
    x += w;
    ++chars;
    for (std::uint64_t k = 0; k < len; ++k) {
      state = json_lexer::step(state, p[i + k], dialect_);
    }
    i += len;
  }
}

void WrapLayout::build(std::string_view text, const GlyphAdvances& advances, float width,
                       json_lexer::Dialect dialect) {
  dialect_ = dialect;
  advances_ = advances;
  width_ = width;
  key_ = advances.key;
  text_ = text;
  starts_.clear();
  states_.clear();
  starts_.push_back(0);
  states_.push_back(0);
  wrap_from(text, 0, LexState::Normal, [&](std::uint64_t s, LexState st) {
    starts_.push_back(s);
    states_.push_back(static_cast<std::uint8_t>(st));
    return true;
  });
  breaks_.assign(starts_.size(), 0);
  pending_ = false;
  built_ = true;
}

template <class Done> void WrapLayout::extend(Done&& done) const {
  const std::size_t from = exact_ - 1;
  std::vector<std::uint64_t> starts;
  std::vector<std::uint8_t> states;
  std::size_t old = exact_; // the first old row not yet passed
  std::size_t beyond = 0;   // rows laid out since `done` first held
  enum class End : std::uint8_t { TextEnd, Met, Enough } end = End::TextEnd;
  wrap_from(text_, starts_[from], static_cast<LexState>(states_[from]),
            [&](std::uint64_t s, LexState st) {
              while (old < starts_.size() && starts_[old] < s) {
                ++old;
              }
              if (old < starts_.size() && starts_[old] == s &&
                  states_[old] == static_cast<std::uint8_t>(st)) {
                end = End::Met;
                return false;
              }
              starts.push_back(s);
              states.push_back(static_cast<std::uint8_t>(st));
              if (beyond > 0 || done(exact_ + starts.size() - 1, s)) {
                // A few rows more, so that rows asked for one by one cost one pass.
                if (++beyond > SETTLE_EXTRA_ROWS) {
                  end = End::Enough;
                  return false;
                }
              }
              return true;
            });
  std::size_t replaced_end = old;
  if (end == End::TextEnd) {
    replaced_end = starts_.size();
  } else if (end == End::Enough) {
    // An old row at the last start laid out (with another lexer state) gives way.
    while (replaced_end < starts_.size() && starts_[replaced_end] <= starts.back()) {
      ++replaced_end;
    }
  }
  const auto at = static_cast<std::ptrdiff_t>(exact_);
  const auto to = static_cast<std::ptrdiff_t>(replaced_end);
  starts_.erase(starts_.begin() + at, starts_.begin() + to);
  states_.erase(states_.begin() + at, states_.begin() + to);
  breaks_.erase(breaks_.begin() + at, breaks_.begin() + to);
  starts_.insert(starts_.begin() + at, starts.begin(), starts.end());
  states_.insert(states_.begin() + at, states.begin(), states.end());
  breaks_.insert(breaks_.begin() + at, starts.size(), 0);
  breaks_[from] = 0;
  if (end == End::Enough) {
    exact_ += starts.size();
    breaks_[exact_ - 1] = 1;
    return;
  }
  if (end == End::Met) {
    // The old rows hold up to the first one whose successor was never laid out from it.
    std::size_t last = exact_ + starts.size();
    while (last < breaks_.size() && breaks_[last] == 0) {
      ++last;
    }
    if (last < breaks_.size()) {
      exact_ = last + 1;
      return;
    }
  }
  pending_ = false;
}

void WrapLayout::settle_row(std::size_t row) const {
  while (pending_ && exact_ <= row + 1) {
    extend([row](std::size_t index, std::uint64_t) { return index > row + 1; });
  }
}

void WrapLayout::settle_offset(std::uint64_t offset) const {
  while (pending_ && starts_[exact_ - 1] <= offset) {
    extend([offset](std::size_t, std::uint64_t start) { return start > offset; });
  }
}

void WrapLayout::apply_edit(std::string_view text, std::uint64_t pos, std::uint64_t removed,
                            std::uint64_t inserted) {
  if (!built_) {
    return;
  }
  text_ = text;
  const std::int64_t delta =
      static_cast<std::int64_t>(inserted) - static_cast<std::int64_t>(removed);
  // The row before the edit may change too: its last character decided where it ended.
  const std::uint64_t probe = pos > 0 ? pos - 1 : 0;
  std::size_t first =
      static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), probe) -
                               starts_.begin()) -
      1;
  if (pending_ && first >= exact_) {
    // Past the rows laid out: the old rows up to the edit no longer stand for anything.
    first = exact_ - 1;
  }
  // Rows that began at or after the end of the removed bytes were laid out from text the edit
  // left alone: shifted, the layout may meet them again. Those in between are gone.
  const auto keep = std::lower_bound(starts_.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                                     starts_.end(), pos + removed);
  for (auto it = keep; it != starts_.end(); ++it) {
    *it = static_cast<std::uint64_t>(static_cast<std::int64_t>(*it) + delta);
  }
  const auto drop_from = static_cast<std::ptrdiff_t>(first) + 1;
  const std::ptrdiff_t drop_to = keep - starts_.begin();
  starts_.erase(starts_.begin() + drop_from, starts_.begin() + drop_to);
  states_.erase(states_.begin() + drop_from, states_.begin() + drop_to);
  breaks_.erase(breaks_.begin() + drop_from, breaks_.begin() + drop_to);
  exact_ = first + 1;
  pending_ = true;
  // The edited rows at once; the rest when asked for.
  settle_offset(pos + inserted);
}

std::uint64_t WrapLayout::row_start(std::size_t row) const {
  settle_row(row);
  return row < starts_.size() ? starts_[row] : text_.size();
}

LexState WrapLayout::row_state(std::size_t row) const {
  settle_row(row);
  return row < states_.size() ? static_cast<LexState>(states_[row]) : LexState::Normal;
}

std::uint64_t WrapLayout::row_end(std::string_view text, std::size_t row) const {
  settle_row(row);
  if (row >= starts_.size()) {
    return text.size();
  }
  std::uint64_t end = row + 1 < starts_.size() ? starts_[row + 1] : text.size();
  end = std::min<std::uint64_t>(end, text.size());
  if (end > starts_[row] && text[end - 1] == '\n') {
    --end;
  }
  return end;
}

bool WrapLayout::starts_line(std::string_view text, std::size_t row) const {
  settle_row(row);
  if (row >= starts_.size()) {
    return false;
  }
  const std::uint64_t s = starts_[row];
  return s == 0 || (s <= text.size() && text[s - 1] == '\n');
}

std::size_t WrapLayout::row_of(std::string_view text, std::uint64_t offset,
                               bool prefer_previous) const {
  if (starts_.empty()) {
    return 0;
  }
  settle_offset(offset);
  std::size_t row =
      static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                               starts_.begin()) -
      1;
  if (prefer_previous && row > 0 && starts_[row] == offset && !starts_line(text, row)) {
    --row;
  }
  return row;
}

} // namespace qn_app::ui
