#include "ui/fit_text.hpp"

#include <imgui.h>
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

} // namespace qn_app::ui
