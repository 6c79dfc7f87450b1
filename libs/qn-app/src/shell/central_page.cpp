#include "app/app.hpp"
#include "pages/input_editor.hpp"
#include "pages/tool_page.hpp"
#include "shell/page_bodies.hpp"
#include "ui/editor_paint.hpp"
#include "ui/stack_recovery.hpp"

#include <algorithm>
#include <imgui.h>
#include <new>
#include <string>
#include <utility>

namespace qn_app {

namespace {

// Centred both ways in what is left of the current window.
void centred_label(const std::string& text) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 size = ImGui::CalcTextSize(text.c_str());
  const ImVec2 at = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(at.x + std::max((avail.x - size.x) * 0.5f, 0.0f),
                             at.y + std::max((avail.y - size.y) * 0.5f, 0.0f)));
  ImGui::TextUnformatted(text.c_str());
}

} // namespace

void App::focus_opened_file(const Tab& tab) {
  editor::focus_input(tab, pages.of(tab).editor);
}

void App::central_page(gui::Gui& gui) {
  const ui::StackState stacks = ui::store_stack_state();
  try {
    draw_central_page(gui);
    page_out_of_memory_ = false;
  } catch (const std::bad_alloc&) {
    // The page's frame ends here: what it had opened is closed. The tabs keep what they had:
    // an edit of a text area goes in whole or not at all, and a request of the page is carried
    // out only after the page has been drawn.
    ui::recover_stack_state(stacks);
    show_page_out_of_memory(gui, stacks);
  }
}

void App::show_page_out_of_memory(gui::Gui& gui, const ui::StackState& stacks) {
  // A page that fails in every frame says so once, and shows the notice where it stood.
  const bool again = std::exchange(page_out_of_memory_, true);
  try {
    const std::string notice = i18n.tr(OUT_OF_MEMORY_KEY);
    editor::error_label(gui, notice);
    if (!again) {
      toasts.push(gui, ui::ToastKind::Error, notice);
    }
  } catch (const std::bad_alloc&) {
    ui::recover_stack_state(stacks);
  }
}

void App::draw_central_page(gui::Gui& gui) {
  Tab* tab = tabs.active_tab();
  if (tab == nullptr) {
    centred_label(i18n.tr("desktop.messages.noActiveTab"));
    return;
  }
  switch (tab->tool) {
  case ToolKind::Home:
    ImGui::BeginChild("qn-home-scroll");
    shell::home_header(*this, gui);
    ImGui::EndChild();
    break;
  case ToolKind::Parse:
  case ToolKind::Minify:
  case ToolKind::Editor:
  case ToolKind::Json5:
  case ToolKind::Convert: {
    // Options a converter gained are there before the panel draws them.
    if (tab->tool == ToolKind::Convert) {
      tab->merge_converter_defaults();
    }
    const pages::ToolPageRequests requests =
        pages::tool_page({gui, *tab, pages.of(*tab), i18n, toasts, clipboard});
    // What the page asked for is carried out after it, in the same frame.
    if (requests.format) {
      start_format();
    } else if (requests.json5) {
      start_json5();
    } else if (requests.minify) {
      start_minify();
    } else if (requests.copy_result) {
      execute(commands::Command::CopyResult, gui);
    } else if (requests.convert) {
      start_convert();
    }
    break;
  }
  case ToolKind::Diff:
    shell::diff_page(*this, gui, *tab);
    break;
  case ToolKind::JsonPath:
    shell::jsonpath_page(*this, gui, *tab);
    break;
  case ToolKind::History:
    shell::history_page(*this, gui);
    break;
  case ToolKind::Utilities:
    ImGui::BeginChild("qn-utilities-scroll");
    shell::utilities_page(*this, gui);
    ImGui::EndChild();
    break;
  }
}

} // namespace qn_app
