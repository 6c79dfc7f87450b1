#include "model/tab.hpp"

#include "model/converter_options.hpp"
#include "runtime/log.hpp"

#include <algorithm>
#include <qn_json/unicode.hpp>
#include <utility>

namespace qn_app {

namespace {

constexpr std::string_view STATE_TARGET = "qn_app::state";

} // namespace

EditorMode editor_mode_for(std::uint64_t bytes) noexcept {
  if (bytes > KEPT_MAX_BYTES) {
    return EditorMode::Oversized;
  }
  return bytes > EDITABLE_MAX_BYTES ? EditorMode::Virtualized : EditorMode::Editable;
}

void Tab::set_content(std::string text, gui::TimePoint now) {
  // Results of the previous text go; the page inputs (second text, query, find texts) stay,
  // the pages learn of the new text through the epoch.
  ++content_epoch;
  ++output_version;
  leftovers.add(output);
  leftovers.add(input);
  leftovers.add(parsed);
  parse_error.reset();
  output_revision.reset();
  output_file_type = nullptr;
  summary.reset();

  const std::uint64_t size = text.size();
  if (size > KEPT_MAX_BYTES) {
    leftovers.add_whole(std::move(text));
    editor_mode = EditorMode::Oversized;
    oversized_size = size;
    status = TabStatus::idle();
    deadline.reset();
    ++revision;
    return;
  }
  input = std::move(text);
  editor_mode = editor_mode_for(size);
  oversized_size.reset();
  mark_edited(now);
}

void Tab::store_validation(std::optional<JsonValue> value, std::optional<ParseError> error) {
  leftovers.add(parsed);
  parsed = std::move(value);
  parse_error = std::move(error);
}

void Tab::store_output(std::string text, const qn_convert::OutputFileType* file_type) {
  leftovers.add(output);
  output = std::move(text);
  output_revision = revision;
  output_file_type = file_type;
  ++output_version;
}

void Tab::mark_edited(gui::TimePoint now) {
  ++revision;
  modified = true;
  // A value counts only for the text it was read from: a view or a query must never show the
  // previous text's (an emptied text is never validated, so its old value would stay for good).
  leftovers.add(parsed);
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
  if (id == converter_id) {
    return;
  }
  converter_id = std::string(id);
  options = converter_options::defaults_for(id);
}

void Tab::merge_converter_defaults() {
  const qn_convert::ConvertOptions defaults = converter_options::defaults_for(converter_id);
  for (const auto& [key, value] : defaults.values()) {
    if (options.find(key) == nullptr) {
      options.set(key, value);
    }
  }
}

void Tab::apply_failure(const jobs::JobError& error, const jobs::Elapsed& elapsed) {
  if (const ParseError* pe = error.parse_error()) {
    parse_error = *pe;
  } else {
    parse_error.reset();
  }
  // The output was made by an earlier job (another converter, other options): it stays in view,
  // dimmed, but no longer stands for this tab's result.
  output_revision.reset();
  // Out of memory is the program's own failure, told in the interface's language.
  status = error.kind() == jobs::JobErrorKind::OutOfMemory
               ? TabStatus::failed(error.display(), std::string(OUT_OF_MEMORY_KEY))
               : TabStatus::failed(error.display());
  log::event(spdlog::level::debug, STATE_TARGET, "后台任务失败",
             {{"elapsed_ms", std::to_string(elapsed.millis())}});
}

std::uint64_t TabList::new_tab(ToolKind tool, std::string title, IndentStyle indent,
                               bool sort_keys) {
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
  return active && *active < tabs.size() ? &tabs[*active] : nullptr;
}

const Tab* TabList::active_tab() const noexcept {
  return active && *active < tabs.size() ? &tabs[*active] : nullptr;
}

Tab* TabList::find(std::uint64_t id) noexcept {
  auto it = std::find_if(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.id == id; });
  return it == tabs.end() ? nullptr : &*it;
}

bool TabList::any_waits_for_job() const noexcept {
  return std::any_of(tabs.begin(), tabs.end(), [](const Tab& t) { return t.waits_for_job(); });
}

std::string tab_title_from_path(const std::filesystem::path& path) {
  // The last real component, as a path's file name is understood: trailing separators and
  // "." marks do not count; a root or ".." has no file name.
  std::optional<std::string> name;
  for (const auto& part : path) {
    const std::string& s = part.native();
    if (s.empty() || s == ".") {
      continue;
    }
    name = s;
  }
  if (!name || *name == ".." || *name == path.root_directory().native() ||
      *name == path.root_name().native()) {
    return qn_json::lossy_utf8(path.native());
  }
  return qn_json::lossy_utf8(*name);
}

} // namespace qn_app
