#include "ui/find_bar.hpp"

#include "ui/editor_paint.hpp"
#include "ui/icons.hpp"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <span>
#include <vector>

namespace qn_app::editor {
namespace {

namespace find_replace = ui::find_replace;
using ui::Edit;

// The bar's frame: inner margin.
constexpr float BAR_MARGIN = 6.0f;

void refuse_too_large(gui::Gui& gui, const qn_i18n::Catalog& catalog, ui::Toasts& toasts) {
  toasts.push(gui, ui::ToastKind::Error, catalog.tr("desktop.editor.replaceTooLarge"));
}

void match_navigator(std::size_t count, ui::EditorState& ed,
                     std::span<const find_replace::Match> matches, gui::Gui& gui,
                     const qn_i18n::Catalog& catalog, FindRequest& request) {
  if (count == 0) {
    small_label(gui, catalog.tr("desktop.editor.noMatch"));
    return;
  }
  const std::string current = std::to_string(ed.current_match + 1);
  const std::string total = std::to_string(count);
  small_label(gui,
              catalog.tr("desktop.editor.matchCount", {{"current", current}, {"total", total}}));
  std::optional<std::uint64_t> go;
  ImGui::SameLine();
  if (ImGui::Button(labelled(ui::icon_text(ui::Previous), "qn-find-previous").c_str())) {
    go = (ed.current_match + count - 1) % count;
  }
  ImGui::SameLine();
  if (ImGui::Button(labelled(ui::icon_text(ui::Next), "qn-find-next").c_str())) {
    go = (ed.current_match + 1) % count;
  }
  if (go && *go < matches.size()) {
    ed.current_match = *go;
    request.select = FindRequest::Select{matches[*go].first, matches[*go].second, true};
  }
}

void replace_bar(const qn_i18n::Catalog& catalog, std::string_view text, ui::EditorState& ed,
                 std::span<const find_replace::Match> matches, gui::Gui& gui, ui::Toasts& toasts,
                 FindRequest& request) {
  const std::size_t count = matches.size();
  ImGui::SetNextItemWidth(FIND_FIELD_WIDTH);
  const std::string hint = catalog.tr("desktop.editor.replacePlaceholder");
  if (ImGui::InputTextWithHint("##qn-replace-text", hint.c_str(), &ed.replacement)) {
    gui.fonts().cover_text(ed.replacement);
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(count == 0);
  const bool one =
      ImGui::Button(labelled(catalog.tr("desktop.editor.replaceOne"), "qn-replace-one").c_str());
  ImGui::SameLine();
  const bool all =
      ImGui::Button(labelled(catalog.tr("desktop.editor.replaceAll"), "qn-replace-all").c_str());
  ImGui::EndDisabled();
  if (count == 0) {
    return;
  }
  if (one && ed.current_match < count) {
    const auto [start, end] = matches[ed.current_match];
    if (end <= text.size() && start <= end) {
      const std::uint64_t new_len = text.size() - (end - start) + ed.replacement.size();
      if (new_len > REPLACE_MAX_BYTES) {
        refuse_too_large(gui, catalog, toasts);
        return;
      }
      std::string new_text;
      new_text.reserve(new_len);
      new_text.append(text.substr(0, start));
      new_text.append(ed.replacement);
      new_text.append(text.substr(end));
      request.replace = FindRequest::Replace{
          std::move(new_text), Edit{start, end - start, ed.replacement.size()}, false};
    }
  } else if (all && !ed.search.empty()) {
    const find_replace::Query query{ed.search, ed.case_sensitive, ed.use_regex};
    auto result = find_replace::replace_all(text, query, ed.replacement, REPLACE_MAX_BYTES);
    if (!result) {
      if (result.error() == find_replace::ReplaceFailure::TooLarge) {
        refuse_too_large(gui, catalog, toasts);
      }
      return;
    }
    const std::uint64_t new_len = result->text.size();
    request.replace =
        FindRequest::Replace{std::move(result->text), Edit{0, text.size(), new_len}, true};
  }
}

} // namespace

void open_find(ui::EditorState& state) noexcept {
  open_replace(state);
  state.replace_visible = false;
  state.replacement.clear();
}

void open_replace(ui::EditorState& state) noexcept {
  state.bar_open = true;
  state.replace_visible = true;
  // Typing goes on in the find field, not in the text.
  state.focus_search = true;
  state.area.keyboard_focus = false;
}

namespace {

// Escape while the keyboard is in the bar or in its text closes the bar. The key is taken
// before the fields are drawn: a text field would undo its edit on Escape.
bool escape_closes(gui::Gui& gui, const ui::EditorState& ed, ImGuiID find_id, ImGuiID replace_id) {
  const ImGuiID active = ImGui::GetActiveID();
  const bool keyboard_here =
      ed.area.keyboard_focus || (active != 0 && (active == find_id || active == replace_id));
  return keyboard_here && gui.consume_key(GLFW_KEY_ESCAPE, {});
}

void close_bar(ui::EditorState& ed) {
  ed.bar_open = false;
  ed.focus_search = false;
  // The keyboard goes back to the text.
  ed.area.focus_request = true;
  if (ImGui::GetActiveID() != 0 && !ed.area.keyboard_focus) {
    ImGui::ClearActiveID();
  }
}

} // namespace

FindRequest find_bar(gui::Gui& gui, const FindTarget& target, ui::EditorState& ed,
                     const qn_i18n::Catalog& catalog, ui::Toasts& toasts) {
  FindRequest request;
  ImGui::PushID("qn-find-bar");
  if (escape_closes(gui, ed, ImGui::GetID("##qn-find-text"), ImGui::GetID("##qn-replace-text"))) {
    close_bar(ed);
    ImGui::PopID();
    return request;
  }
  const ImVec2 frame_min = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(frame_min.x + BAR_MARGIN, frame_min.y + BAR_MARGIN));
  ImGui::BeginGroup();

