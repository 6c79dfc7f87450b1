#pragma once
// Soft wrap of a text into rows at a pane width, kept across frames and updated in place after
// an edit: only the rows from the edit on are laid out again, up to the first row that starts
// where it started before (shifted by the edit) with the same lexer state. In a long wrapped
// line every later row moves by the edit, so the rows past the edit are laid out lazily: the
// old ones stand in (right in number, close in place) until a row is asked for, and the layout
// then goes on from the last row it knows to just past that one.

#include "ui/json_lexer.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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
  bool valid_for(std::uint64_t advances_key, float width,
                 json_lexer::Dialect dialect = json_lexer::Dialect::Json) const noexcept {
    return built_ && key_ == advances_key && width_ == width && dialect_ == dialect;
  }
  bool built() const noexcept { return built_; }
  void invalidate() noexcept {
    built_ = false;
    pending_ = false;
    text_ = {};
  }

  // The rows keep the lexer state of their start in `dialect`.
  void build(std::string_view text, const GlyphAdvances& advances, float width,
             json_lexer::Dialect dialect = json_lexer::Dialect::Json);
  // After replacing `removed` bytes at `pos` by `inserted` bytes; `text` is the new text.
  void apply_edit(std::string_view text, std::uint64_t pos, std::uint64_t removed,
                  std::uint64_t inserted);
  // The text the rows belong to, where it now lies: its buffer may move between frames (a copy
  // made for editing), and rows still to be laid out are read from it.
  void bind(std::string_view text) noexcept { text_ = text; }
  // Whether every row is laid out for the current text (none waits for a lookup).
  bool settled() const noexcept { return !pending_; }

  // While rows wait to be laid out, the count is that of the old rows past the last edit; it
  // becomes exact as the rows are asked for. A row past the count reads as an empty row at the
  // text's end.
  std::size_t row_count() const noexcept { return starts_.size(); }
  std::uint64_t row_start(std::size_t row) const;
  json_lexer::LexState row_state(std::size_t row) const;
  // The end of a row's characters: the next row's start, without a line feed ending the line.
  std::uint64_t row_end(std::string_view text, std::size_t row) const;
  // Whether the row begins a line (rather than continuing a wrapped one).
  bool starts_line(std::string_view text, std::size_t row) const;
  // The row holding byte `offset`; at the start of a continuation row, the previous row when
  // `prefer_previous` is set.
  std::size_t row_of(std::string_view text, std::uint64_t offset,
                     bool prefer_previous = false) const;
  float width() const noexcept { return width_; }
  const GlyphAdvances& advances() const noexcept { return advances_; }

private:
  // Lays out rows from `start` (a row start in `state`) and hands each further row start to
  // `next`, which returns false to stop.
  template <class Next>
  void wrap_from(std::string_view text, std::uint64_t start, json_lexer::LexState state,
                 Next&& next) const;
  // Lays out rows from the last known one until `done`(row index, row start) has held for a
  // few rows, or until the layout meets an old row again, or up to the end of the text.
  template <class Done> void extend(Done&& done) const;
  // Lays out rows until `row` and the one after are known.
  void settle_row(std::size_t row) const;
  // Lays out rows until the row holding `offset` and its end are known.
  void settle_offset(std::uint64_t offset) const;

  // Looking a row up lays out the rows before it: these caches change under const access.
  mutable std::vector<std::uint64_t> starts_;
  mutable std::vector<std::uint8_t> states_;
  // While `pending_`, rows [0, exact_) are laid out for the text; the last of them is where
  // the layout goes on. The rows after it are old rows shifted by the edits, each of them laid
  // out from text no edit has touched since, so that meeting one means the rows it led to
  // hold.
  mutable std::size_t exact_ = 0;
  // 1 where the row after was not laid out from this one (the layout stopped there): meeting
  // an old row vouches for the rows after it up to the first such row only.
  mutable std::vector<std::uint8_t> breaks_;
  mutable bool pending_ = false;
  std::string_view text_;
  GlyphAdvances advances_;
  float width_ = 0;
  std::uint64_t key_ = 0;
  json_lexer::Dialect dialect_ = json_lexer::Dialect::Json;
  bool built_ = false;
};

} // namespace qn_app::ui
