#include "ui/fit_text.hpp"

#include <algorithm>
#include <imgui.h>
#include <optional>
#include <qn_json/unicode.hpp>
#include <vector>

namespace qn_app::ui {
namespace {

float text_width(std::string_view text) {
  return ImGui::CalcTextSize(text.data(), text.data() + text.size(), false).x;
}

// The byte offsets where a character ends; an ill-formed byte counts as one character.
std::vector<std::size_t> character_ends(std::string_view text) {
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = qn_json::valid_utf8_sequence(text, i);
    i += n == 0 ? 1 : n;
    ends.push_back(i);
  }
  return ends;
}

} // namespace

std::string fit_to_width(std::string_view text, float width) {
  if (text_width(text) <= width) {
    return std::string(text);
  }
  const std::vector<std::size_t> ends = character_ends(text);
  const float room = width - text_width(CUT_MARK);
  // The most characters whose head still fits: widths grow with the head.
  std::size_t lo = 0;
  std::size_t hi = ends.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (text_width(text.substr(0, ends[mid - 1])) <= room) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  std::string out(text.substr(0, lo == 0 ? 0 : ends[lo - 1]));
  out += CUT_MARK;
  return out;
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
