// The status bar: the active tab's title, sizes, indent and key sorting (both editable here),
// job state and parse-error position; in focus mode the button that ends it.
#include "app/app.hpp"
#include "shell/areas.hpp"
#include "ui/byte_size.hpp"
#include "ui/display_text.hpp"
#include "ui/editor_paint.hpp"
#include "ui/fit_text.hpp"
#include "ui/focus_mode_button.hpp"
#include "ui/indent_menu.hpp"

#include <algorithm>
#include <cstdint>
#include <imgui.h>
#include <imgui_internal.h>
#include <limits>
#include <optional>
#include <string>

namespace qn_app::shell {

namespace {

constexpr float STATUS_BAR_SPACE_BELOW = 2.0f;
constexpr float INDENT_COMBO_WIDTH = 72.0f;
constexpr const char* INDENT_COMBO_ID = "##qn-indent";
constexpr const char* SORT_KEYS_ID = "###qn-sort-keys";

// What the bar shows of the active tab, taken before anything is drawn.
struct StatusSnapshot {
  std::string title; // cut for display, on one line
  std::optional<qn_core::ParseError> parse_error;
  TabStatus status;
  std::uint64_t input_size = 0;
  std::uint64_t output_size = 0;
  bool sort_keys = false;
  IndentStyle indent = IndentStyle::TwoSpaces;
};

StatusSnapshot snapshot_of(const Tab& tab) {
  StatusSnapshot s;
  s.title = ui::shown_line(tab.title);
  if (tab.parse_error) {
    // The position and kind only: the message of a parse error can be long.
    s.parse_error = qn_core::ParseError{
        {}, 0, tab.parse_error->line, tab.parse_error->column, tab.parse_error->kind};
  }
  s.status = tab.status.kind == TabStatusKind::Failed
                 ? TabStatus::failed(ui::shown_line(tab.status.message), tab.status.message_key)
                 : tab.status;
  s.input_size = tab.input.size();
  s.output_size = tab.output.size();
  s.sort_keys = tab.sort_keys;
  s.indent = tab.indent;
  return s;
}

std::string size_text(std::uint64_t bytes) {
  const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return ui::format_byte_size(static_cast<std::int64_t>(std::min(bytes, limit)));
}

// The row's items are centred on a line one control tall, all in the small text style: while
// the row lives the small font is the current one, and controls get the padding that makes
// them as tall as the line.
class StatusRow {
public:
  explicit StatusRow(gui::Gui& gui)
      : gui_(gui), height_(ImGui::GetFrameHeight()),
        font_(editor::style_font(gui, theme::TextStyle::Small)) {
    ImGui::PushFont(font_);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(ImGui::GetStyle().FramePadding.x,
                               std::max((height_ - font_->FontSize) * 0.5f, 0.0f)));
  }
  ~StatusRow() {
    ImGui::PopStyleVar();
    ImGui::PopFont();
  }
  StatusRow(const StatusRow&) = delete;
  StatusRow& operator=(const StatusRow&) = delete;

  // A label drawn as written; with `keep_right`, cut with "…" where it would come closer than
  // that to the row's right end.
  void label(std::string_view shown, std::optional<ImU32> colour = std::nullopt,
             std::optional<float> keep_right = std::nullopt) {
    next();
    std::string cut;
    if (keep_right) {
      cut = ui::fit_to_width(shown,
                             ImGui::GetContentRegionMax().x - *keep_right - ImGui::GetCursorPosX());
      shown = cut;
    }
    const char* begin = shown.data();
    const char* end = begin + shown.size();
    const ImVec2 size = ImGui::CalcTextSize(begin, end, false);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size.x, height_));
    ImGui::GetWindowDrawList()->AddText(
        font_, font_->FontSize, ImVec2(at.x, at.y + (height_ - size.y) * 0.5f),
        colour.value_or(ImGui::GetColorU32(ImGuiCol_Text)), begin, end);
  }
  void separator() {
    next();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  }
  // Before an item of the framework's own.
  void next() {
    if (started_) {
      ImGui::SameLine();
    }
    started_ = true;
  }
  gui::Gui& gui() { return gui_; }

private:
  gui::Gui& gui_;
  float height_;
  ImFont* font_;
  bool started_ = false;
};

