#pragma once
// The Home page: the product title, the subtitle and one large button per tool. It keeps no
// state; the tool whose button was pressed is handed back for the caller to open.

#include "model/tool_kind.hpp"
#include "runtime/gui.hpp"

#include <optional>
#include <qn_i18n/catalog.hpp>

namespace qn_app::pages::home {

// Each tool button is at least this large (points).
inline constexpr float TOOL_BUTTON_MIN_WIDTH = 180.0f;
inline constexpr float TOOL_BUTTON_MIN_HEIGHT = 44.0f;

// The nine tools' buttons in ToolKind order, side by side while the next one fits and on a
// new line otherwise. A click stores the tool in `chosen`.
void tool_buttons(gui::Gui& gui, const qn_i18n::Catalog& catalog,
                  std::optional<ToolKind>& chosen);

// The whole page; gives the tool whose button was pressed in this frame.
std::optional<ToolKind> show(gui::Gui& gui, const qn_i18n::Catalog& catalog);

} // namespace qn_app::pages::home
