// The shell's commands, run for a shortcut or a button.
#include "app/app.hpp"

#include "ui/find_bar.hpp"

#include <algorithm>
#include <qn_platform/clipboard.hpp>

namespace qn_app {

namespace {
using commands::Command;
using ui::ToastKind;
} // namespace

// The tab's jobs are cancelled and its page state dropped before its texts go to the releaser, so
// the freeing happens off the window thread; the erase comes last because `tab` refers into the
// vector until then.
void App::remove_tab(std::size_t index) {
  Tab& tab = tabs.tabs[index];
  jobs.cancel(tab.id);
  pages.forget(tab.id);
  tab.leftovers.add(tab.input);
  tab.leftovers.add(tab.output);
  tab.leftovers.add(tab.parsed);
  releaser.release(tab.leftovers.take());
  tabs.tabs.erase(tabs.tabs.begin() + static_cast<std::ptrdiff_t>(index));
}

void App::close_tab(std::size_t index) {
  const std::size_t count = tabs.tabs.size();
  // An index past the end is ignored, and the active tab stays as it was.
  if (index >= count) {
    return;
  }
  remove_tab(index);
  // `count` is the number of tabs before removal. With three tabs, closing index 2 activates
  // min(2, 1) = 1, the new last tab; closing index 0 activates 0, the former second tab. Closing
  // the only tab leaves none active.
  tabs.active = count == 1 ? std::nullopt : std::optional<std::size_t>(std::min(index, count - 2));
}

void App::new_parse_tab() {
  // The indent and key sorting come from the settings, unlike `new_tab_indent`, which follows the
  // active tab.
  tabs.new_tab(ToolKind::Parse, i18n.tr("titles.parse"),
               qn_core::indent_style_from_size(settings.indent_size), settings.sort_keys);
}

void App::execute(Command command, gui::Gui& gui) {
  switch (command) {
  case Command::NewTab:
    new_parse_tab();
    break;
  case Command::CloseTab:
    if (tabs.active) {
      close_tab(*tabs.active);
    }
    break;
  case Command::NextTab:
    if (!tabs.active) {
      break;
    }
    // Wraps to the first tab: with three tabs, active 2 becomes 0. The empty check keeps the
    // modulo from dividing by zero.
    tabs.active = tabs.tabs.empty()
                      ? std::nullopt
                      : std::optional<std::size_t>((*tabs.active + 1) % tabs.tabs.size());
    break;
  case Command::Find:
  case Command::Replace:
    if (Tab* tab = tabs.active_tab()) {
      ui::EditorState& editor = pages.of(*tab).editor;
      if (command == Command::Find) {
        editor::open_find(editor);
      } else {
        editor::open_replace(editor);
      }
    }
    break;
  case Command::Format:
    start_format();
    break;
  case Command::Minify:
    start_minify();
    break;
  case Command::CopyResult: {
    const Tab* tab = tabs.active_tab();
    if (tab == nullptr) {
      toasts.push(gui, ToastKind::Info, i18n.tr("desktop.messages.noActiveTab"));
    } else if (tab->output.empty()) {
      toasts.push(gui, ToastKind::Info, i18n.tr("messages.nothingToCopy"));
    } else if (auto copied = qn_platform::copy_text(clipboard, tab->output.view()); copied) {
      toasts.push(gui, ToastKind::Success, i18n.tr("messages.copied"));
    } else if (copied.error().kind() == qn_platform::PlatformErrorKind::OutOfMemory) {
      toasts.push(gui, ToastKind::Error, i18n.tr("desktop.messages.outOfMemory"));
    } else {
      toasts.push(gui, ToastKind::Error,
                  i18n.tr("messages.copyFailed", {{"message", copied.error().display()}}));
    }
    break;
  }
  case Command::ZoomIn:
    zoom_in(gui);
    break;
  case Command::ZoomOut:
    zoom_out(gui);
    break;
  case Command::ZoomReset:
    zoom_reset(gui);
    break;
  // These flags only flip here; the layout reads them to show or hide the mode and windows.
  case Command::FocusMode:
    focus_mode = !focus_mode;
    break;
  case Command::Shortcuts:
    shortcuts_open = !shortcuts_open;
    break;
  case Command::Settings:
    settings_open = !settings_open;
    break;
  case Command::About:
    about_open = !about_open;
    break;
  case Command::Open:
    open_dialog(gui);
    break;
  case Command::Save:
    save_document(gui);
    break;
  case Command::SaveAs:
    save_document_as(gui);
    break;
  }
}

} // namespace qn_app
