#pragma once
// The controls of the Convert page above its panes: the converter drop-down with the Convert
// button, and a row with an editor for each option of the chosen converter. The editors change
// the tab's option map in place; nothing converts until Convert is pressed, which the panel
// only records.

#include "model/tab.hpp"
#include "runtime/gui.hpp"

#include <cstddef>
#include <qn_convert/convert.hpp>
#include <qn_i18n/catalog.hpp>
#include <string>

namespace qn_app::pages {

// Width of a text option's field.
inline constexpr float OPTION_TEXT_WIDTH = 120.0f;
// Width of a number option's drag field.
inline constexpr float OPTION_NUMBER_WIDTH = 64.0f;
// The longest text a text option's field takes: a paste that would make it longer is refused.
// The options are names and delimiters, and a field of megabytes would cost seconds per frame.
inline constexpr std::size_t OPTION_TEXT_MAX_BYTES = 1024;

// The range of a number option: 0 to 32, 0 to 200 for "lineWidth".
struct NumberRange {
  double min = 0;
  double max = 32;
};
NumberRange number_range(std::string_view option_key) noexcept;

// "convert.panelTitle", the converter drop-down and the Convert button, which sets
// `convert_requested`. Choosing another converter resets the options to its defaults.
void convert_panel(gui::Gui& gui, const qn_i18n::Catalog& catalog, Tab& tab,
                   bool& convert_requested);

// A label and an editor per option of the converter, in display order; an option the map lacks,
// or holds as another kind of value, shows its label alone.
void convert_options(gui::Gui& gui, const qn_convert::ConverterSpec& spec,
                     qn_convert::ConvertOptions& options, const qn_i18n::Catalog& catalog);

// The entries of a choice option's drop-down; a click replaces `value` by the choice's value.
void convert_choice_items(const qn_convert::OptionSpec& option, const qn_i18n::Catalog& catalog,
                          std::string& value);

// The text on a drop-down's button: the title of the converter, or its id when there is none.
std::string converter_button_text(const qn_i18n::Catalog& catalog, std::string_view converter_id);
// The text on a choice option's button: the label of the matching choice, or the text itself.
std::string choice_button_text(const qn_convert::OptionSpec& option,
                               const qn_i18n::Catalog& catalog, std::string_view value);

} // namespace qn_app::pages
