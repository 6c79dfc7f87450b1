// Documents in and out: opening files (dialog, recent files, command line, a second start,
// drops), saving and saving as, the recent files, the tab of a tool and dropped texts.
#include "app/app.hpp"
#include "app/startup.hpp"
#include "model/tool_kind.hpp"
#include "pages/utility_codecs.hpp"

#include <algorithm>
#include <qn_json/unicode.hpp>
#include <qn_platform/dialogs.hpp>
#include <qn_platform/files.hpp>
#include <qn_platform/single_instance.hpp>
#include <system_error>
#include <utility>

namespace qn_app {

namespace {

namespace fs = std::filesystem;
using ui::ToastKind;

std::string path_text(const fs::path& path) {
  return qn_json::lossy_utf8(path.native());
}

// A title read as a file name: without the extension it has ("data.xml" gives "data").
std::string_view title_stem(std::string_view title) {
  const std::size_t dot = title.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || title.find('/', dot) != std::string_view::npos) {
    return title;
  }
  return title.substr(0, dot);
}

// The name the Save dialog offers for the tab's own document: the file's name, else the
// trimmed title's stem with ".json" (a record restored as "data.xml" gives "data.json"), else
// "result.json".
std::string document_save_name(const Tab* tab) {
  if (tab == nullptr) {
    return "result.json";
  }
  if (tab->path && !tab->path->filename().empty()) {
    return path_text(tab->path->filename());
  }
  const std::string_view title = pages::utilities::trim_unicode(tab->title);
  return title.empty() ? std::string("result.json") : std::string(title_stem(title)) + ".json";
}

// The name offered for a converted output: the source's stem with the output's extension
// ("site.config.json5" gives "site.config.json"), else the title's or "result". Never the
// source's own name, which one Return would overwrite: "tsconfig.json" on the JSON5 page gives
// "tsconfig.converted.json".
std::string export_name(const Tab& tab) {
  const std::string_view extension = tab.output_file_type->extension;
  if (tab.path && !tab.path->filename().empty()) {
    const std::string own = path_text(tab.path->filename());
    const std::string stem = path_text(tab.path->filename().stem());
    std::string name = stem + std::string(extension);
    return name != own ? name : stem + ".converted" + std::string(extension);
  }
  const std::string_view title = pages::utilities::trim_unicode(tab.title);
  return std::string(title.empty() ? std::string_view("result") : title_stem(title)) +
         std::string(extension);
}

// A Save dialog of a tab with a file opens in the file's folder.
fs::path dialog_folder(const Tab* tab) {
  if (tab == nullptr || !tab->path || tab->path->parent_path().empty()) {
    return {};
  }
  std::error_code ec;
  fs::path folder = fs::absolute(tab->path->parent_path(), ec);
  return ec ? fs::path() : folder;
}

// A file dialog holds the window thread until it closes; a stop signal closes it early, and
// what was typed or clicked into the window meanwhile is dropped.
template <class Pick> std::optional<fs::path> blocking_dialog(gui::Gui& gui, Pick&& pick) {
  std::optional<fs::path> chosen = pick(gui.dialog_stop_fd());
  gui.blocking_dialog_closed();
  return chosen;
}

} // namespace

IndentStyle App::new_tab_indent() const {
  const Tab* active = tabs.active_tab();
  return active != nullptr ? active->indent : qn_core::indent_style_from_size(settings.indent_size);
}

template <class Fn> void App::as_one_batch(gui::Gui& gui, Fn&& fn) {
  const bool outer = !in_batch_;
  in_batch_ = true;
  fn();
  if (outer) {
    in_batch_ = false;
    if (std::exchange(batch_settings_changed_, false)) {
      save_settings(gui);
    }
  }
}

void App::settings_changed(gui::Gui& gui) {
  if (in_batch_) {
    batch_settings_changed_ = true;
  } else {
    save_settings(gui);
  }
}

