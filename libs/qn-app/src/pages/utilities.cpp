/*
 * Draws the utilities page: URL and Base64 encoding and decoding, a Unix timestamp converter and a
 * UUID batch generator, each under a strong label with a gap before the next. Each section's text
 * lives in UtilitiesState, with one TextAreaState per field. Buttons write their results through
 * set_field, so the area drops editing state that belonged to the old text. A decoding failure
 * becomes the output text, while timestamp and UUID failures go to an Error toast and leave the
 * old output in place. All widgets sit under the "qn-utilities" ID scope, so their ids only need
 * to be unique within this page.
 */
#include "pages/utilities.hpp"

#include "theme/theme.hpp"
#include "ui/code_area.hpp"
#include "ui/editor_paint.hpp"
#include "ui/icons.hpp"
#include "ui/text_wrap.hpp"

#include <algorithm>
#include <chrono>
#include <imgui.h>

namespace qn_app::pages::utilities {
namespace {

using editor::labelled;

// The message is placed into the catalog's translated "failed" text as its "message" parameter.
std::string failure_text(const qn_i18n::Catalog& catalog, std::string_view message) {
  return catalog.tr("desktop.utilities.failed", {{"message", message}});
}

// A result written by a button: the field's editing state belongs to the old text.
void set_field(std::string& field, ui::TextAreaState& area, std::string value) {
  field = std::move(value);
  area.synced_version.reset();
}

// labelled joins the translated, icon-prefixed text with id, so buttons that share a translation
// still get distinct identities.
bool button(const qn_i18n::Catalog& catalog, ui::IconId icon, std::string_view key,
            std::string_view id) {
  return ImGui::Button(labelled(ui::icon_label(icon, catalog.tr(key)), id).c_str());
}

void heading(gui::Gui& gui, std::string_view text) {
  ImGui::PushFont(editor::style_font(gui, theme::TextStyle::Heading));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopFont();
}

// The height is FIELD_ROWS monospace lines, each counted as font size plus vertical item spacing;
// for example, 4 rows of a 13 px font with 4 px spacing give 4 × 17 = 68 px.
float field_height(gui::Gui& gui) {
  const ImFont* mono = editor::style_font(gui, theme::TextStyle::Monospace);
  return FIELD_ROWS * (mono->FontSize + ImGui::GetStyle().ItemSpacing.y);
}

// SECTION_SPACING beyond the usual spacing of items.
void section_gap() {
  // ImGui adds the item spacing after the dummy, so only the remainder is drawn: with
  // SECTION_SPACING 16 and spacing 4 the dummy is 12 high. The max keeps it at zero when the
  // spacing alone exceeds SECTION_SPACING.
  ImGui::Dummy(ImVec2(0, std::max(0.0f, SECTION_SPACING - ImGui::GetStyle().ItemSpacing.y)));
}

// A multi-line field as wide as the page.
void field(gui::Gui& gui, std::string_view id, std::string& text, ui::TextAreaState& area,
           std::string_view hint = {}) {
  editor::plain_text_area(gui, id, text, area, ImVec2(0, field_height(gui)), hint);
}

// The Encode, Decode and Copy result row of the URL and Base64 sections: a decoding failure
// becomes the output's text.
struct Codec {
  // The ImGui ids of the Encode, Decode and Copy buttons, in that order.
  std::string_view encode_id, decode_id, copy_id;
  // Encoding cannot fail; decoding gives either the decoded text or an error message.
  std::string (*encode)(std::string_view);
  std::expected<std::string, std::string> (*decode)(std::string_view);
};
void codec_row(const Codec& codec, const std::string& input, std::string& output,
               ui::TextAreaState& area, const qn_i18n::Catalog& catalog,
               qn_platform::Clipboard& clipboard) {
  // Every click re-encodes the whole input and replaces the output, discarding any edits made to
  // it.
  if (button(catalog, ui::Encode, "actions.encode", codec.encode_id)) {
    set_field(output, area, codec.encode(input));
  }
  ImGui::SameLine();
  if (button(catalog, ui::Decode, "actions.decode", codec.decode_id)) {
    // On failure the output holds the translated failure text, so a later Copy copies that
    // message.
    auto decoded = codec.decode(input);
    set_field(output, area,
              decoded ? std::move(*decoded) : failure_text(catalog, decoded.error()));
  }
  ImGui::SameLine();
  // Copies whatever the output field holds at the time of the click, user edits included.
  result_row(labelled(ui::icon_label(ui::Copy, catalog.tr("actions.copyResult")), codec.copy_id),
             output, clipboard);
}

} // namespace

// The label is both the visible text and the ImGui id. The function returns true on a click
// whether or not the clipboard accepted the text, because the copy result is discarded.
bool result_row(std::string_view label, std::string_view result,
                qn_platform::Clipboard& clipboard) {
  // A copy is made because Button needs a null-terminated string and a string_view need not end in
  // one.
  const std::string text(label);
  if (!ImGui::Button(text.c_str())) {
    return false;
  }
  (void)qn_platform::copy_text(clipboard, result);
  return true;
}

void url_panel(UtilitiesState& state, const qn_i18n::Catalog& catalog,
               qn_platform::Clipboard& clipboard) {
  // Codec is filled in field order: the three ids, then the encoder and decoder functions.
  codec_row({"qn-url-encode", "qn-url-decode", "qn-url-copy", percent_encode, url_decode},
            state.url_input, state.url_output, state.areas.url_output, catalog, clipboard);
}

void base64_panel(UtilitiesState& state, const qn_i18n::Catalog& catalog,
                  qn_platform::Clipboard& clipboard) {
  codec_row({"qn-base64-encode", "qn-base64-decode", "qn-base64-copy", base64_encode,
             base64_decode_text},
            state.base64_input, state.base64_output, state.areas.base64_output, catalog,
            clipboard);
}

void timestamp_panel(gui::Gui& gui, UtilitiesState& state, const qn_i18n::Catalog& catalog,
                     ui::Toasts& toasts) {
  // A text area rather than a one-line edit, which would lay out a pasted megabyte text anew in
  // every frame.
  // One row, as high as the buttons beside it.
  editor::plain_text_area(gui, "qn-timestamp-input", state.timestamp_input,
                          state.areas.timestamp_input,
                          ImVec2(TIMESTAMP_FIELD_WIDTH, ImGui::GetFrameHeight()),
                          catalog.tr("desktop.utilities.timestampPlaceholder"));
  ImGui::SameLine();
  if (button(catalog, ui::Convert, "actions.convert", "qn-timestamp-convert")) {
    // The offset in effect now, not at the converted instant.
    const std::int64_t offset = local_offset_at(std::time(nullptr));
    // The input is parsed with the current local offset, giving the local and UTC texts or an
    // error message.
    auto texts = convert_timestamp(state.timestamp_input, offset);
    if (texts) {
      // The output becomes two lines, the local time and then the UTC time, each after its
      // translated caption.
      set_field(state.timestamp_output, state.areas.timestamp_output,
                catalog.tr("desktop.utilities.localTime") + ": " + texts->local + "\n" +
                    catalog.tr("desktop.utilities.utcTime") + ": " + texts->utc);
    } else {
      // On failure the previous output is left as it was; only the toast reports the error.
      toasts.push(gui, ui::ToastKind::Error, failure_text(catalog, texts.error()));
    }
  }
  ImGui::SameLine();
  if (button(catalog, ui::CurrentTime, "actions.currentTime", "qn-timestamp-now")) {
    // Flooring to whole seconds makes the input an integer count of Unix seconds; for example,
    // 12.9 s becomes 12.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    set_field(state.timestamp_input, state.areas.timestamp_input,
              std::to_string(now.time_since_epoch().count()));
  }
}

