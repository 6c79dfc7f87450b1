#pragma once
// The application object: owns the tabs, the workers, the settings, the toasts, the history
// store, the catalogs, the tracked window state, the window flags and what the pages keep per
// tab, for the life of the window. The runner drives it once per frame.

#include "commands/commands.hpp"
#include "jobs/history_writer.hpp"
#include "jobs/jobs.hpp"
#include "jobs/releaser.hpp"
#include "model/tab.hpp"
#include "pages/history_page.hpp"
#include "pages/tab_pages.hpp"
#include "pages/utilities.hpp"
#include "runtime/gui.hpp"
#include "runtime/runner.hpp"
#include "theme/theme.hpp"
#include "ui/stack_recovery.hpp"
#include "ui/toast.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <qn_i18n/catalog.hpp>
#include <qn_platform/clipboard.hpp>
#include <qn_platform/config.hpp>
#include <qn_platform/single_instance.hpp>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace qn_app {

// The interface language at start: the settings' locale when it is exactly one of the three
// tags; otherwise the system's first UI language when it maps to one (`write_back`: the
// working settings take its tag); otherwise Simplified Chinese (also written back).
struct LocaleChoice {
  qn_i18n::Locale locale;
  bool write_back = false;
};
LocaleChoice choose_locale(std::string_view settings_locale,
                           const std::optional<std::string>& system_language);

// Worker threads for a processor count: clamped to 1..4.
std::size_t worker_count_for(std::size_t processors);

// Between two window-state writes for a changed size.
inline constexpr std::chrono::seconds WINDOW_SAVE_INTERVAL{2};

struct App final : runner::Application {
  // Holds no tab; the catalog's locale is the caller's. The clipboard outlives the application.
  App(qn_platform::config::Settings settings, jobs::JobSystem jobs,
      qn_platform::Clipboard& clipboard, qn_i18n::Catalog catalog = qn_i18n::Catalog::load());
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Builds the application when the window exists: settings, catalogs and locale, fonts,
  // theme, window state, then `build`.
  static std::unique_ptr<App> create(gui::Gui& gui, qn_platform::Clipboard& clipboard);
  // The application with one Parse tab and its workers (the processor count clamped to 1..4).
  static std::unique_ptr<App> build(qn_i18n::Catalog catalog,
                                    qn_platform::config::Settings settings,
                                    qn_platform::config::WindowState window,
                                    qn_platform::Clipboard& clipboard, gui::TimePoint now,
                                    std::size_t processors = std::thread::hardware_concurrency());

  // Released when the application is dropped; declared first so that it goes last.
  std::optional<qn_platform::single_instance::InstanceGuard> instance_guard;
  TabList tabs;
  jobs::JobSystem jobs;
  // The system clipboard (the window's), or a fake in tests.
  qn_platform::Clipboard& clipboard;
  qn_platform::config::Settings settings;
  ui::Toasts toasts;
  // What the pages keep per tab (editor, tree view, diff, JSONPath).
  pages::TabPageStore pages;
  // The history store, opened on first use (one attempt per run, shared by the job starts and
  // the history page): the window's own connection, which waits only a few milliseconds for a
  // lock, and the thread that writes the job starts' records and retries them.
  jobs::HistoryWriter history;
  // The history page's search text, loaded rows and clear-all question, shared by every History
  // tab.
  pages::HistoryPageState history_page;
  // The utilities fields, shared by all Utilities tabs.
  pages::UtilitiesState utilities;
  // Frees replaced texts and trees away from the window thread.
  jobs::Releaser releaser;
  // The tool search text of the top bar, read by the sidebar's filter.
  std::string tool_search;
  // The catalogs with the current locale.
  qn_i18n::Catalog i18n;
  // The tracked window geometry: only width and height change after loading.
  qn_platform::config::WindowState window;
  gui::TimePoint last_window_save{};
  bool window_dirty = false;
  float font_scale = 1.0f;
  theme::ThemeChoice theme = theme::ThemeChoice::System;
  bool focus_mode = false;
  bool shortcuts_open = false;
  bool settings_open = false;
  bool about_open = false;