void App::open_path(const fs::path& path, gui::Gui& gui) {
  auto text = qn_platform::read_text_file(path);
  if (!text) {
    const bool too_large = text.error().kind() == qn_platform::PlatformErrorKind::FileTooLarge;
    toasts.push(gui, ToastKind::Error,
                i18n.tr(too_large ? "desktop.files.tooLarge" : "desktop.files.openFailed",
                        {{"message", text.error().display()}}));
    return;
  }
  const ToolKind tool = tool_for_file(path);
  // An untouched tab that still shows the default title of the file's tool takes the file,
  // whatever tool it shows now.
  const std::string default_title = i18n.tr(tool.title_key());
  auto reusable = std::find_if(tabs.tabs.begin(), tabs.tabs.end(), [&](const Tab& tab) {
    return !tab.path && tab.input.empty() && !tab.modified && tab.title == default_title;
  });
  std::size_t index = 0;
  if (reusable != tabs.tabs.end()) {
    index = static_cast<std::size_t>(reusable - tabs.tabs.begin());
  } else {
    tabs.new_tab(tool, {}, new_tab_indent(), settings.sort_keys);
    index = tabs.tabs.size() - 1;
  }
  Tab& tab = tabs.tabs[index];
  tab.tool = tool;
  tab.title = tab_title_from_path(path);
  tab.path = path;
  tab.set_content(std::move(*text), gui.now());
  tab.modified = false;
  tabs.active = index;
  focus_opened_file(tab);
  remember_recent_file(path, gui);
  gui.request_repaint();
}

void App::open_paths(std::span<const fs::path> paths, gui::Gui& gui) {
  as_one_batch(gui, [&] {
    for (const fs::path& path : paths) {
      open_path(path, gui);
    }
  });
}

void App::open_dialog(gui::Gui& gui) {
  const std::string title = i18n.tr("desktop.files.openTitle");
  if (auto chosen = blocking_dialog(
          gui, [&](int stop_fd) { return qn_platform::pick_open_file(title, stop_fd); })) {
    open_path(*chosen, gui);
  }
}

void App::save_document(gui::Gui& gui) {
  const Tab* tab = tabs.active_tab();
  // Unsaved changes of the input go first, whatever was made of it; else a converted output
  // is exported, never written over its source.
  if (tab != nullptr && tab->saves_new_document() && !tab->modified) {
    export_output_dialog(gui);
  } else if (tab != nullptr && tab->path) {
    const fs::path path = *tab->path;
    write_document(path, gui);
  } else {
    save_document_dialog(gui);
  }
}

void App::save_document_as(gui::Gui& gui) {
  const Tab* tab = tabs.active_tab();
  if (tab != nullptr && tab->saves_new_document()) {
    export_output_dialog(gui);
  } else {
    save_document_dialog(gui);
  }
}

void App::save_document_dialog(gui::Gui& gui) {
  const Tab* tab = tabs.active_tab();
  const std::string name = document_save_name(tab);
  const qn_platform::SaveDialog dialog{name, dialog_folder(tab), std::nullopt};
  const std::string title = i18n.tr("desktop.files.saveTitle");
  if (auto chosen = blocking_dialog(
          gui, [&](int stop_fd) { return qn_platform::pick_save_file(title, dialog, stop_fd); })) {
    write_document(*chosen, gui);
  }
}

void App::export_output_dialog(gui::Gui& gui) {
  const Tab* tab = tabs.active_tab();
  const std::string name = export_name(*tab);
  const qn_convert::OutputFileType& type = *tab->output_file_type;
  const qn_platform::SaveDialog dialog{
      name, dialog_folder(tab), qn_platform::DialogFilter{type.name, {type.filter_extension}}};
  const std::string title = i18n.tr("desktop.files.saveTitle");
  if (auto chosen = blocking_dialog(
          gui, [&](int stop_fd) { return qn_platform::pick_save_file(title, dialog, stop_fd); })) {
    write_document(*chosen, gui, Saved::ConvertedOutput);
  }
}

