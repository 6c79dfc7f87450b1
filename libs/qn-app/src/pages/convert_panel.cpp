#include "pages/convert_panel.hpp"

#include "ui/converter_list.hpp"
#include "ui/display_text.hpp"
#include "ui/editor_paint.hpp"
#include "ui/icons.hpp"
#include "ui/selectable.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <variant>

namespace qn_app::pages {
namespace {

// The widest a drop-down grows to fit its text.
constexpr float MAX_COMBO_WIDTH = 320.0f;
constexpr float MIN_COMBO_WIDTH = 96.0f;

float combo_width(std::string_view text) {
  const float text_w = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
  return std::clamp(text_w + ImGui::GetStyle().FramePadding.x * 2.0f + ImGui::GetFrameHeight(),
                    MIN_COMBO_WIDTH, MAX_COMBO_WIDTH);
}

// A drop-down whose button shows the text `button_text()` gives, as written ("##" included)
// and cut for display; `items` draws the entries of its popup.
template <class Text, class Items>
void combo(gui::Gui& gui, const std::string& id, const Text& button_text, const Items& items) {
  std::string shown = ui::shown_text(button_text());
  ImGui::SetNextItemWidth(combo_width(shown));
  const ImGuiID item_id = ImGui::GetID(id.c_str());
  // Tall enough for all nine converters without scrolling.
  constexpr ImGuiComboFlags flags =
      static_cast<ImGuiComboFlags>(ImGuiComboFlags_CustomPreview) | ImGuiComboFlags_HeightLarge;
  if (ImGui::BeginCombo(id.c_str(), nullptr, flags)) {
    items();
    ImGui::EndCombo();
    shown = ui::shown_text(button_text()); // the entries may have changed it
  }
  // Tell the framework's item hooks the drop-down's label, as its other widgets do.
  [[maybe_unused]] ImGuiContext& g = *ImGui::GetCurrentContext();
  IMGUI_TEST_ENGINE_ITEM_INFO(item_id, id.c_str(), 0);
  if (ImGui::BeginComboPreview()) {
    gui.fonts().cover_text(shown);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::EndComboPreview();
  }
}

// Starts the next piece of a wrapping row: on the same line when `width` still fits.
void wrap_next(bool first, float width) {
  if (first) {
    return;
  }
  ImGui::SameLine();
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (ImGui::GetCursorScreenPos().x + width > right) {
    ImGui::NewLine();
  }
}

void number_editor(const qn_convert::OptionSpec& option, double& value) {
  const NumberRange range = number_range(option.key);
  // A stored value outside the range is brought into it; one that is no number at all too.
  value = std::isnan(value) ? range.min : std::clamp(value, range.min, range.max);
  ImGui::SetNextItemWidth(OPTION_NUMBER_WIDTH);
  ImGui::DragScalar("##number", ImGuiDataType_Double, &value, 1.0f, &range.min, &range.max, "%.0f",
                    ImGuiSliderFlags_AlwaysClamp);
}

void text_editor(gui::Gui& gui, std::string& value) {
  // The field edits a bounded copy; a text longer than the bound (never typed here) is shown
  // cut and stays as it is unless the user edits it.
  std::array<char, OPTION_TEXT_MAX_BYTES + 1> buffer{};
  std::size_t n = std::min(value.size(), OPTION_TEXT_MAX_BYTES);
  while (n > 0 && n < value.size() && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) {
    --n; // not in the middle of a character
  }
  std::memcpy(buffer.data(), value.data(), n);
  ImGui::SetNextItemWidth(OPTION_TEXT_WIDTH);
  if (ImGui::InputText("##text", buffer.data(), buffer.size())) {
    value.assign(buffer.data());
    gui.fonts().cover_text(value);
  }
}

void choice_editor(gui::Gui& gui, const qn_convert::OptionSpec& option,
                   const qn_i18n::Catalog& catalog, std::string& value) {
  combo(
      gui, fmt::format("##qn-convert-option-{}", option.key),
      [&] { return choice_button_text(option, catalog, value); },
      [&] { convert_choice_items(option, catalog, value); });
}

// The width of an option's label and editor, for wrapping the row.
float option_width(const qn_convert::OptionSpec& option, const std::string& label,
                   const qn_convert::OptionValue* value, const qn_i18n::Catalog& catalog) {
  const ImGuiStyle& style = ImGui::GetStyle();
  float width = ImGui::CalcTextSize(label.c_str(), nullptr, false).x;
  if (value == nullptr) {
    return width;
  }
  width += style.ItemSpacing.x;
  switch (option.kind) {
  case qn_convert::OptionKind::Number:
    return width + OPTION_NUMBER_WIDTH;
  case qn_convert::OptionKind::Bool:
    return width + ImGui::GetFrameHeight();
  case qn_convert::OptionKind::Select:
    if (const auto* text = std::get_if<std::string>(value)) {
      return width + combo_width(ui::shown_text(choice_button_text(option, catalog, *text)));
    }
    return width;
  case qn_convert::OptionKind::Text:
    return width + OPTION_TEXT_WIDTH;
  }
  return width;
}

// The option's value when it is of the variant its kind expects.
qn_convert::OptionValue* fitting_value(const qn_convert::OptionSpec& option,
                                       qn_convert::ConvertOptions& options) {
  auto it = options.values().find(option.key);
  if (it == options.values().end()) {
    return nullptr;
  }
  qn_convert::OptionValue& value = it->second;
  switch (option.kind) {
  case qn_convert::OptionKind::Number:
    return std::holds_alternative<double>(value) ? &value : nullptr;
  case qn_convert::OptionKind::Bool:
    return std::holds_alternative<bool>(value) ? &value : nullptr;
  case qn_convert::OptionKind::Select:
  case qn_convert::OptionKind::Text:
    return std::holds_alternative<std::string>(value) ? &value : nullptr;
  }
  return nullptr;
}

} // namespace

NumberRange number_range(std::string_view option_key) noexcept {
  return option_key == "lineWidth" ? NumberRange{0, 200} : NumberRange{0, 32};
}

std::string converter_button_text(const qn_i18n::Catalog& catalog, std::string_view converter_id) {
  // Looked up by id as the table knows it, aliases included.
  if (const qn_convert::ConverterSpec* spec = qn_convert::converter_by_id(converter_id)) {
    return catalog.tr(spec->title_key);
  }
  return std::string(converter_id);
}

std::string choice_button_text(const qn_convert::OptionSpec& option,
                               const qn_i18n::Catalog& catalog, std::string_view value) {
  for (const qn_convert::OptionChoice& choice : option.choices) {
    if (choice.value == value) {
      return catalog.tr(choice.label_key);
    }
  }
  return std::string(value);
}

void convert_panel(gui::Gui& gui, const qn_i18n::Catalog& catalog, Tab& tab,
                   bool& convert_requested) {
  ImGui::AlignTextToFramePadding();
  const std::string title = catalog.tr("convert.panelTitle");
  ImGui::TextUnformatted(title.c_str());
  const auto current = [&] { return converter_button_text(catalog, tab.converter_id); };
  wrap_next(false, combo_width(ui::shown_text(current())));
  combo(gui, "##qn-convert-type", current, [&] {
    if (const auto chosen = ui::converter_list(catalog, tab.converter_id)) {
      tab.select_converter(*chosen);
    }
  });
  const std::string button = ui::icon_label(ui::Convert, catalog.tr("actions.convert"));
  wrap_next(false, ImGui::CalcTextSize(button.c_str()).x + ImGui::GetStyle().FramePadding.x * 2);
  if (ImGui::Button(editor::labelled(button, "qn-convert-run").c_str())) {
    convert_requested = true;
  }
}

void convert_options(gui::Gui& gui, const qn_convert::ConverterSpec& spec,
                     qn_convert::ConvertOptions& options, const qn_i18n::Catalog& catalog) {
  bool first = true;
  for (const qn_convert::OptionSpec& option : spec.options) {
    qn_convert::OptionValue* value = fitting_value(option, options);
    const std::string label = catalog.tr(option.label_key);
    wrap_next(first, option_width(option, label, value, catalog));
    first = false;
    ImGui::PushID(option.key.data(), option.key.data() + option.key.size());
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label.data(), label.data() + label.size());
    if (value != nullptr) {
      ImGui::SameLine();
      switch (option.kind) {
      case qn_convert::OptionKind::Number:
        number_editor(option, std::get<double>(*value));
        break;
      case qn_convert::OptionKind::Bool:
        ImGui::Checkbox("##check", &std::get<bool>(*value));
        break;
      case qn_convert::OptionKind::Select:
        choice_editor(gui, option, catalog, std::get<std::string>(*value));
        break;
      case qn_convert::OptionKind::Text:
        text_editor(gui, std::get<std::string>(*value));
        break;
      }
    }
    ImGui::PopID();
  }
}

void convert_choice_items(const qn_convert::OptionSpec& option, const qn_i18n::Catalog& catalog,
                          std::string& value) {
  for (const qn_convert::OptionChoice& choice : option.choices) {
    const std::string label = catalog.tr(choice.label_key);
    ImGui::PushID(choice.value.data(), choice.value.data() + choice.value.size());
    if (ui::selectable(label.c_str(), choice.value == value)) {
      value = std::string(choice.value);
    }
    ImGui::PopID();
  }
}

} // namespace qn_app::pages
