#pragma once
// The entries of the converter drop-down: the nine converters in table order, the current one
// selected. The list only reports the choice; the caller applies it to the tab.

#include <optional>
#include <qn_i18n/catalog.hpp>
#include <string_view>

namespace qn_app::ui {

// Draws one selectable entry per converter; the entry whose id equals `current_id` byte for
// byte is selected. Returns the id of the entry clicked in this frame (a view of the converter
// table, valid for the program's life).
std::optional<std::string_view> converter_list(const qn_i18n::Catalog& catalog,
                                               std::string_view current_id);

} // namespace qn_app::ui
