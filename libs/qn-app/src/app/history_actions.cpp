// The history actions behind the history page: the store opened on first use, the list for the
// search text, deleting, clearing and restoring a record into a new tab; and the records the
// history writer had to give up. The window's connection fails at once on a database locked
// elsewhere, so none of these waits more than a few milliseconds for a lock.

#include "app/app.hpp"
#include "pages/utility_codecs.hpp"

#include <algorithm>
#include <expected>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace qn_app {

namespace {

// While records wait for the writer, frames come at least this often to report a give-up.
constexpr gui::Duration HISTORY_WRITER_POLL = std::chrono::milliseconds(250);

constexpr std::string_view BLOB_UNREADABLE = "历史记录大文本读取失败";

// The notice needs a little memory of its own; without it the action fails silently.
void report_out_of_memory(ui::Toasts& toasts, gui::Gui& gui,
                          const qn_i18n::Catalog& catalog) noexcept {
  try {
    toasts.push(gui, ui::ToastKind::Error, catalog.tr("desktop.messages.outOfMemory"));
  } catch (const std::bad_alloc&) {
  }
}

void report_failure(ui::Toasts& toasts, gui::Gui& gui, const qn_i18n::Catalog& catalog,
                    const qn_platform::PlatformError& error) {
  if (error.kind() == qn_platform::PlatformErrorKind::OutOfMemory) {
    report_out_of_memory(toasts, gui, catalog);
    return;
  }
  toasts.push(gui, ui::ToastKind::Error,
              catalog.tr("desktop.history.loadFailed", {{"message", error.display()}}));
}

// A failed operation of the open store: the notice, and history off for the run when the store
// refused an entry of its folders.
void report_store_failure(ui::Toasts& toasts, gui::Gui& gui, const qn_i18n::Catalog& catalog,
                          jobs::HistoryWriter& history, const qn_platform::HistoryStore& store,
                          const qn_platform::PlatformError& error) {
  history.note_failure(store);
  report_failure(toasts, gui, catalog, error);
}

// Runs a history action on the window thread; memory running out fails that action alone.
template <class Action>
void unless_out_of_memory(ui::Toasts& toasts, gui::Gui& gui, const qn_i18n::Catalog& catalog,
                          Action&& action) {
  try {
    action();
  } catch (const std::bad_alloc&) {
    report_out_of_memory(toasts, gui, catalog);
  }
}

// The record's whole text. The store reads a blob file that is gone or unreadable as the row's
// stored text, which is empty: restoring that would open an empty tab in place of the record.
std::expected<std::string, qn_platform::PlatformError>
record_text(qn_platform::HistoryStore& store, const qn_platform::HistoryEntry& entry) {
  auto text = store.read_text(entry.id);
  if (!text || !entry.has_blob() || !text->empty()) {
    return text;
  }
  std::error_code ec;
  (void)std::filesystem::file_size(*entry.blob_path, ec);
  if (ec) {
    return std::unexpected(qn_platform::PlatformError::io(ec));
  }
  return std::unexpected(qn_platform::PlatformError::history(std::string(BLOB_UNREADABLE)));
}

} // namespace

void App::report_history_writes(gui::Gui& gui) {
  const jobs::HistoryWriter::GivenUp given_up = history.take_given_up();
  if (given_up.count > 0) {
    const std::string count = std::to_string(given_up.count);
    toasts.push(
        gui, ui::ToastKind::Error,
        i18n.tr("desktop.history.saveFailed", {{"count", count}, {"message", given_up.message}}));
  }
  if (history.pending() > 0) {
    gui.request_repaint_after(HISTORY_WRITER_POLL);
  }
}

qn_platform::HistoryStore* App::open_history_store(gui::Gui& gui) {
  auto store = history.open_store();
  if (!store) {
    report_failure(toasts, gui, i18n, store.error());
    return nullptr;
  }
  return *store;
}

void App::reload_history(gui::Gui& gui) {
  unless_out_of_memory(toasts, gui, i18n, [&] {
    qn_platform::HistoryStore* store = open_history_store(gui);
    if (store == nullptr) {
      return;
    }
    const std::string_view query = pages::utilities::trim_unicode(history_page.search);
    auto rows = store->list(query.empty() ? std::nullopt : std::optional<std::string_view>(query),
                            std::max<std::size_t>(settings.history.max_records, 1));
    if (!rows) {
      report_store_failure(toasts, gui, i18n, history, *store, rows.error());
      return;
    }
    history_page.rows = std::move(*rows);
    // The database answered: records waiting for a lock to pass need not wait longer.
    history.retry_now();
  });
}

void App::delete_history_entry(std::int64_t id, gui::Gui& gui) {
  unless_out_of_memory(toasts, gui, i18n, [&] {
    qn_platform::HistoryStore* store = open_history_store(gui);
    if (store == nullptr) {
      return;
    }
    if (auto deleted = store->delete_(id); !deleted) {
      report_store_failure(toasts, gui, i18n, history, *store, deleted.error());
      return;
    }
    toasts.push(gui, ui::ToastKind::Success, i18n.tr("desktop.history.deleted"));
    reload_history(gui);
  });
}

void App::clear_history(gui::Gui& gui) {
  history_page.confirm_clear = false;
  unless_out_of_memory(toasts, gui, i18n, [&] {
    qn_platform::HistoryStore* store = open_history_store(gui);
    if (store == nullptr) {
      return;
    }
    if (auto cleared = store->clear(); !cleared) {
      report_store_failure(toasts, gui, i18n, history, *store, cleared.error());
      return;
    }
    toasts.push(gui, ui::ToastKind::Success, i18n.tr("desktop.messages.cleared"));
    reload_history(gui);
  });
}

void App::restore_history_entry(qn_platform::HistoryEntry entry, gui::Gui& gui) {
  unless_out_of_memory(toasts, gui, i18n, [&] {
    qn_platform::HistoryStore* store = open_history_store(gui);
    if (store == nullptr) {
      return;
    }
    // The listed rows carry no texts: the record's text is read now.
    auto text = record_text(*store, entry);
    if (!text) {
      report_store_failure(toasts, gui, i18n, history, *store, text.error());
      return;
    }
    const ToolKind kind = ToolKind::from_id(entry.tool);
    std::string title = pages::utilities::trim_unicode(entry.title).empty()
                            ? i18n.tr(kind.title_key())
                            : std::move(entry.title);
    const std::optional<std::size_t> active_before = tabs.active;
    const std::uint64_t id =
        tabs.new_tab(kind, std::move(title), new_tab_indent(), settings.sort_keys);
    try {
      tabs.find(id)->set_content(std::move(*text), gui.now());
    } catch (const std::bad_alloc&) {
      // No half-made tab stays behind.
      tabs.tabs.pop_back();
      tabs.active = active_before;
      throw;
    }
    toasts.push(gui, ui::ToastKind::Success, i18n.tr("desktop.history.restored"));
    gui.request_repaint();
  });
}

} // namespace qn_app
