#pragma once
// The action buttons at the right end of the tool page header (Parse, Minify, Editor, JSON5).
// The bar only reports which button was clicked; the caller runs the action after drawing.

#include "runtime/gui.hpp"
#include "ui/icons.hpp"

#include <array>
#include <cstdint>
#include <qn_i18n/catalog.hpp>
#include <string_view>

namespace qn_app::ui {

enum class ToolAction : std::uint8_t { None, CopyResult, Minify, Json5, Format };

struct ActionBarButton {
  IconId icon;
  std::string_view key; // catalog key of the label
  ToolAction action;
};

// The buttons in the order they are added, right to left: Copy result stands at the far right,
// so the row reads Format, Convert (JSON5 only), Minify, Copy result.
inline constexpr std::array<ActionBarButton, 4> ACTION_BAR_BUTTONS = {{
    {Copy, "actions.copyResult", ToolAction::CopyResult},
    {Minify, "actions.minify", ToolAction::Minify},
    {Convert, "actions.convert", ToolAction::Json5},
    {Format, "actions.format", ToolAction::Format},
}};

// Which buttons a tool shows: the Convert button only on the JSON5 tool.
enum class ActionBarKind : std::uint8_t { Plain, WithJson5Convert };

// The width of the bar's buttons with the spacing between them, in the current font and style.
float tool_action_bar_width(const qn_i18n::Catalog& catalog, ActionBarKind kind);

// Draws the buttons on one line at screen height `y`, the last one ending at screen x `right`
// (the framework has no right-to-left layout, so the row is placed by measuring). Returns the
// button clicked in this frame, if any.
ToolAction tool_action_bar(const qn_i18n::Catalog& catalog, ActionBarKind kind, float right,
                           float y);

} // namespace qn_app::ui
