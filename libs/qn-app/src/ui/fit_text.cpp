#include "ui/fit_text.hpp"

#include "ui/plain_text.hpp"

#include <algorithm>
#include <imgui.h>
#include <optional>
#include <qn_json/unicode.hpp>

namespace qn_app::ui {
namespace {

float text_width(std::string_view text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size(), false).x;
}

// The character boundary at or before `pos`: a position inside a well-formed sequence moves
// to its start; an ill-formed byte counts as one character.
std::size_t floor_character(std::string_view text, std::size_t pos) {
  for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
    if (qn_json::valid_utf8_sequence(text, pos - back) > back) {
      return pos - back;
    }
  }
  return pos;
}

// fitting_head for a text whose whole width `whole` is measured already.
std::size_t head_within(std::string_view text, float whole, float width) {
  if (whole <= width) {
    return text.size();
  }
  const float room = width - text_width(CUT_MARK);
  // The longest head of whole characters that still fits: widths grow with the head, and the
  // boundary at or before a position grows with the position.
  std::size_t lo = 0;
  std::size_t hi = text.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo + 1) / 2;
    if (text_width(text.substr(0, floor_character(text, mid))) <= room) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return floor_character(text, lo);
}

} // namespace

std::size_t fitting_head(std::string_view text, float width) {
  return head_within(text, text_width(text), width);
}

std::string fit_to_width(std::string_view text, float width) {
  const std::size_t head = fitting_head(text, width);
  if (head == text.size()) {
    return std::string(text);
  }
  std::string out(text.substr(0, head));
  out += CUT_MARK;
  return out;
}

float cut_text(std::string_view text, float width) {
  const float whole = text_width(text);
  const std::size_t head = head_within(text, whole, width);
  if (head == text.size()) {
    plain_text(text);
    return whole;
  }
  plain_text(text.substr(0, head));
  ImGui::SameLine(0.0f, 0.0f);
  plain_text(CUT_MARK);
  return whole;
}

TextPair fit_pair_to_width(std::string_view first, ImFont* first_font, std::string_view second,
                           ImFont* second_font, float gap, float width) {
  ImGui::PushFont(first_font);
  const float first_width = text_width(first);
  ImGui::PopFont();
  if (!second.empty()) {
    ImGui::PushFont(second_font);
    const float second_room = width - first_width - gap;
    std::optional<std::string> cut;
    if (second_room >= text_width(CUT_MARK)) {
      cut = fit_to_width(second, second_room);
    }
    ImGui::PopFont();
    if (cut) {
      return {std::string(first), std::move(*cut)};
    }
  }
  // The second is left out: the first is cut, also where it would fit alone.
  const float first_room = second.empty() ? width : std::min(width, first_width - 0.5f);
  ImGui::PushFont(first_font);
  TextPair pair{fit_to_width(first, first_room), {}};
  ImGui::PopFont();
  return pair;
}

} // namespace qn_app::ui
