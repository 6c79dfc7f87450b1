/*
 * Lists each converter of qn_convert::CONVERTERS as a selectable entry with its translated title,
 * and returns the id clicked this frame.
 */
#include "ui/converter_list.hpp"
#include "ui/selectable.hpp"

#include <imgui.h>
#include <qn_convert/convert.hpp>
#include <string>

namespace qn_app::ui {

std::optional<std::string_view> converter_list(const qn_i18n::Catalog& catalog,
                                               std::string_view current_id) {
  std::optional<std::string_view> chosen;
  for (const qn_convert::ConverterSpec& spec : qn_convert::CONVERTERS) {
    const std::string title = catalog.tr(spec.title_key);
    // Scoping by id keeps entries apart even when two translated titles match.
    ImGui::PushID(spec.id.data(), spec.id.data() + spec.id.size());
    if (selectable(title.c_str(), spec.id == current_id)) {
      chosen = spec.id;
    }
    ImGui::PopID();
  }
  return chosen;
}

} // namespace qn_app::ui
