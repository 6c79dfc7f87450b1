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

float button_width(const std::string& label) {
  return ImGui::CalcTextSize(label.c_str(), nullptr, true).x +
         ImGui::GetStyle().FramePadding.x * 2.0f;
}

float checkbox_width(const std::string& label) {
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
         ImGui::CalcTextSize(label.c_str(), nullptr, true).x;
}

// Lays the items of a row out left to right and starts a new row where the next item would
// pass `right` (screen x), so that a narrow pane wraps the bar instead of cutting it.
class RowFlow {
public:
  explicit RowFlow(float right) : right_(right) {}
  // Before an item `width` wide: beside the previous one when it fits, else below it.
  void place(float width) {
    if (started_) {
      ImGui::SameLine();
      if (ImGui::GetCursorScreenPos().x + width > right_) {
        ImGui::NewLine();
      }
    }
    started_ = true;
  }

private:
  float right_;
  bool started_ = false;
};

void match_navigator(std::size_t count, ui::EditorState& ed,
                     std::span<const find_replace::Match> matches, gui::Gui& gui,
                     const qn_i18n::Catalog& catalog, float right, FindRequest& request) {
  if (count == 0) {
    small_label(gui, catalog.tr("desktop.editor.noMatch"));
    return;
  }
  const std::string current = std::to_string(ed.current_match + 1);
  const std::string total = std::to_string(count);
  small_label(gui,
              catalog.tr("desktop.editor.matchCount", {{"current", current}, {"total", total}}));
  RowFlow flow(right);
  flow.place(ImGui::GetItemRectSize().x);
  std::optional<std::uint64_t> go;
  const std::string previous = labelled(ui::icon_text(ui::Previous), "qn-find-previous");
  flow.place(button_width(previous));
  if (ImGui::Button(previous.c_str())) {
    go = (ed.current_match + count - 1) % count;
  }
  const std::string next = labelled(ui::icon_text(ui::Next), "qn-find-next");
  flow.place(button_width(next));
  if (ImGui::Button(next.c_str())) {
    go = (ed.current_match + 1) % count;
  }
  if (go && *go < matches.size()) {
    ed.current_match = *go;
    request.select = FindRequest::Select{matches[*go].first, matches[*go].second, true};
  }
}

