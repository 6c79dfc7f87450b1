#pragma once
// The entry by which the sidebar shows one tool.

#include "ui/icons.hpp"

#include <string_view>

namespace qn_app::ui {

// A selectable entry: the icon, a space and the title; its frame shows only on hover, on press
// and when selected; the description (none when empty) is its hover text. True when clicked
// with the primary button in this frame. Several in one window need ids of their own.
bool tool_card(IconId icon, std::string_view title, std::string_view description, bool selected);

} // namespace qn_app::ui
