#include "app/app.hpp"
#include "model/converter_options.hpp"
#include "runtime/log.hpp"
#include "runtime/overloaded.hpp"

#include <algorithm>
#include <utility>

namespace qn_app {

namespace {
constexpr std::string_view STATE_TARGET = "qn_app::state";
} // namespace

App::App(qn_platform::config::Settings settings_in, jobs::JobSystem jobs_in,
         qn_platform::Clipboard& clipboard_in, qn_i18n::Catalog catalog)
    : jobs(std::move(jobs_in)), clipboard(clipboard_in), settings(std::move(settings_in)),
      i18n(std::move(catalog)) {}

App::~App() {
  // The tabs' texts and trees are freed by the releasing thread too.
  for (Tab& tab : tabs.tabs) {
    tab.leftovers.add(tab.input);
    tab.leftovers.add(tab.output);
    tab.leftovers.add(tab.parsed);
  }
  release_leftovers();
}

void App::release_leftovers() {
  for (Tab& tab : tabs.tabs) {
    if (!tab.leftovers.empty()) {
      releaser.release(tab.leftovers.take());
    }
  }
}

void App::start_job(jobs::JobKind kind, std::string_view tool_id) {
  Tab* tab = tabs.active_tab();
  if (tab == nullptr || tab->input.empty() || tab->editor_mode == EditorMode::Oversized) {
    return;
  }
  tab->status = TabStatus::processing();
  // A fresh token nobody keeps: these jobs are never cancelled.
  jobs.send(jobs::JobRequest{std::move(kind), tab->input.share(), tab->id, tab->revision, {}});
  record_history(tool_id);
}

void App::start_format() {
  const Tab* tab = tabs.active_tab();
  if (tab == nullptr) {
    return;
  }
  start_job({jobs::JobKind::Format{tab->sort_keys, tab->indent}}, "parse");
}

void App::start_minify() {
  const Tab* tab = tabs.active_tab();
  if (tab == nullptr) {
    return;
  }
  start_job({jobs::JobKind::Minify{tab->sort_keys}}, "minify");
}

void App::start_convert() {
  const Tab* tab = tabs.active_tab();
  if (tab == nullptr) {
    return;
  }
  start_job({jobs::JobKind::Convert{tab->converter_id, converter_options::clone_map(tab->options)}},
            "convert");
}

void App::start_json5() {
  const Tab* tab = tabs.active_tab();
  if (tab == nullptr) {
    return;
  }
  start_job({jobs::JobKind::Json5{tab->indent}}, "json5");
}

void App::record_history(std::string_view tool_id) {
  const Tab* tab = tabs.active_tab();
  if (tab == nullptr || tab->input.empty() || !settings.history.enabled) {
    return;
  }
  const std::size_t keep = std::max<std::size_t>(settings.history.max_records, 1);
  history.record(std::string(tool_id), tab->title, tab->input.share(), keep);
}

void App::poll_jobs(gui::Gui& gui) {
  // 1. Results in: only the newest content of an open tab takes one.
  while (std::optional<jobs::JobResult> result = jobs.try_receive()) {
    Tab* tab = tabs.find(result->tab_id());
    if (tab == nullptr || tab->revision != result->revision()) {
      // A late result can hold a whole tree: it is freed off the window thread too.
      releaser.release({std::make_shared<const jobs::JobResult>(std::move(*result))});
      continue;
    }
    std::visit(Overloaded{
                   [&](jobs::JobResult::Validated& r) {
                     tab->validation_in_flight.reset();
                     // A job's failure stands until the tab's next job or edit: the strict
                     // validation of the same text brings its value, not its verdict.
                     if (tab->status.kind == TabStatusKind::Failed) {
                       tab->store_validation(std::move(r.value), tab->parse_error);
                     } else {
                       tab->store_validation(std::move(r.value), std::move(r.error));
                       tab->status = TabStatus::done(r.elapsed.millis());
                     }
                     // The value changes without a new revision: the tree is built again,
                     // keeping what was open.
                     pages.of(*tab).tree.dirty = true;
                   },
                   [&](jobs::JobResult::Formatted& r) {
                     tab->store_output(std::move(r.output));
                     tab->summary = r.summary;
                     tab->status = TabStatus::done(r.elapsed.millis());
                   },
                   [&](jobs::JobResult::Minified& r) {
                     tab->store_output(std::move(r.output));
                     tab->summary = r.summary;
                     tab->status = TabStatus::done(r.elapsed.millis());
                   },
                   [&](jobs::JobResult::Output& r) {
                     tab->store_output(std::move(r.output), r.file_type);
                     // A Format or Minify summary describes an output that is gone.
                     tab->summary.reset();
                     tab->status = TabStatus::done(r.elapsed.millis());
                   },
                   [&](jobs::JobResult::Failed& r) { tab->apply_failure(r.error, r.elapsed); },
                   [](jobs::JobResult::Cancelled&) {},
               },
               result->value);
  }

  // A conversion whose tab was closed or whose text changed is told to stop.
  jobs.cancel_outdated_conversions([&](std::uint64_t id) -> std::optional<std::uint64_t> {
    const Tab* tab = tabs.find(id);
    return tab ? std::optional(tab->revision) : std::nullopt;
  });

  // 2. and 3. Validations whose debounce has run out.
  const gui::TimePoint now = gui.now();
  std::vector<std::uint64_t> due;
  for (const Tab& tab : tabs.tabs) {
    if (tab.deadline && *tab.deadline <= now) {
      due.push_back(tab.id);
    }
  }
  for (std::uint64_t id : due) {
    Tab* tab = tabs.find(id);
    if (tab == nullptr) {
      continue;
    }
    tab->deadline.reset();
    if (tab->input.empty()) {
      tab->status = TabStatus::idle();
      continue;
    }
    if (tab->editor_mode == EditorMode::Oversized) {
      continue;
    }
    // A failure of a job started after the edit stays in view while the text is validated.
    if (tab->status.kind != TabStatusKind::Failed) {
      tab->status = TabStatus::processing();
    }
    tab->validation_in_flight = tab->revision;
    jobs::CancelToken token;
    jobs.track(tab->id, token);
    jobs.send(
        jobs::JobRequest{{jobs::JobKind::Validate{tab->allow_trailing_commas, tab->allow_comments}},
                         tab->input.share(),
                         tab->id,
                         tab->revision,
                         std::move(token)});
  }

  // The texts of replaced validations still waiting for a worker go now, not when a worker
  // gets to them.
  releaser.release(jobs.take_cancelled_inputs());
  release_leftovers();

  // 4. Repaint while work is outstanding.
  if (tabs.any_waits_for_job()) {
    gui.request_repaint_after(JOB_REPAINT_INTERVAL);
    return;
  }
  std::optional<gui::TimePoint> earliest;
  for (const Tab& tab : tabs.tabs) {
    if (tab.deadline && (!earliest || *tab.deadline < *earliest)) {
      earliest = tab.deadline;
    }
  }
  if (earliest) {
    gui.request_repaint_after(*earliest > now ? *earliest - now : gui::Duration::zero());
  }
}

} // namespace qn_app
