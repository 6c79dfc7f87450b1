#pragma once
// The editor of a tab's input: the find bar when open, then by the tab's size class the code
// area (Editable), the read-only virtualised view (Virtualized) or a size notice (Oversized).

#include "model/tab.hpp"
#include "runtime/gui.hpp"
#include "ui/editor_state.hpp"
#include "ui/toast.hpp"

#include <cstdint>
#include <qn_i18n/catalog.hpp>

namespace qn_app::editor {

// May change the input (and mark the tab edited) and the editor state; a refused replacement
// pushes an Error toast.
void show(gui::Gui& gui, Tab& tab, ui::EditorState& state, const qn_i18n::Catalog& catalog,
          ui::Toasts& toasts);

// Gives the code area the keyboard focus from its next frame on, when the tab shows its input
// editable (not read-only for its size, not refused).
void focus_input(const Tab& tab, ui::EditorState& state) noexcept;

// Selects [start, end) of the input in the code area (cursor at end), scrolls it into view
// and, when `focus` is set, gives the code area the keyboard focus. Nothing unless the tab is
// Editable and its code area has been drawn.
void select_range(const Tab& tab, ui::EditorState& state, std::uint64_t start, std::uint64_t end,
                  gui::Gui& gui, bool focus = true);

} // namespace qn_app::editor