void App::write_document(const fs::path& path, gui::Gui& gui, Saved what) {
  Tab* tab = tabs.active_tab();
  if (tab == nullptr || (what == Saved::ConvertedOutput && !tab->saves_new_document())) {
    return;
  }
  // A Format or Minify output only while it was made from the text as it is now: after an
  // edit it is the previous text's result, and writing it would lose the edit. A converted
  // output is another document: it never stands for the input.
  const bool output =
      what == Saved::ConvertedOutput || (tab->output_is_current() && !tab->saves_new_document());
  const SharedText& text = output ? tab->output : tab->input;
  if (text.empty()) {
    return;
  }
  if (auto written = qn_platform::write_text_file(path, text.view()); !written) {
    // A refused link says so in the user's language; "Permission denied" alone would not.
    const std::string message = qn_platform::is_refused_link(written.error())
                                    ? i18n.tr("desktop.files.linkRefused")
                                    : written.error().display();
    toasts.push(gui, ToastKind::Error, i18n.tr("desktop.files.saveFailed", {{"message", message}}));
    return;
  }
  if (what == Saved::ConvertedOutput) {
    // The tab still edits its source: its file, title and mark stay, and so does the front of
    // the recent files, which lists the documents worked on, not what was made of them. An
    // output written over the source's own file leaves that file without the tab's text: the
    // tab is then modified, and its next Save writes the input back.
    // One file under either name (device and inode, links followed); a source gone is none.
    std::error_code ec;
    if (tab->path && fs::equivalent(path, *tab->path, ec)) {
      tab->modified = true;
    }
    toasts.push(gui, ToastKind::Success,
                i18n.tr("desktop.files.saved", {{"path", path_text(path)}}));
    return;
  }
  // The input stays: after saving a formatted result the editor still shows what was formatted.
  tab->path = path;
  tab->title = tab_title_from_path(path);
  tab->modified = false;
  toasts.push(gui, ToastKind::Success, i18n.tr("desktop.files.saved", {{"path", path_text(path)}}));
  remember_recent_file(path, gui);
}

void App::remember_recent_file(const fs::path& path, gui::Gui& gui) {
  // The path's bytes: a name that is not UTF-8 must open again from the list.
  std::string text = path.native();
  std::vector<std::string>& recent = settings.recent_files;
  std::erase(recent, text);
  recent.insert(recent.begin(), std::move(text));
  recent.resize(std::min(recent.size(), std::max<std::size_t>(settings.max_recent_files, 1)));
  settings_changed(gui);
}

void App::open_tool(ToolKind kind) {
  for (std::size_t i = 0; i < tabs.tabs.size(); ++i) {
    if (tabs.tabs[i].tool == kind) {
      tabs.active = i;
      return;
    }
  }
  tabs.new_tab(kind, i18n.tr(kind.title_key()), new_tab_indent(), settings.sort_keys);
}

void App::open_forwarded_paths(gui::Gui& gui) {
  namespace si = qn_platform::single_instance;
  // Another process wrote these: the command line's rules hold for them too.
  const std::vector<fs::path> paths =
      openable_paths(si::take_pending_paths(si::pending_open_path()));
  if (!paths.empty()) {
    open_paths(paths, gui);
  }
}

void App::open_dropped_files(gui::Gui& gui) {
  const std::span<const gui::DroppedFile> dropped = gui.dropped_files();
  if (dropped.empty()) {
    return;
  }
  as_one_batch(gui, [&] {
    for (const gui::DroppedFile& item : dropped) {
      const fs::path path(item.path);
      std::error_code ec;
      const fs::file_status status = fs::status(path, ec);
      if (!item.path.empty() && !ec && fs::exists(status) && !fs::is_directory(status)) {
        open_path(path, gui);
        continue;
      }
      std::string text;
      if (item.bytes) {
        if (std::string problem = qn_platform::utf8_error_text(*item.bytes); !problem.empty()) {
          toasts.push(gui, ToastKind::Error,
                      i18n.tr("desktop.files.readFailed", {{"message", problem}}));
          continue;
        }
        text = *item.bytes;
      } else {
        auto read = qn_platform::read_text_file(path);
        if (!read) {
          // The system's own words (a folder: "Is a directory"), not the platform's template.
          const std::string& message =
              read.error().message().empty() ? read.error().display() : read.error().message();
          toasts.push(gui, ToastKind::Error,
                      i18n.tr("desktop.files.readFailed", {{"message", message}}));
          continue;
        }
        text = std::move(*read);
      }
      Tab* tab = tabs.active_tab();
      if (tab == nullptr) {
        const std::uint64_t id = tabs.new_tab(ToolKind::Parse, i18n.tr("titles.parse"),
                                              new_tab_indent(), settings.sort_keys);
        tab = tabs.find(id);
      }
      tab->set_content(std::move(text), gui.now());
      tab->modified = true;
    }
  });
  gui.request_repaint();
}

} // namespace qn_app
