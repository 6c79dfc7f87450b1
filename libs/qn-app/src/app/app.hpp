#pragma once
// The application object: owns the tabs, the workers, the settings, the toasts, the history
// store and what the pages keep per tab, for the life of the window.

#include "jobs/history_writer.hpp"
#include "jobs/jobs.hpp"
#include "jobs/releaser.hpp"
#include "model/tab.hpp"
#include "pages/tab_pages.hpp"
#include "runtime/gui.hpp"
#include "ui/toast.hpp"

#include <qn_platform/config.hpp>
#include <string_view>

namespace qn_app {

struct App {
  App(qn_platform::config::Settings settings, jobs::JobSystem jobs);
  ~App();

  TabList tabs;
  jobs::JobSystem jobs;
  qn_platform::config::Settings settings;
  ui::Toasts toasts;
  // What the pages keep per tab (editor, tree view, diff, JSONPath).
  pages::TabPageStore pages;
  // The history store, opened on first use (one attempt per run, shared by the job starts and
  // the history page), and the thread that writes the job starts' records.
  jobs::HistoryWriter history;
  // Frees replaced texts and trees away from the window thread.
  jobs::Releaser releaser;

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
  // The pages' states of a tab.
  pages::TabPages& pages_of(const Tab& tab) { return pages.of(tab); }

private:
  void start_job(jobs::JobKind kind, std::string_view tool_id);
};

} // namespace qn_app
