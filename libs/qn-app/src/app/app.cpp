/*
 * Builds the application object and runs it frame by frame. create reads the settings, message
 * catalog, system language and saved window size, installs fonts and theme on the GUI, then hands
 * everything to build, which sets up the job system and opens a first Parse tab. Each frame, ui
 * runs shortcuts, file opening, job polling, window tracking and layout in a fixed order. It
 * compares a digest of the shell state taken before and after these steps to decide whether to ask
 * for another repaint. track_window_size writes window size changes no more often than
 * WINDOW_SAVE_INTERVAL.
 */
#include "app/app.hpp"

#include "runtime/log.hpp"
#include "theme/fonts.hpp"
#include "ui/popup_escape.hpp"

#include <algorithm>
#include <cmath>
#include <qn_platform/ui_language.hpp>
#include <utility>

namespace qn_app {

namespace {
constexpr std::string_view APP_TARGET = "qn_app::app";
constexpr std::string_view STATE_TARGET = "qn_app::state";
} // namespace

// A settings locale that is an exact known tag wins and is not written back; otherwise the system
// language is parsed, falling back to ZhCn when it is absent or unparsable, and write_back is set.
LocaleChoice choose_locale(std::string_view settings_locale,
                           const std::optional<std::string>& system_language) {
  if (auto exact = qn_i18n::Locale::from_tag(settings_locale)) {
    return {*exact, false};
  }
  std::optional<qn_i18n::Locale> parsed;
  if (system_language) {
    parsed = qn_i18n::Locale::parse(*system_language);
  }
  return {parsed.value_or(qn_i18n::Locale::ZhCn), true};
}

// The processor count clamped to 1..4: 0 gives 1 worker, 2 gives 2, 16 gives 4.
std::size_t worker_count_for(std::size_t processors) {
  return std::clamp<std::size_t>(processors, 1, 4);
}

// Does all the reading from the platform and the GUI (settings file, system language, window-state
// file, clock) and passes the results to build, which never sees the GUI.
std::unique_ptr<App> App::create(gui::Gui& gui, qn_platform::Clipboard& clipboard) {
  qn_platform::config::Settings settings = qn_platform::config::load_settings();
  qn_i18n::Catalog catalog = qn_i18n::Catalog::load();
  const LocaleChoice choice = choose_locale(settings.locale, qn_platform::preferred_ui_language());
  if (choice.write_back) {
    // Kept in the working copy only; the file changes when the user changes a setting.
    settings.locale = std::string(choice.locale.tag());
  }
  catalog.locale = choice.locale;
  theme::fonts::install(gui.fonts());
  theme::apply(gui, theme::theme_choice_from_text(settings.theme),
               theme::snap_font_scale(settings.font_scale));
  qn_platform::config::WindowState window =
      qn_platform::config::load_window_state(qn_platform::config::window_state_path());
  log::event(spdlog::level::info, APP_TARGET, "应用初始化完成",
             {{"locale", std::string(choice.locale.tag())}, {"theme", settings.theme}});
  return build(std::move(catalog), std::move(settings), window, clipboard, gui.now());
}

std::unique_ptr<App> App::build(qn_i18n::Catalog catalog, qn_platform::config::Settings settings,
                                qn_platform::config::WindowState window,
                                qn_platform::Clipboard& clipboard, gui::TimePoint now,
                                std::size_t processors) {
  // These values are taken from settings before it is moved into the App, since settings is
  // unusable here afterwards.
  const theme::ThemeChoice choice = theme::theme_choice_from_text(settings.theme);
  const float scale = theme::snap_font_scale(settings.font_scale);
  const IndentStyle indent = qn_core::indent_style_from_size(settings.indent_size);
  const bool sort_keys = settings.sort_keys;
  auto app =
      std::make_unique<App>(std::move(settings), jobs::JobSystem(worker_count_for(processors)),
                            clipboard, std::move(catalog));
  app->theme = choice;
  app->font_scale = scale;
  app->tabs.new_tab(ToolKind::Parse, app->i18n.tr("titles.parse"), indent, sort_keys);
  app->window = window;
  app->last_window_save = now;
  return app;
}

void App::ui(gui::Gui& gui) {
  // EnUs gets Latin punctuation glyphs; every other locale gets Chinese ones.
  gui.fonts().set_punctuation(i18n.locale == qn_i18n::Locale::EnUs
                                  ? theme::fonts::Punctuation::Latin
                                  : theme::fonts::Punctuation::Chinese);
  // Taken before any handler runs, so request_follow_up_frames sees every shell change made during
  // this frame.
  const std::uint64_t digest_before = shell_digest();
  ui::close_popup_on_escape(gui);
  if (const std::optional<commands::Command> command = commands::detect_shortcut(gui)) {
    execute(*command, gui);
  }
  open_forwarded_paths(gui);
  open_dropped_files(gui);
  poll_jobs(gui);
  report_history_writes(gui);
  track_window_size(gui);
  layout(gui);
  toasts.show(gui);
  request_follow_up_frames(gui, digest_before);
}

namespace {

struct Digest {
  std::uint64_t h = 14695981039346656037ull;
  // Each value is XORed into the running hash, which is then multiplied by the constant, so both
  // the values and their order affect the result.
  void add(std::uint64_t v) { h = (h ^ v) * 1099511628211ull; }
  void add(std::string_view text) {
    for (const char c : text) {
      add(static_cast<unsigned char>(c));
    }
    // The length follows the bytes so that adjacent fields "ab","c" and "a","bc" hash differently.
    add(text.size());
  }
};

} // namespace

// Input and output count only by size; content changes show up through revision, content_epoch and
// output_version. A change that touches none of these fields does not by itself trigger a repaint.
std::uint64_t App::shell_digest() const {
  Digest d;
  d.add(tabs.tabs.size());
  // With no active tab, all ones is hashed, which differs from index 0.
  d.add(tabs.active ? *tabs.active : ~std::uint64_t{0});
  for (const Tab& tab : tabs.tabs) {
    d.add(tab.id);
    d.add(static_cast<std::uint64_t>(tab.tool));
    d.add(tab.title);
    d.add(tab.revision);
    d.add(tab.content_epoch);
    d.add(tab.output_version);
    d.add(tab.modified);
    d.add(static_cast<std::uint64_t>(tab.status.kind));
    d.add(tab.status.elapsed_ms);
    d.add(tab.status.message);
    d.add(tab.status.message_key);
    d.add(tab.input.size());
    d.add(tab.output.size());
    d.add(static_cast<std::uint64_t>(tab.editor_mode));
    d.add(static_cast<std::uint64_t>(tab.indent));
    d.add(tab.sort_keys);
    d.add(tab.parse_error.has_value());
    d.add(tab.summary.has_value());
  }
  d.add(focus_mode);
  d.add(shortcuts_open);
  d.add(settings_open);
  d.add(about_open);
  // Rounded to thousandths so tiny float differences do not count as a change; a scale of 1.25
  // hashes as 1250.
  d.add(static_cast<std::uint64_t>(std::lround(font_scale * 1000.0f)));
  d.add(static_cast<std::uint64_t>(theme));
  d.add(i18n.locale.tag());
  d.add(settings.recent_files.size());
  return d.h;
}

void App::request_follow_up_frames(gui::Gui& gui, std::uint64_t digest_before) const {
  // A repaint is asked for when this frame changed the shell, or when the fonts still need a
  // rebuild.
  if (shell_digest() != digest_before || gui.fonts().needs_rebuild()) {
    gui.request_repaint();
  }
  // While any tab waits for a job, frames keep coming every 30 ms so that poll_jobs picks up
  // results without user input.
  if (tabs.any_waits_for_job()) {
    gui.request_repaint_after(JOB_REPAINT_INTERVAL);
  }
}

void App::track_window_size(gui::Gui& gui) {
  const auto inner = gui.inner_size();
  if (!inner) {
    return;
  }
  const auto [width, height] = *inner;
  // Differences of half a pixel or less are ignored, so sub-pixel jitter does not mark the state
  // dirty.
  if (std::fabs(width - window.width) > 0.5f || std::fabs(height - window.height) > 0.5f) {
    window.width = width;
    window.height = height;
    window_dirty = true;
  }
  // A clock reading before the last write (the clock went back) counts as not yet due.
  const gui::TimePoint now = gui.now();
  if (window_dirty && now >= last_window_save && now - last_window_save >= WINDOW_SAVE_INTERVAL) {
    save_window_state(now);
  }
}

void App::save_window_state(gui::TimePoint now) {
  // The flag and time are reset before the write, so a failed save is only logged and is not
  // retried until the size changes again.
  window_dirty = false;
  last_window_save = now;
  auto saved =
      qn_platform::config::save_window_state(qn_platform::config::window_state_path(), window);
  if (!saved) {
    log::event(spdlog::level::warn, STATE_TARGET, "窗口状态保存失败",
               {{"error", saved.error().display()}});
  }
}

} // namespace qn_app
