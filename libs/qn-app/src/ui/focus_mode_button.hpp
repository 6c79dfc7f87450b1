#pragma once
// The way back from focus mode, shown at the right end of the status bar.

#include <qn_i18n/catalog.hpp>

namespace qn_app::ui {

// The button's width in the current font, for right-aligning it.
float focus_mode_button_width(const qn_i18n::Catalog& catalog);

// One small button with the translated "focus mode" text; a click clears the flag.
void focus_mode_button(const qn_i18n::Catalog& catalog, bool& focus_mode);

} // namespace qn_app::ui