  ImGui::SetNextItemWidth(FIND_FIELD_WIDTH);
  if (ed.focus_search) {
    ed.focus_search = false;
    // The field takes the keyboard in this very frame (as when reached by keyboard navigation,
    // its text selected), so that the next typed characters go there.
    GImGui->NavActivateInputId = ImGui::GetID("##qn-find-text");
  }
  const std::string hint = catalog.tr("desktop.editor.searchPlaceholder");
  const bool search_changed = ImGui::InputTextWithHint("##qn-find-text", hint.c_str(), &ed.search);
  if (search_changed) {
    gui.fonts().cover_text(ed.search);
  }
  ImGui::SameLine();
  ImGui::Checkbox(labelled(catalog.tr("desktop.editor.caseSensitive"), "qn-find-case").c_str(),
                  &ed.case_sensitive);
  ImGui::SameLine();
  ImGui::Checkbox(labelled(catalog.tr("desktop.editor.regex"), "qn-find-regex").c_str(),
                  &ed.use_regex);
  ImGui::SameLine();
  const bool close = ImGui::Button(labelled(ui::icon_text(ui::Close), "qn-find-close").c_str());

  const find_replace::Query query{ed.search, ed.case_sensitive, ed.use_regex};
  // A copy: a replacement changes the text the cached list belongs to.
  const std::vector<find_replace::Match> matches =
      ed.matches.matches(target.text, target.revision, query);
  const std::size_t count = matches.size();
  if (search_changed) {
    ed.current_match = 0;
    if (count > 0) {
      // The keyboard stays in the find field, so that typing goes on there.
      request.select = FindRequest::Select{matches.front().first, matches.front().second, false};
    }
  }
  if (count > 0) {
    ed.current_match = std::min<std::uint64_t>(ed.current_match, count - 1);
  }
  match_navigator(count, ed, matches, gui, catalog, request);
  if (ed.replace_visible) {
    replace_bar(catalog, target.text, ed, matches, gui, toasts, request);
  }

  ImGui::EndGroup();
  const ImVec2 group_max = ImGui::GetItemRectMax();
  const ImVec2 frame_max(std::max(group_max.x, frame_min.x + ImGui::GetContentRegionAvail().x),
                         group_max.y + BAR_MARGIN);
  ImGui::GetWindowDrawList()->AddRect(frame_min, frame_max, ImGui::GetColorU32(ImGuiCol_Border),
                                      ImGui::GetStyle().FrameRounding);
  ImGui::SetCursorScreenPos(ImVec2(frame_min.x, frame_max.y));
  ImGui::Dummy(ImVec2(0, 0));
  ImGui::PopID();
  if (close) {
    close_bar(ed);
  }
  return request;
}

} // namespace qn_app::editor
