#include "ui/text_wrap.hpp"

#include <algorithm>
#include <imgui_internal.h>
#include <optional>
#include <qn_json/unicode.hpp>

namespace qn_app::ui {
namespace {

bool is_space(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\u3000';
}

// May a line break between `before` and `after`?
bool may_break_between(char32_t before, char32_t after) {
  if (is_space(after) || is_closing_punctuation(after) || is_opening_punctuation(before)) {
    return false;
  }
  return is_space(before) || is_cjk_character(before) || is_cjk_character(after);
}

float line_width(std::string_view text, LineSpan line, const CharAdvance& advance) {
  float width = 0.0f;
  for (std::size_t i = line.begin; i < line.end;) {
    width += advance(qn_json::decode_utf8(text, i));
  }
  return width;
}

// Where the next line starts after a break at `at`: past the spaces there.
std::size_t skip_spaces(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    std::size_t next = at;
    if (!is_space(qn_json::decode_utf8(text, next))) {
      break;
    }
    at = next;
  }
  return at;
}

// The end of a line that breaks at `at`: before the spaces there.
std::size_t trim_spaces(std::string_view text, std::size_t begin, std::size_t at) {
  while (at > begin && (text[at - 1] == ' ' || text[at - 1] == '\t')) {
    --at;
  }
  // U+3000 IDEOGRAPHIC SPACE is three bytes.
  while (at >= begin + 3 && text.substr(at - 3, 3) == "\u3000") {
    at -= 3;
  }
  return at;
}

// The advances of `font` drawn at `size` pixels.
CharAdvance font_advances(ImFont* font, float size) {
  const float scale = size / font->FontSize;
  return
      [font, scale](char32_t c) { return font->GetCharAdvance(static_cast<ImWchar>(c)) * scale; };
}

ImVec2 lines_size(std::string_view text, const std::vector<LineSpan>& lines, float size,
                  const CharAdvance& advance) {
  float widest = 0.0f;
  for (const LineSpan& line : lines) {
    widest = std::max(widest, line_width(text, line, advance));
  }
  return ImVec2(widest, size * static_cast<float>(lines.size()));
}

void draw_lines(ImDrawList* draw, ImFont* font, float size, ImVec2 pos, ImU32 colour,
                std::string_view text, const std::vector<LineSpan>& lines) {
  for (const LineSpan& line : lines) {
    draw->AddText(font, size, pos, colour, text.data() + line.begin, text.data() + line.end);
    pos.y += size;
  }
}

} // namespace

bool is_cjk_character(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || // Hangul Jamo
         (c >= 0x2E80 && c <= 0x9FFF) || // radicals, CJK punctuation, kana, ideographs
         (c >= 0xA000 && c <= 0xA4CF) || // Yi
         (c >= 0xAC00 && c <= 0xD7AF) || // Hangul syllables
         (c >= 0xF900 && c <= 0xFAFF) || // compatibility ideographs
         (c >= 0xFE30 && c <= 0xFE4F) || // compatibility forms
         (c >= 0xFF00 && c <= 0xFFEF) || // full-width and half-width forms
         (c >= 0x20000 && c <= 0x3FFFF); // supplementary ideographs
}

bool is_closing_punctuation(char32_t c) {
  static constexpr std::u32string_view CLOSING =
      U"，。；：！？、）」』】〕〗〙〛〉》｝］｠．，・ー～ゝゞヽヾ"
      U"’”…‥‰′″℃%,.;:!?)]}";
  return CLOSING.find(c) != std::u32string_view::npos;
}

bool is_opening_punctuation(char32_t c) {
  static constexpr std::u32string_view OPENING = U"（「『【〔〖〘〚〈《｛［｟‘“([{";
  return OPENING.find(c) != std::u32string_view::npos;
}

std::vector<LineSpan> wrap_text(std::string_view text, float width, const CharAdvance& advance) {
  std::vector<LineSpan> lines;
  std::size_t begin = 0;
  for (;;) {
    float x = 0.0f;
    char32_t previous = 0;
    std::size_t previous_at = begin;
    std::optional<std::size_t> last_break; // the latest place this line may break
    std::optional<std::size_t> next;       // where the next line starts, once this one ends
    for (std::size_t i = begin; i < text.size() && !next;) {
      const std::size_t at = i;
      const char32_t c = qn_json::decode_utf8(text, i);
      if (c == U'\n') {
        lines.push_back({begin, trim_spaces(text, begin, at)});
        next = i;
        break;
      }
      if (at > begin && may_break_between(previous, c)) {
        last_break = at;
      }
      const float w = advance(c);
      if (at > begin && !is_space(c) && x + w > width) {
        // Back to the latest break; without one the line is cut where it is full, keeping
        // closing punctuation with the character before it when that one is not alone.
        std::size_t cut = last_break.value_or(at);
        if (!last_break && is_closing_punctuation(c) && previous_at > begin) {
          cut = previous_at;
        }
        lines.push_back({begin, trim_spaces(text, begin, cut)});
        next = skip_spaces(text, cut);
        break;
      }
      x += w;
      previous = c;
      previous_at = at;
    }
    if (!next) {
      lines.push_back({begin, trim_spaces(text, begin, text.size())});
      break;
    }
    begin = *next;
    if (begin >= text.size()) {
      break;
    }
  }
  return lines;
}

ImVec2 wrapped_text_size(ImFont* font, float size, std::string_view text, float width) {
  const CharAdvance advance = font_advances(font, size);
  return lines_size(text, wrap_text(text, width, advance), size, advance);
}

void draw_wrapped_text(ImDrawList* draw, ImFont* font, float size, ImVec2 pos, ImU32 colour,
                       std::string_view text, float width) {
  draw_lines(draw, font, size, pos, colour, text,
             wrap_text(text, width, font_advances(font, size)));
}

void wrapped_text(std::string_view text, float width) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) {
    return;
  }
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  if (width <= 0.0f) {
    width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  }
  const ImVec2 pos = window->DC.CursorPos;
  // Wrapped once for both the item's size and its drawing.
  const CharAdvance advance = font_advances(font, size);
  const std::vector<LineSpan> lines = wrap_text(text, width, advance);
  const ImVec2 extent = lines_size(text, lines, size, advance);
  const ImRect bb(pos, ImVec2(pos.x + extent.x, pos.y + extent.y));
  ImGui::ItemSize(extent, 0.0f);
  if (!ImGui::ItemAdd(bb, 0)) {
    return;
  }
  draw_lines(window->DrawList, font, size, pos, ImGui::GetColorU32(ImGuiCol_Text), text, lines);
}

} // namespace qn_app::ui
