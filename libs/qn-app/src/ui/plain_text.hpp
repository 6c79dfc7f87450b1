#pragma once
// A label of plain text: never read as a format, "##" and "%" shown as written.

#include <string_view>

namespace qn_app::ui {

void plain_text(std::string_view text);

} // namespace qn_app::ui