  // One frame: at most one shortcut, handed-over paths, dropped files, the result pump, the
  // window size, the window's contents, the toasts; then the frames that must follow.
  void ui(gui::Gui& gui);
  // A digest of what the areas drawn before the page show: the tabs (titles, tools, states,
  // sizes), the active one, the window flags, the language, zoom and theme.
  std::uint64_t shell_digest() const;
  // Asks for the frames a change made during this frame needs: one more when the shell
  // changed after its areas were drawn (`digest_before` is the digest at the frame's start)
  // or characters new to the font atlas were met; the job repaint when a job was started
  // after the result pump ran.
  void request_follow_up_frames(gui::Gui& gui, std::uint64_t digest_before) const;
  // Notes a changed inner size; writes it once 2 seconds have passed since the last write.
  void track_window_size(gui::Gui& gui);
  // Writes the tracked window state; a failure is logged.
  void save_window_state(gui::TimePoint now);
  // The bars, the sidebar, the active tab's page and the open windows.
  void layout(gui::Gui& gui);
  // The page of the active tab, or a notice when none is active. Memory running out while the
  // page is drawn fails the page's frame alone: the framework's stacks are closed, the tabs
  // keep what they had, and the out-of-memory notice shows.
  void central_page(gui::Gui& gui);

  // Runs one command.
  void execute(commands::Command command, gui::Gui& gui);
  // Removes the tab at the index: its jobs cancelled, its pages forgotten, its texts freed off
  // the window thread. The active index is the caller's business.
  void remove_tab(std::size_t index);
  // Closes the tab at the index of n tabs: removed as above; then no tab is active when none
  // is left, else the one at min(index, n - 2).
  void close_tab(std::size_t index);
  // Appends an empty Parse tab with the settings' indent and key sorting (not the active
  // tab's) and makes it active.
  void new_parse_tab();

  // Opens a file in a tab: an untouched tab showing the file's tool's default title is reused,
  // else a new tab is made; it becomes active and the file goes to the recent files. A file
  // that cannot be read changes nothing but raises an error toast.
  void open_path(const std::filesystem::path& path, gui::Gui& gui);
  // Opens a list of files as one action: the settings are written once, not once per file.
  void open_paths(std::span<const std::filesystem::path> paths, gui::Gui& gui);
  // The Open dialog, then open_path with the chosen file.
  void open_dialog(gui::Gui& gui);
  // Writes the active tab's input (or the Format or Minify output made from it) to its file,
  // or asks for one; a current converted output of an unchanged input is exported instead.
  void save_document(gui::Gui& gui);
  // Exports a current converted output; else asks for a file (offering a name made from the
  // tab) and writes the active tab's document to it.
  void save_document_as(gui::Gui& gui);
  // What a save writes: the tab's own document (its input, or the Format or Minify output made
  // from the current text), or the current converted output made from it.
  enum class Saved : std::uint8_t { Document, ConvertedOutput };
  // Writes that to the file. A document's tab then follows the file; a converted output's tab
  // keeps its own, and is modified when the output went over that very file. Nothing without a
  // tab or text; an error toast when writing fails.
  void write_document(const std::filesystem::path& path, gui::Gui& gui,
                      Saved what = Saved::Document);
  // Puts the path first among the recent files (at most max(maxRecentFiles, 1)) and saves
  // the settings.
  void remember_recent_file(const std::filesystem::path& path, gui::Gui& gui);
  // Activates the first tab of the tool, or a new one.
  void open_tool(ToolKind kind);
  // The tab a file was just opened in: its editor takes the keyboard when the text is editable,
  // so that typing goes on there.
  void focus_opened_file(const Tab& tab);
  // The paths a second start handed over.
  void open_forwarded_paths(gui::Gui& gui);
  // The items dropped on the window in this frame.
  void open_dropped_files(gui::Gui& gui);
  // The indent of a tab opened by a file or tool action: the active tab's, else the settings'.
  IndentStyle new_tab_indent() const;