void replace_bar(const qn_i18n::Catalog& catalog, std::string_view text, ui::EditorState& ed,
                 std::span<const find_replace::Match> matches, gui::Gui& gui, ui::Toasts& toasts,
                 float right, FindRequest& request) {
  const std::size_t count = matches.size();
  RowFlow flow(right);
  const float field_width =
      std::max(1.0f, std::min(FIND_FIELD_WIDTH, right - ImGui::GetCursorScreenPos().x));
  flow.place(field_width);
  ImGui::SetNextItemWidth(field_width);
  const std::string hint = catalog.tr("desktop.editor.replacePlaceholder");
  if (ImGui::InputTextWithHint("##qn-replace-text", hint.c_str(), &ed.replacement)) {
    gui.fonts().cover_text(ed.replacement);
  }
  ImGui::BeginDisabled(count == 0);
  const std::string one_label = labelled(catalog.tr("desktop.editor.replaceOne"), "qn-replace-one");
  flow.place(button_width(one_label));
  const bool one = ImGui::Button(one_label.c_str());
  const std::string all_label = labelled(catalog.tr("desktop.editor.replaceAll"), "qn-replace-all");
  flow.place(button_width(all_label));
  const bool all = ImGui::Button(all_label.c_str());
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

struct SearchRow {
  bool search_changed = false;
  bool close = false;
};

// The search field, the two switches and the close button between the screen x `left` and
// `right`. The close button ends the first row at the right edge, the field giving up width to
// it; each switch stays beside the field while it fits before the close button, the others go
// to the rows below.
SearchRow search_row(gui::Gui& gui, const qn_i18n::Catalog& catalog, ui::EditorState& ed,
                     float left, float right) {
  SearchRow row;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const std::string close_label = labelled(ui::icon_text(ui::Close), "qn-find-close");
  const float close_width = button_width(close_label);
  const float field_width =
      std::max(1.0f, std::min(FIND_FIELD_WIDTH, right - left - close_width - spacing));
  ImGui::SetNextItemWidth(field_width);
  if (ed.focus_search) {
    ed.focus_search = false;
    // The field takes the keyboard in this very frame (as when reached by keyboard navigation,
    // its text selected), so that the next typed characters go there.
    GImGui->NavActivateInputId = ImGui::GetID("##qn-find-text");
  }
  const std::string hint = catalog.tr("desktop.editor.searchPlaceholder");
  row.search_changed = ImGui::InputTextWithHint("##qn-find-text", hint.c_str(), &ed.search);
  if (row.search_changed) {
    gui.fonts().cover_text(ed.search);
  }

  struct Switch {
    std::string label;
    bool* value;
  };
  const Switch switches[] = {
      {labelled(catalog.tr("desktop.editor.caseSensitive"), "qn-find-case"), &ed.case_sensitive},
      {labelled(catalog.tr("desktop.editor.regex"), "qn-find-regex"), &ed.use_regex}};
  std::size_t beside = 0;
  float first_row_end = left + field_width;
  while (beside < std::size(switches) &&
         first_row_end + spacing + checkbox_width(switches[beside].label) + spacing + close_width <=
             right) {
    first_row_end += spacing + checkbox_width(switches[beside].label);
    ++beside;
  }
  for (std::size_t i = 0; i < beside; ++i) {
    ImGui::SameLine();
    ImGui::Checkbox(switches[i].label.c_str(), switches[i].value);
  }
  ImGui::SameLine();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(std::max(at.x, right - close_width), at.y));
  row.close = ImGui::Button(close_label.c_str());
  RowFlow below(right);
  for (std::size_t i = beside; i < std::size(switches); ++i) {
    below.place(checkbox_width(switches[i].label));
    ImGui::Checkbox(switches[i].label.c_str(), switches[i].value);
  }
  return row;
}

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
  const float frame_width = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorScreenPos(ImVec2(frame_min.x + BAR_MARGIN, frame_min.y + BAR_MARGIN));
  ImGui::BeginGroup();
  // Where the bar's rows end: the pane's edge less the frame's margin.
  const float left = frame_min.x + BAR_MARGIN;
  const float right = std::max(left, frame_min.x + frame_width - BAR_MARGIN);
  const SearchRow row = search_row(gui, catalog, ed, left, right);

  const find_replace::Query query{ed.search, ed.case_sensitive, ed.use_regex};
  // A copy: a replacement changes the text the cached list belongs to.
  const std::vector<find_replace::Match> matches =
      ed.matches.matches(target.text, target.revision, query);
  const std::size_t count = matches.size();
  if (row.search_changed) {
    ed.current_match = 0;
    if (count > 0) {
      // The keyboard stays in the find field, so that typing goes on there.
      request.select = FindRequest::Select{matches.front().first, matches.front().second, false};
    }
  }
  if (count > 0) {
    ed.current_match = std::min<std::uint64_t>(ed.current_match, count - 1);
  }
  match_navigator(count, ed, matches, gui, catalog, right, request);
  if (ed.replace_visible) {
    replace_bar(catalog, target.text, ed, matches, gui, toasts, right, request);
  }

  ImGui::EndGroup();
  const ImVec2 group_max = ImGui::GetItemRectMax();
  const ImVec2 frame_max(std::max(group_max.x, frame_min.x + frame_width),
                         group_max.y + BAR_MARGIN);
  ImGui::GetWindowDrawList()->AddRect(frame_min, frame_max, ImGui::GetColorU32(ImGuiCol_Border),
                                      ImGui::GetStyle().FrameRounding);
  ImGui::SetCursorScreenPos(ImVec2(frame_min.x, frame_max.y));
  ImGui::Dummy(ImVec2(0, 0));
  ImGui::PopID();
  if (row.close) {
    close_bar(ed);
  }
  return request;
}

} // namespace qn_app::editor