std::string status_text(const TabStatus& status, const qn_i18n::Catalog& catalog) {
  switch (status.kind) {
  case TabStatusKind::Idle:
    return catalog.tr("desktop.status.ready");
  case TabStatusKind::Pending:
  case TabStatusKind::Processing:
    return catalog.tr("status.processing");
  case TabStatusKind::Done:
    return catalog.tr("desktop.status.elapsed", {{"value", std::to_string(status.elapsed_ms)}});
  case TabStatusKind::Failed:
    break;
  }
  return status.message_key.empty() ? status.message : catalog.tr(status.message_key);
}

// The settings value `indentSize` of a style.
std::uint8_t indent_size_of(IndentStyle indent) {
  switch (indent) {
  case IndentStyle::FourSpaces:
    return 4;
  case IndentStyle::Tab:
    return 0;
  case IndentStyle::TwoSpaces:
    break;
  }
  return 2;
}

// A changed formatting choice: into the settings and the active tab, saved, and the tab
// formatted anew with it.
template <class Apply> void reformat_with(App& app, gui::Gui& gui, Apply&& apply) {
  Tab* tab = app.tabs.active_tab();
  if (tab == nullptr) {
    return;
  }
  apply(app.settings, *tab);
  app.save_settings(gui);
  app.start_format();
}

void status_bar_row(App& app, StatusRow& row, const StatusSnapshot& s) {
  const qn_i18n::Catalog& catalog = app.i18n;
  // A long title takes at most a third of the row.
  row.label(s.title, std::nullopt, ImGui::GetContentRegionMax().x * 2.0f / 3.0f);
  row.separator();
  row.label(size_text(s.input_size));
  if (s.output_size != 0) {
    row.label("→ " + size_text(s.output_size));
  }
  row.separator();

  std::optional<IndentStyle> chosen_indent;
  row.next();
  ImGui::SetNextItemWidth(INDENT_COMBO_WIDTH);
  if (ImGui::BeginCombo(INDENT_COMBO_ID, ui::indent_face(s.indent))) {
    ui::indent_menu(s.indent, chosen_indent);
    ImGui::EndCombo();
  }
  if (chosen_indent) {
    reformat_with(app, row.gui(), [&](qn_platform::config::Settings& settings, Tab& tab) {
      settings.indent_size = indent_size_of(*chosen_indent);
      tab.indent = *chosen_indent;
    });
  }

  row.next();
  bool sort_keys = s.sort_keys;
  const std::string sort_label = catalog.tr("parse.sortKeys") + SORT_KEYS_ID;
  if (ImGui::Checkbox(sort_label.c_str(), &sort_keys)) {
    reformat_with(app, row.gui(), [&](qn_platform::config::Settings& settings, Tab& tab) {
      settings.sort_keys = sort_keys;
      tab.sort_keys = sort_keys;
    });
  }
  row.separator();

  // The status (a failure text may be long) gives way to what follows it on the row.
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  std::string error_text;
  float keep_right = 0.0f;
  if (s.parse_error) {
    const qn_core::ParseError& e = *s.parse_error;
    error_text = catalog.tr("desktop.status.parseError",
                            {{"line", std::to_string(e.line)},
                             {"column", std::to_string(e.column)},
                             {"message", std::string(qn_core::parse_error_kind_name(e.kind))}});
    keep_right +=
        ImGui::CalcTextSize(error_text.data(), error_text.data() + error_text.size()).x + spacing;
  }
  if (app.focus_mode) {
    keep_right += ui::focus_mode_button_width(catalog) + spacing;
  }
  row.label(status_text(s.status, catalog), std::nullopt, keep_right);
  if (s.parse_error) {
    row.label(error_text, editor::error_color(row.gui()));
  }
  if (app.focus_mode) {
    row.next();
    const float width = ui::focus_mode_button_width(catalog);
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - width));
    ui::focus_mode_button(catalog, app.focus_mode);
  }
}

} // namespace

void status_bar(App& app, gui::Gui& gui) {
  const Tab* tab = app.tabs.active_tab();
  const std::optional<StatusSnapshot> snapshot =
      tab != nullptr ? std::optional<StatusSnapshot>(snapshot_of(*tab)) : std::nullopt;
  {
    StatusRow row(gui);
    if (!snapshot) {
      row.label(app.i18n.tr("desktop.messages.noActiveTab"));
    } else {
      status_bar_row(app, row, *snapshot);
    }
  }
  // The space right under the row, without the item spacing.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y);
  ImGui::Dummy(ImVec2(0.0f, STATUS_BAR_SPACE_BELOW));
}

} // namespace qn_app::shell
