/*
 * Keeps each tab's editing state and runs the application's background work. Setting or editing a
 * tab's content bumps its revision and arms a validation deadline. `poll_jobs` then takes in
 * finished job results, drops any whose revision no longer matches its tab, sends validation jobs
 * for tabs whose deadline has passed, and schedules the next repaint. The `start_*` methods send
 * format, minify, convert and JSON5 jobs for the active tab and record its input in the history
 * store, which is opened on first use. Converter options start from the defaults in the converter
 * table.
 */
#include "qn_app/state.hpp"

#include "qn_app/log.hpp"

#include <algorithm>
#include <qn_json/unicode.hpp>
#include <utility>

namespace qn_app {

namespace {

constexpr std::string_view STATE_TARGET = "qn_app::state";

// Merges several lambdas into one visitor, so that `poll_jobs` can handle every result alternative
// in a single `std::visit`.
template <class... F> struct Overloaded : F... { using F::operator()...; };

// The bytes as text, every ill-formed byte replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t n = qn_json::valid_utf8_sequence(bytes, i);
    // A length of 0 marks an ill-formed byte. Each such byte gets its own replacement and the scan
    // moves on by one, so two stray bytes become two U+FFFD and the loop always advances.
    if (n == 0) {
      qn_json::append_utf8(out, qn_json::kReplacementChar);
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

} // namespace

EditorMode editor_mode_for(std::uint64_t bytes) noexcept {
  // Both tests are strict, so a size exactly equal to a bound still falls in the lower band.
  if (bytes > KEPT_MAX_BYTES) {
    return EditorMode::Oversized;
  }
  return bytes > EDITABLE_MAX_BYTES ? EditorMode::Virtualized : EditorMode::Editable;
}

namespace converter_options {

qn_convert::ConvertOptions defaults_for(std::string_view converter_id) {
  qn_convert::ConvertOptions out;
  const qn_convert::ConverterSpec* spec = qn_convert::converter_by_id(converter_id);
  // For an unknown converter id, the options are empty.
  if (spec == nullptr) {
    return out;
  }
  // In table order, so a later option with the same key wins.
  for (const qn_convert::OptionSpec& option : spec->options) {
    out.set(option.key, option.default_value.to_value());
  }
  return out;
}

qn_convert::ConvertOptions clone_map(const qn_convert::ConvertOptions& options) {
  return options;
}

} // namespace converter_options

void Tab::set_content(std::string text, gui::TimePoint now) {
  // Results of the previous text go; the page inputs (second text, query, find texts) stay.
  output.clear();
  parsed.reset();
  parse_error.reset();
  summary.reset();
  editor.line_index = LineIndex{};
  tree = TreeViewState{};
  diff.entries.clear();
  diff.error.reset();
  diff.selected = 0;
  diff.compared = false;
  jsonpath.results.clear();
  jsonpath.error.reset();
  jsonpath.ran = false;

  // Oversized content is not kept. The input is cleared and no deadline is set, so no validation
  // runs. The revision is still bumped so that results in flight for the old content are dropped,
  // and `mark_edited` is not called, so `modified` is left as it was.
  const std::uint64_t size = text.size();
  if (size > KEPT_MAX_BYTES) {
    text = std::string();
    input = std::string();
    editor_mode = EditorMode::Oversized;
    oversized_size = size;
    status = TabStatus::idle();
    deadline.reset();
    ++revision;
    return;
  }
  input = std::move(text);
  // Below the bound, `mark_edited` bumps the revision and arms the validation deadline.
  editor_mode = editor_mode_for(size);
  oversized_size.reset();
  mark_edited(now);
}

void Tab::mark_edited(gui::TimePoint now) {
  // A new revision makes `poll_jobs` discard any result still in flight for the previous text.
  // Empty input goes idle with no deadline; otherwise the tab waits as pending until now +
  // `VALIDATION_DELAY`.
  ++revision;
  modified = true;
  parse_error.reset();
  if (!input.empty()) {
    status = TabStatus::pending();
    deadline = now + VALIDATION_DELAY;
  } else {
    status = TabStatus::idle();
    deadline.reset();
  }
}

void Tab::select_converter(std::string_view id) {
  // Choosing the current converter again keeps the options already set. Only a different id resets
  // them to that converter's defaults.
  if (id == converter_id) {
    return;
  }
  converter_id = std::string(id);
  options = converter_options::defaults_for(id);
}

void Tab::merge_converter_defaults() {
  const qn_convert::ConvertOptions defaults = converter_options::defaults_for(converter_id);
  for (const auto& [key, value] : defaults.values()) {
    // Only keys that are missing get a default, so values already in the tab's options are kept.
    if (options.find(key) == nullptr) {
      options.set(key, value);
    }
  }
}

void Tab::apply_failure(const jobs::JobError& error, const jobs::Elapsed& elapsed) {
  // A failure without a parse position clears the old one, so a stale error location is not shown.
  if (const ParseError* pe = error.parse_error()) {
    parse_error = *pe;
  } else {
    parse_error.reset();
  }
  status = TabStatus::failed(error.display());
  log::event(spdlog::level::debug, STATE_TARGET, "后台任务失败",
             {{"elapsed_ms", std::to_string(elapsed.millis())}});
}

std::uint64_t TabList::new_tab(ToolKind tool, std::string title, IndentStyle indent,
                               bool sort_keys) {
  // Ids come from a counter that only grows, so a closed tab's id is never handed out again. The
  // new tab becomes the active one.
  const std::uint64_t id = next_id++;
  Tab tab;
  tab.id = id;
  tab.converter_id = "yaml";
  tab.options = converter_options::defaults_for("yaml");
  tab.tool = tool;
  tab.title = std::move(title);
  tab.indent = indent;
  tab.sort_keys = sort_keys;
  tabs.push_back(std::move(tab));
  active = tabs.size() - 1;
  return id;
}

Tab* TabList::active_tab() noexcept {
  // Returns null when nothing is active, and also when the stored index points past the end of the
  // list.
  return active && *active < tabs.size() ? &tabs[*active] : nullptr;
}

const Tab* TabList::active_tab() const noexcept {
  return active && *active < tabs.size() ? &tabs[*active] : nullptr;
}

Tab* TabList::find(std::uint64_t id) noexcept {
  auto it = std::find_if(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.id == id; });
  return it == tabs.end() ? nullptr : &*it;
}

std::string tab_title_from_path(const std::filesystem::path& path) {
  // The last real component, as a path's file name is understood: trailing separators and
  // "." marks do not count; a root or ".." has no file name.
  std::optional<std::string> name;
  // For example, "dir/file.json/." yields the parts "dir", "file.json" and "."; the "." is
  // skipped, so the title is "file.json". For "a/.." the last part is "..", so the whole path is
  // used as the title.
  for (const auto& part : path) {
    const std::string& s = part.native();
    if (s.empty() || s == ".") {
      continue;
    }
    name = s;
  }
  if (!name || *name == ".." || *name == path.root_directory().native() ||
      *name == path.root_name().native()) {
    return lossy_utf8(path.native());
  }
  return lossy_utf8(*name);
}

App::App(qn_platform::config::Settings settings_in, jobs::JobSystem jobs_in)
    : jobs(std::move(jobs_in)), settings(std::move(settings_in)) {}

void App::start_job(jobs::JobKind kind, std::string_view tool_id) {
  Tab* tab = tabs.active_tab();
  // Nothing is sent for an empty or oversized tab, and no history is recorded for it either. The
  // request carries the tab's revision, so a result for content edited in the meantime is
  // discarded.
  if (tab == nullptr || tab->input.empty() || tab->editor_mode == EditorMode::Oversized) {
    return;
  }
  tab->status = TabStatus::processing();
  // A fresh token nobody keeps: these jobs are never cancelled.
  jobs.send(jobs::JobRequest{std::move(kind), tab->input, tab->id, tab->revision, {}});
  record_history(tool_id);
}

void App::start_format() {
  const Tab* tab = tabs.active_tab();
  if (tab == nullptr) {
    return;
  }
  // Each `start_*` method reads the active tab's own settings (key sorting, indent, converter and
  // options) into the job kind; `start_job` then looks the tab up again.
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
  // The store is opened at most once per run. After a failure, `history_open_tried` stays set, so
  // the failure is logged once and history writes are skipped from then on.
  if (!history_store && !history_open_tried) {
    history_open_tried = true;
    auto opened = qn_platform::history::HistoryStore::open_default();
    if (opened) {
      history_store.emplace(std::move(*opened));
    } else {
      log::event(spdlog::level::warn, STATE_TARGET, "历史记录库打开失败",
                 {{"error", opened.error().display()}});
    }
  }
  if (!history_store) {
    return;
  }
  // Keeps at least one record, even when the setting is 0.
  const std::size_t keep = std::max<std::size_t>(settings.history.max_records, 1);
  if (auto inserted = history_store->insert(tool_id, tab->title, tab->input, keep); !inserted) {
    log::event(spdlog::level::warn, STATE_TARGET, "历史记录写入失败",
               {{"error", inserted.error().display()}});
  }
}

void App::poll_jobs(gui::Gui& gui) {
  // 1. Results in: only the newest content of an open tab takes one.
  while (std::optional<jobs::JobResult> result = jobs.try_receive()) {
    Tab* tab = tabs.find(result->tab_id());
    if (tab == nullptr || tab->revision != result->revision()) {
      continue;
    }
    std::visit(Overloaded{
                   [&](jobs::JobResult::Validated& r) {
                     tab->parsed = std::move(r.value);
                     tab->parse_error = std::move(r.error);
                     tab->status = TabStatus::done(r.elapsed.millis());
                   },
                   [&](jobs::JobResult::Formatted& r) {
                     tab->output = std::move(r.output);
                     tab->summary = r.summary;
                     tab->status = TabStatus::done(r.elapsed.millis());
                   },
                   [&](jobs::JobResult::Minified& r) {
                     tab->output = std::move(r.output);
                     tab->summary = r.summary;
                     tab->status = TabStatus::done(r.elapsed.millis());
                   },
                   [&](jobs::JobResult::Output& r) {
                     tab->output = std::move(r.output);
                     tab->status = TabStatus::done(r.elapsed.millis());
                   },
                   [&](jobs::JobResult::Failed& r) { tab->apply_failure(r.error, r.elapsed); },
                   [](jobs::JobResult::Cancelled&) {},
               },
               result->value);
  }

  // 2. and 3. Validations whose debounce has run out.
  const gui::TimePoint now = gui.now();
  std::vector<std::uint64_t> due;
  for (const Tab& tab : tabs.tabs) {
    if (tab.deadline && *tab.deadline <= now) {
      due.push_back(tab.id);
    }
  }
  // The due ids are gathered first and each is looked up again here; a tab that is no longer found
  // is skipped. Clearing the deadline first makes each deadline fire only once. An oversized tab
  // gets no validation and keeps its status.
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
    tab->status = TabStatus::processing();
    // Unlike the jobs from `start_job`, validations carry a token that is registered with `track`
    // under the tab's id.
    jobs::CancelToken token;
    jobs.track(tab->id, token);
    jobs.send(
        jobs::JobRequest{{jobs::JobKind::Validate{tab->allow_trailing_commas, tab->allow_comments}},
                         tab->input,
                         tab->id,
                         tab->revision,
                         std::move(token)});
  }

  // 4. Repaint while work is outstanding.
  const bool processing = std::any_of(tabs.tabs.begin(), tabs.tabs.end(), [](const Tab& t) {
    return t.status.kind == TabStatusKind::Processing;
  });
  // While any tab is processing, the loop polls again after a fixed interval. Otherwise it wakes
  // at the earliest deadline. For example, a deadline 200 ms ahead gives a repaint after 200 ms,
  // and a deadline already past gives zero.
  if (processing) {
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
