#include "ui/wrap_layout.hpp"

#include "qn_json/unicode.hpp"

#include <algorithm>
#include <cmath>
#include <imgui.h>

namespace qn_app::ui {

using json_lexer::LexState;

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
      state = LexState::Normal;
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
          s = json_lexer::step(s, p[j]);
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
      state = json_lexer::step(state, p[i + k]);
    }
    i += len;
  }
}

void WrapLayout::build(std::string_view text, const GlyphAdvances& advances, float width) {
  advances_ = advances;
  width_ = width;
  key_ = advances.key;
  starts_.clear();
  states_.clear();
  starts_.push_back(0);
  states_.push_back(0);
  wrap_from(text, 0, LexState::Normal, [&](std::uint64_t s, LexState st) {
    starts_.push_back(s);
    states_.push_back(static_cast<std::uint8_t>(st));
    return true;
  });
  built_ = true;
}

void WrapLayout::apply_edit(std::string_view text, std::uint64_t pos, std::uint64_t removed,
                            std::uint64_t inserted) {
  if (!built_) {
    return;
  }
  const std::int64_t delta =
      static_cast<std::int64_t>(inserted) - static_cast<std::int64_t>(removed);
  // The row before the edit may change too: its last character decided where it ended.
  const std::uint64_t probe = pos > 0 ? pos - 1 : 0;
  const std::size_t first =
      static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), probe) -
                               starts_.begin()) -
      1;
  const std::uint64_t edit_end_new = pos + inserted;
  std::vector<std::uint64_t> new_starts{starts_[first]};
  std::vector<std::uint8_t> new_states{states_[first]};
  std::size_t j = first + 1; // old rows, walked to find where the layouts meet again
  std::size_t resume = starts_.size();
  wrap_from(text, starts_[first], static_cast<LexState>(states_[first]),
            [&](std::uint64_t s, LexState st) {
              if (s >= edit_end_new) {
                const auto old_s = static_cast<std::uint64_t>(static_cast<std::int64_t>(s) - delta);
                while (j < starts_.size() && starts_[j] < old_s) {
                  ++j;
                }
                if (j < starts_.size() && starts_[j] == old_s &&
                    states_[j] == static_cast<std::uint8_t>(st)) {
                  resume = j;
                  return false;
                }
              }
              new_starts.push_back(s);
              new_states.push_back(static_cast<std::uint8_t>(st));
              return true;
            });
  for (std::size_t k = resume; k < starts_.size(); ++k) {
    starts_[k] = static_cast<std::uint64_t>(static_cast<std::int64_t>(starts_[k]) + delta);
  }
  starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(first),
                starts_.begin() + static_cast<std::ptrdiff_t>(resume));
  states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(first),
                states_.begin() + static_cast<std::ptrdiff_t>(resume));
  starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(first), new_starts.begin(),
                 new_starts.end());
  states_.insert(states_.begin() + static_cast<std::ptrdiff_t>(first), new_states.begin(),
                 new_states.end());
}

std::uint64_t WrapLayout::row_end(std::string_view text, std::size_t row) const noexcept {
  std::uint64_t end = row + 1 < starts_.size() ? starts_[row + 1] : text.size();
  end = std::min<std::uint64_t>(end, text.size());
  if (end > starts_[row] && text[end - 1] == '\n') {
    --end;
  }
  return end;
}

bool WrapLayout::starts_line(std::string_view text, std::size_t row) const noexcept {
  const std::uint64_t s = starts_[row];
  return s == 0 || (s <= text.size() && text[s - 1] == '\n');
}

std::size_t WrapLayout::row_of(std::string_view text, std::uint64_t offset,
                               bool prefer_previous) const noexcept {
  if (starts_.empty()) {
    return 0;
  }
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
