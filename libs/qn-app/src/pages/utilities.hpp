#pragma once
// The Utilities page: URL and Base64 encoding and decoding, timestamps as RFC 3339 date-times
// and random UUIDs, each on fields of its own. One state serves every Utilities tab of the
// application; nothing of it is kept between runs. Everything runs on the window thread when
// a button is clicked.

#include "pages/utility_codecs.hpp"
#include "runtime/gui.hpp"
#include "ui/text_edit.hpp"
#include "ui/toast.hpp"

#include <cstddef>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/clipboard.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace qn_app::pages {

struct UtilitiesState {
  std::string url_input;
  std::string url_output;
  std::string base64_input;
  std::string base64_output;
  std::string timestamp_input;
  std::string timestamp_output;
  // The last generated UUIDs.
  std::vector<std::string> uuids;

  // Editing state of the multi-line fields.
  struct Areas {
    ui::TextAreaState url_input, url_output, base64_input, base64_output, timestamp_input,
        timestamp_output;
  } areas;
};

namespace utilities {

// UUIDs made by one click of Generate.
inline constexpr std::size_t UUID_BATCH = 5;
// Space after each section, and the width of the timestamp field, in points.
inline constexpr float SECTION_SPACING = 8.0f;
inline constexpr float TIMESTAMP_FIELD_WIDTH = 220.0f;
// Height of the multi-line fields in rows of the monospace style (they scroll beyond it); the
// timestamp field is one row, as high as the buttons beside it.
inline constexpr float FIELD_ROWS = 4.0f;

// Draws the page into the current window (the caller's vertical scroll area). Copy buttons put
// text on `clipboard` and report nothing; timestamp failures and a random source that fails
// raise Error toasts.
void show(gui::Gui& gui, UtilitiesState& state, const qn_i18n::Catalog& catalog,
          ui::Toasts& toasts, qn_platform::Clipboard& clipboard);

// The button rows of the four sections.
void url_panel(UtilitiesState& state, const qn_i18n::Catalog& catalog,
               qn_platform::Clipboard& clipboard);
void base64_panel(UtilitiesState& state, const qn_i18n::Catalog& catalog,
                  qn_platform::Clipboard& clipboard);
void timestamp_panel(gui::Gui& gui, UtilitiesState& state, const qn_i18n::Catalog& catalog,
                     ui::Toasts& toasts);
void uuid_panel(gui::Gui& gui, UtilitiesState& state, const qn_i18n::Catalog& catalog,
                ui::Toasts& toasts, qn_platform::Clipboard& clipboard,
                RandomFill random = system_random);

// A button with `label` (which may carry a "###" id) that copies `result`, even when empty;
// true when clicked. The clipboard's outcome is not reported.
bool result_row(std::string_view label, std::string_view result,
                qn_platform::Clipboard& clipboard);

} // namespace utilities
} // namespace qn_app::pages