void uuid_panel(gui::Gui& gui, UtilitiesState& state, const qn_i18n::Catalog& catalog,
                ui::Toasts& toasts, qn_platform::Clipboard& clipboard, RandomFill random) {
  if (button(catalog, ui::GenerateUuids, "actions.generateUuid", "qn-uuid-generate")) {
    // Each click replaces the whole list with a fresh batch of UUID_BATCH; on error the old list
    // stays.
    auto uuids = generate_uuids(UUID_BATCH, random);
    if (uuids) {
      state.uuids = std::move(*uuids);
    } else {
      toasts.push(gui, ui::ToastKind::Error, failure_text(catalog, uuids.error().message()));
    }
  }
  // The count and Copy all controls only appear once a batch exists.
  if (state.uuids.empty()) {
    return;
  }
  ImGui::SameLine();
  const std::string count = std::to_string(state.uuids.size());
  const std::string count_text = catalog.tr("desktop.utilities.uuidCount", {{"count", count}});
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(count_text.c_str());
  ImGui::SameLine();
  if (button(catalog, ui::Copy, "actions.copyAllResults", "qn-uuid-copy-all")) {
    // The UUIDs are joined with newlines and no trailing newline; front() is valid because the
    // empty case returned above.
    std::string all = state.uuids.front();
    for (std::size_t i = 1; i < state.uuids.size(); ++i) {
      all += '\n';
      all += state.uuids[i];
    }
    (void)qn_platform::copy_text(clipboard, all);
  }
}

void show(gui::Gui& gui, UtilitiesState& state, const qn_i18n::Catalog& catalog,
          ui::Toasts& toasts, qn_platform::Clipboard& clipboard) {
  // The ID scope is popped at the very end, after all four sections.
  ImGui::PushID("qn-utilities");
  heading(gui, catalog.tr("titles.utilities"));
  const std::string description = catalog.tr("tools.utilities.description");
  ui::wrapped_text(description);
  ImGui::Separator();

  editor::strong_label(gui, catalog.tr("desktop.utilities.url"));
  field(gui, "qn-url-input", state.url_input, state.areas.url_input,
        catalog.tr("desktop.utilities.urlPlaceholder"));
  url_panel(state, catalog, clipboard);
  field(gui, "qn-url-output", state.url_output, state.areas.url_output);
  section_gap();

  editor::strong_label(gui, catalog.tr("desktop.utilities.base64"));
  field(gui, "qn-base64-input", state.base64_input, state.areas.base64_input,
        catalog.tr("desktop.utilities.base64Placeholder"));
  base64_panel(state, catalog, clipboard);
  field(gui, "qn-base64-output", state.base64_output, state.areas.base64_output);
  section_gap();

  editor::strong_label(gui, catalog.tr("desktop.utilities.timestamp"));
  timestamp_panel(gui, state, catalog, toasts);
  field(gui, "qn-timestamp-output", state.timestamp_output, state.areas.timestamp_output);
  section_gap();

  editor::strong_label(gui, catalog.tr("desktop.utilities.uuid"));
  uuid_panel(gui, state, catalog, toasts, clipboard);
  // The UUIDs are listed in monospace, one per line, below the panel.
  ImGui::PushFont(editor::style_font(gui, theme::TextStyle::Monospace));
  for (const std::string& uuid : state.uuids) {
    ImGui::TextUnformatted(uuid.c_str());
  }
  ImGui::PopFont();
  ImGui::PopID();
}

} // namespace qn_app::pages::utilities
