/*
 * Draws the text with an explicit end pointer, so no terminating zero is needed.
 */
#include "ui/plain_text.hpp"

#include <imgui.h>

namespace qn_app::ui {

void plain_text(std::string_view text) {
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

} // namespace qn_app::ui
