#include "pages/input_editor.hpp"

#include "ui/byte_size.hpp"
#include "ui/code_area.hpp"
#include "ui/editor_paint.hpp"
#include "ui/find_bar.hpp"
#include "ui/virtual_view.hpp"

#include <algorithm>
#include <imgui.h>
#include <limits>
#include <string>

namespace qn_app::editor {
namespace {

// Applies a replacement made by the find bar through Tab::set_content. In an editable tab the
// step goes on the edit history first, so that it can be undone like typing.
void apply_replacement(gui::Gui& gui, Tab& tab, ui::EditorState& state, std::string new_text,
                       const ui::Edit& edit, bool whole_text) {
  ui::TextAreaState& area = state.area;
  const bool editable = tab.editor_mode == EditorMode::Editable;
  if (area.synced_version != tab.revision) {
    // The text changed since the area last followed it: its history belongs to another text.
    area.history.clear();
    area.layout.invalidate();
  }
  if (editable) {
    ui::EditRecord record;
    record.pos = edit.pos;
    record.removed = tab.input.str().substr(edit.pos, edit.removed);
    record.inserted = new_text.substr(edit.pos, edit.inserted);
    record.cursor_before = area.cursor;
    record.anchor_before = area.anchor;
    record.kind = ui::EditKind::Other;
    record.when = gui.now();
    // A replace-all that found nothing sets the same text again: nothing to undo.
    if (record.removed != record.inserted) {
      area.history.record(std::move(record));
    }
  }
  tab.set_content(std::move(new_text), gui.now());
  if (editable && tab.editor_mode == EditorMode::Editable) {
    if (whole_text) {
      area.layout.invalidate();
      ui::text_edit::clamp(tab.input.str(), area);
    } else {
      area.layout.apply_edit(tab.input.str(), edit.pos, edit.removed, edit.inserted);
      ui::text_edit::move_to(area, edit.pos + edit.inserted, false);
    }
    gui.fonts().cover_text(tab.input.view().substr(edit.pos, edit.inserted));
    // The history stays valid: the area has followed the change.
    area.synced_version = tab.revision;
  }
}

} // namespace

void focus_input(const Tab& tab, ui::EditorState& state) noexcept {
  if (tab.editor_mode == EditorMode::Editable) {
    state.area.focus_request = true;
  }
}

void select_range(const Tab& tab, ui::EditorState& state, std::uint64_t start, std::uint64_t end,
                  gui::Gui& gui, bool focus) {
  if (tab.editor_mode != EditorMode::Editable) {
    return;
  }
  select_in_area(tab.input.view(), state.area, start, end, gui, focus);
}

void show(gui::Gui& gui, Tab& tab, ui::EditorState& state, const qn_i18n::Catalog& catalog,
          ui::Toasts& toasts) {
  ImGui::PushID(static_cast<int>(tab.id & 0x7FFFFFFF));
  ImGui::PushID(static_cast<int>(tab.id >> 31));
  if (state.bar_open) {
    FindRequest request = find_bar(gui, FindTarget{tab.input.view(), tab.revision}, state,
                                   catalog, toasts);
    if (request.select) {
      select_range(tab, state, request.select->start, request.select->end, gui,
                   request.select->focus);
    }
    if (request.replace) {
      apply_replacement(gui, tab, state, std::move(request.replace->new_text),
                        request.replace->edit, request.replace->whole_text);
    }
  }
  std::optional<std::uint64_t> error_line;
  if (tab.parse_error) {
    error_line = tab.parse_error->line;
  }
  switch (tab.editor_mode) {
  case EditorMode::Oversized: {
    const std::uint64_t size = tab.oversized_size.value_or(0);
    const auto shown = static_cast<std::int64_t>(std::min<std::uint64_t>(
        size, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    ImGui::PushStyleColor(ImGuiCol_Text, error_color(gui));
    const std::string notice =
        catalog.tr("desktop.editor.oversized", {{"size", ui::format_byte_size(shown)}});
    ImGui::TextUnformatted(notice.data(), notice.data() + notice.size());
    ImGui::PopStyleColor();
    break;
  }
  case EditorMode::Virtualized:
    small_label(gui, catalog.tr("desktop.editor.readOnly"));
    ImGui::SameLine();
    small_label(gui, catalog.tr("desktop.editor.virtualized"));
    show_virtualized(gui, state.line_index, tab.input.view(), error_line, tab.revision,
                     catalog.tr("desktop.messages.outOfMemory"));
    break;
  case EditorMode::Editable: {
    const std::string out_of_memory = catalog.tr(OUT_OF_MEMORY_KEY);
    AreaSpec spec;
    spec.id = text_area_id(tab.id);
    spec.scroll_id = scroll_area_id(tab.id);
    // Drawn from the text jobs may share; an edit works on the tab's own copy, made by the
    // first edit (a job may still be reading the shared one).
    spec.shared_text = &tab.input.str();
    spec.writable_text = [&tab]() -> std::string& { return tab.input.edit(); };
    spec.state = &state.area;
    spec.lines = &state.line_index;
    spec.version = tab.revision;
    spec.code = true;
    if (tab.tool == ToolKind::Json5) {
      spec.dialect = ui::json_lexer::Dialect::Json5;
    }
    spec.error_line = error_line;
    spec.out_of_memory_text = out_of_memory;
    if (code_area(gui, spec)) {
      tab.mark_edited(gui.now());
      state.area.synced_version = tab.revision;
      state.line_index.set_version(tab.revision);
    }
    raise_refused_edit(state.area);
    break;
  }
  }
  ImGui::PopID();
  ImGui::PopID();
}


} // namespace qn_app::editor