  // Zoom one step in or out (Ctrl+= and Ctrl+-), or back to 100 % (Ctrl+0); at the ends the
  // zoom stays but is applied and saved all the same.
  void zoom_in(gui::Gui& gui);
  void zoom_out(gui::Gui& gui);
  void zoom_reset(gui::Gui& gui);
  // Snaps the zoom to a step, stores it in the working settings, applies and saves it.
  void set_font_scale(float scale, gui::Gui& gui);
  // Stores the theme choice, applies it and saves the settings.
  void set_theme(theme::ThemeChoice choice, gui::Gui& gui);
  // Switches the interface language: the catalogs, the settings, the titles of the tabs that
  // have no file; saves the settings and repaints.
  void set_locale(qn_i18n::Locale locale, gui::Gui& gui);
  // Writes the working settings; a failure shows the platform error's text in an Error toast
  // and the working settings keep the change.
  void save_settings(gui::Gui& gui);

  // runner::Application
  void update(gui::Gui& gui) override { ui(gui); }
  void save() override { save_window_state(gui::Clock::now()); }

  // Start a job for the active tab (nothing without one, with an empty text or when the tab
  // is oversized) and record its input in the history.
  void start_format();
  void start_minify();
  void start_convert();
  void start_json5();
  // Records the active tab's input under the tool id when history is on.
  void record_history(std::string_view tool_id);
  // Once per frame: takes finished results into their tabs, sends due validations and asks
  // for the next repaint while work is outstanding.
  void poll_jobs(gui::Gui& gui);
  // Hands what the tabs let go of to the releasing thread.
  void release_leftovers();
  // The history actions of the history page. The store is opened by the first of them (or the
  // first recorded job): a failed open raises one Error toast, and every later action finds no
  // store and stays silent. Failures of the store raise Error toasts; memory running out fails
  // the one action with the out-of-memory notice and leaves the rows and the tabs as they were.
  qn_platform::HistoryStore* open_history_store(gui::Gui& gui);
  // Once per frame: an Error toast for the records the history writer gave up since the last
  // frame, and frames that keep coming while records wait for it.
  void report_history_writes(gui::Gui& gui);
  // Loads the rows for the search text (trimmed; empty lists everything), at most maxRecords.
  void reload_history(gui::Gui& gui);
  void delete_history_entry(std::int64_t id, gui::Gui& gui);
  // Closes the clear-all question first, whatever follows.
  void clear_history(gui::Gui& gui);
  // Opens the record's text in a new tab of its tool.
  void restore_history_entry(qn_platform::HistoryEntry entry, gui::Gui& gui);

  // The pages' states of a tab.
  pages::TabPages& pages_of(const Tab& tab) { return pages.of(tab); }

private:
  void start_job(jobs::JobKind kind, std::string_view tool_id);
  // Saves the settings now, or at the end of the batch of opens in progress.
  void settings_changed(gui::Gui& gui);
  template <class Fn> void as_one_batch(gui::Gui& gui, Fn&& fn);
  // The Save dialogs: for the tab's own document, and for a converted output of it (offered
  // under its own name and type). Both open in the folder of the tab's file.
  void save_document_dialog(gui::Gui& gui);
  void export_output_dialog(gui::Gui& gui);

  bool in_batch_ = false;
  bool batch_settings_changed_ = false;

  void draw_central_page(gui::Gui& gui);
  // The notice in place of the rest of the page, and in an Error toast unless the page's last
  // frame failed too.
  void show_page_out_of_memory(gui::Gui& gui, const ui::StackState& stacks);
  bool page_out_of_memory_ = false;
};

} // namespace qn_app
