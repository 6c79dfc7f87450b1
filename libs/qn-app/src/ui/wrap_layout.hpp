#pragma once
// Soft wrap of a text into rows at a pane width, kept across frames and updated in place after
// an edit: only the rows from the edit on are laid out again, up to the first row that starts
// where it started before (shifted by the edit) with the same lexer state.

#include "ui/json_lexer.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct ImFont;

namespace qn_app::ui {

// A row never holds more characters than this, whatever their width (zero-width marks).
inline constexpr std::size_t MAX_ROW_CHARS = 1024;
// A tab is drawn as this many spaces.
inline constexpr int TAB_SPACES = 4;

// Horizontal advances of characters in one font.
struct GlyphAdvances {
  std::array<float, 128> ascii{};
  // The advance every printable ASCII character shares, or 0 when they differ.
  float uniform = 0;
  const ImFont* font = nullptr; // the advances of other characters; null: `other`
  float other = 0;
  // Changes whenever the advances may have changed (another font, size or glyph set).
  std::uint64_t key = 0;

  float of(char32_t c) const noexcept;
  // A font without one: ASCII characters `ascii_advance` wide, all others `other_advance`.
  static GlyphAdvances fixed(float ascii_advance, float other_advance);
  static GlyphAdvances from_font(const ImFont& font);
};

// The x position after the characters of text[begin, end) (tabs as TAB_SPACES spaces).
float measure(std::string_view text, std::uint64_t begin, std::uint64_t end,
              const GlyphAdvances& advances) noexcept;

// Rows of a whole text. Every line has at least one row; a row never crosses a line feed.
class WrapLayout {
public:
  bool valid_for(std::uint64_t advances_key, float width) const noexcept {
    return built_ && key_ == advances_key && width_ == width;
  }
  bool built() const noexcept { return built_; }
  void invalidate() noexcept { built_ = false; }

  void build(std::string_view text, const GlyphAdvances& advances, float width);
  // After replacing `removed` bytes at `pos` by `inserted` bytes; `text` is the new text.
  void apply_edit(std::string_view text, std::uint64_t pos, std::uint64_t removed,
                  std::uint64_t inserted);

  std::size_t row_count() const noexcept { return starts_.size(); }
  std::uint64_t row_start(std::size_t row) const noexcept { return starts_[row]; }
  json_lexer::LexState row_state(std::size_t row) const noexcept {
    return static_cast<json_lexer::LexState>(states_[row]);
  }
  // The end of a row's characters: the next row's start, without a line feed ending the line.
  std::uint64_t row_end(std::string_view text, std::size_t row) const noexcept;
  // Whether the row begins a line (rather than continuing a wrapped one).
  bool starts_line(std::string_view text, std::size_t row) const noexcept;
  // The row holding byte `offset`; at the start of a continuation row, the previous row when
  // `prefer_previous` is set.
  std::size_t row_of(std::string_view text, std::uint64_t offset,
                     bool prefer_previous = false) const noexcept;
  float width() const noexcept { return width_; }
  const GlyphAdvances& advances() const noexcept { return advances_; }

private:
  // Lays out rows from `start` (a row start in `state`) and hands each further row start to
  // `next`, which returns false to stop.
  template <class Next>
  void wrap_from(std::string_view text, std::uint64_t start, json_lexer::LexState state,
                 Next&& next) const;

  std::vector<std::uint64_t> starts_;
  std::vector<std::uint8_t> states_;
  GlyphAdvances advances_;
  float width_ = 0;
  std::uint64_t key_ = 0;
  bool built_ = false;
};

} // namespace qn_app::ui
