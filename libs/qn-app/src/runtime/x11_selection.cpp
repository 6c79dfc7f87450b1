/*
 * Serves the CLIPBOARD selection from a private xcb connection on a thread of its own. The window
 * thread's offer() puts the text in a mutex-guarded slot, wakes the thread through a pipe and
 * waits on a condition variable for the answer tagged with its offer id. Each turn, the serving
 * thread takes commands, handles a bounded run of events, gives up idle transfers, flushes and
 * checks the connection. It then polls the wake pipe and the X socket until the next transfer
 * deadline. Requests are decided by the shared selection bookkeeping and written here, and each
 * property the requestor deletes draws the next INCR piece.
 */
#include "runtime/x11_selection.hpp"

#include "runtime/log.hpp"
#include "runtime/selection_transfers.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <xcb/xcb.h>

namespace qn_app::runner {
namespace {

using qn_platform::ClipboardFailure;
using qn_platform::ClipboardFailureKind;

constexpr std::string_view TARGET = "qn_app";
// How long an offer waits for the serving thread's answer.
constexpr std::chrono::seconds OFFER_TIMEOUT{5};
// Events handled before offers and idle transfers get their turn: another client may send
// requests without pause.
constexpr std::size_t EVENTS_PER_TURN = 256;

std::unexpected<ClipboardFailure> failure(ClipboardFailureKind kind, std::string description = {}) {
  return std::unexpected(ClipboardFailure{kind, std::move(description)});
}

// Used both before a round trip (offer, take_selection) and after one reveals the broken
// connection.
std::unexpected<ClipboardFailure> connection_lost() {
  return failure(ClipboardFailureKind::Unknown, "the connection to the X server was lost");
}

// All five InternAtom requests go out before any reply is read, so they share one round trip;
// STRING is a predefined atom and needs none.
std::optional<SelectionAtoms> intern_atoms(xcb_connection_t* connection) {
  constexpr std::array<std::string_view, 5> NAMES = {"CLIPBOARD", "TARGETS", "UTF8_STRING", "TEXT",
                                                     "INCR"};
  std::array<xcb_intern_atom_cookie_t, NAMES.size()> cookies{};
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(NAMES[i].size()),
                                 NAMES[i].data());
  }
  std::array<xcb_atom_t, NAMES.size()> atoms{};
  bool complete = true;
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
    // Every reply is still read and freed after one fails, so no reply is left queued; any missing
    // atom fails the whole set.
    complete = complete && reply != nullptr;
    atoms[i] = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
  }
  if (!complete) {
    return std::nullopt;
  }
  // The array's order is NAMES' order; STRING is slotted in between UTF8_STRING and TEXT to match
  // the struct's fields.
  return SelectionAtoms{atoms[0], atoms[1], atoms[2], XCB_ATOM_STRING, atoms[3], atoms[4]};
}

} // namespace

struct X11SelectionOwner::Impl {
  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  // The owner's destructor joins the thread first, so the connection is no longer in use when it
  // is closed here; if open failed early, no thread was ever started.
  ~Impl() {
    if (connection != nullptr) {
      xcb_disconnect(connection);
    }
    for (const int fd : {wake_read, wake_write}) {
      if (fd >= 0) {
        close(fd);
      }
    }
  }

  xcb_connection_t* connection = nullptr;
  xcb_window_t window = XCB_NONE;
  SelectionAtoms atoms;
  int wake_read = -1;
  int wake_write = -1;
  std::thread thread;

  // Shared between the window thread and the serving thread, under `mutex`.
  std::mutex mutex;
  std::condition_variable answered;
  // emplace replaces an offer not yet taken; the earlier caller then waits out its timeout, since
  // no answer will carry its id.
  std::optional<std::pair<std::uint64_t, std::string>> pending;
  // Tagged with the offer id, so an answer that arrives after its caller timed out is never taken
  // by a later caller waiting for its own id.
  std::optional<std::pair<std::uint64_t, std::expected<void, ClipboardFailure>>> answer;
  std::uint64_t last_offer = 0;
  bool stop = false;
  // Atomic because offer() and broken() read it on the window thread without the mutex.
  std::atomic<bool> lost{false};

  // The serving thread's own.
  std::shared_ptr<const std::string> text;
  // The sequence number of the request that last took the selection: a SelectionClear generated
  // before the server had carried it out is about an earlier ownership.
  std::uint32_t owned_since = 0;
  // Built with the default chunk and rebuilt in open once the server's request limit is known.
  IncrTransfers transfers{INCR_CHUNK_BYTES};
  // Kept so check_connection can rebuild the transfers with the same chunk size.
  std::size_t chunk_bytes = INCR_CHUNK_BYTES;

  // The pipe is non-blocking (see open), so a wake never blocks the caller, even while holding the
  // mutex.
  void wake() const {
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = write(wake_write, &byte, 1);
  }

  void serve();
  bool take_commands();
  std::expected<void, ClipboardFailure> take_selection(std::string offered);
  void handle(const xcb_generic_event_t& event);
  void answer_request(const xcb_selection_request_event_t& request);
  void write_answer(xcb_window_t requestor, const SelectionAnswer& answer);
  void continue_transfer(const xcb_property_notify_event_t& notify);
  void listen_to(xcb_window_t requestor, bool listen);
  void wait_for_work();
  void check_connection();
};

void X11SelectionOwner::Impl::serve() {
  pthread_setname_np(pthread_self(), "qn-clipboard");
  while (take_commands()) {
    if (!lost) {
      std::size_t handled = 0;
      // The cap lets offers and idle expiry run between bursts from a client that floods requests.
      for (; handled < EVENTS_PER_TURN; ++handled) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (event == nullptr) {
          break;
        }
        handle(*event);
        std::free(event);
      }
      for (const std::uint32_t requestor : give_up_idle(transfers, SelectionClock::now())) {
        // One requestor may have transfers on several properties; its PropertyChange mask is
        // dropped only when none remain.
        if (!transfers.serves(requestor)) {
          listen_to(requestor, false);
        }
      }
      xcb_flush(connection);
      check_connection();
      // A full turn means more events are likely waiting, so the loop skips the poll and goes
      // round again, taking commands first.
      if (handled == EVENTS_PER_TURN) {
        continue;
      }
      // Waiting for a reply or flushing may have read further events off the socket.
      if (xcb_generic_event_t* event = lost ? nullptr : xcb_poll_for_queued_event(connection)) {
        handle(*event);
        std::free(event);
        continue;
      }
    }
    wait_for_work();
  }
}

void X11SelectionOwner::Impl::check_connection() {
  // An xcb connection error is permanent: text and transfers are dropped, and serve from then on
  // only takes commands and waits on the wake pipe (poll ignores fd -1).
  if (!lost && xcb_connection_has_error(connection) != 0) {
    lost = true;
    text.reset();
    transfers = IncrTransfers(chunk_bytes);
    log::event(spdlog::level::warn, TARGET, "剪贴板与 X 服务器的连接已断开");
  }
}

// The offer is taken under the lock, but the selection is taken outside it because that waits on a
// server round trip; returns false once stop is set, which ends serve.
bool X11SelectionOwner::Impl::take_commands() {
  std::optional<std::pair<std::uint64_t, std::string>> offer;
  {
    std::lock_guard lock(mutex);
    if (stop) {
      return false;
    }
    offer = std::exchange(pending, std::nullopt);
  }
  if (offer) {
    auto result = take_selection(std::move(offer->second));
    {
      std::lock_guard lock(mutex);
      answer.emplace(offer->first, std::move(result));
    }
    answered.notify_all();
  }
  return true;
}

std::expected<void, ClipboardFailure> X11SelectionOwner::Impl::take_selection(std::string offered) {
  if (lost) {
    return connection_lost();
  }
  // Set before SetSelectionOwner, so requests that arrive as soon as the server grants ownership
  // find the text.
  text = std::make_shared<const std::string>(std::move(offered));
  owned_since =
      xcb_set_selection_owner(connection, window, atoms.clipboard, XCB_CURRENT_TIME).sequence;
  xcb_generic_error_t* error = nullptr;
  // SetSelectionOwner has no reply; reading the owner back confirms it and also surfaces a broken
  // connection.
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, atoms.clipboard), &error);
  const bool ours = reply != nullptr && reply->owner == window;
  std::free(reply);
  std::free(error);
  check_connection();
  if (lost) {
    return connection_lost();
  }
  if (!ours) {
    text.reset();
    return failure(ClipboardFailureKind::Occupied);
  }
  return {};
}

void X11SelectionOwner::Impl::handle(const xcb_generic_event_t& event) {
  // The high bit only marks events sent with SendEvent; type 0 is an error.
  switch (event.response_type & 0x7f) {
  case 0: {
    const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
    handle_protocol_error(transfers, error.error_code, error.major_code, error.minor_code,
                          error.resource_id);
    break;
  }
  case XCB_SELECTION_REQUEST:
    answer_request(reinterpret_cast<const xcb_selection_request_event_t&>(event));
    break;
  case XCB_SELECTION_CLEAR:
    // Another client took the selection; transfers already started go on with their text.
    if (event.full_sequence >= owned_since) {
      text.reset();
    }
    break;
  case XCB_PROPERTY_NOTIFY:
    continue_transfer(reinterpret_cast<const xcb_property_notify_event_t&>(event));
    break;
  default:
    break;
  }
}

void X11SelectionOwner::Impl::answer_request(const xcb_selection_request_event_t& request) {
  const SelectionAnswer answer = runner::answer_request(
      {request.requestor, request.selection, request.target, request.property}, atoms, text,
      transfers, SelectionClock::now());
  // The property is written before SelectionNotify is sent, so the requestor finds it once
  // notified; a refusal names property None.
  write_answer(request.requestor, answer);
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = answer.kind == SelectionAnswer::Kind::Refuse ? XCB_NONE : answer.property;
  // With an empty event mask, the server delivers the event to the client that created the
  // requestor window.
  xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&notify));
}

void X11SelectionOwner::Impl::write_answer(xcb_window_t requestor, const SelectionAnswer& answer) {
  switch (answer.kind) {
  case SelectionAnswer::Kind::Refuse:
    break;
  case SelectionAnswer::Kind::Targets: {
    const std::array<xcb_atom_t, 4> offered = {atoms.targets, atoms.utf8_string, atoms.string,
                                               atoms.text};
    // Format 32 with four atoms: the list of offered targets, TARGETS itself included.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, answer.property,
                        XCB_ATOM_ATOM, 32, offered.size(), offered.data());
    break;
  }
  case SelectionAnswer::Kind::Whole:
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, answer.property, answer.type,
                        8, static_cast<std::uint32_t>(text->size()), text->data());
    break;
  case SelectionAnswer::Kind::Incremental: {
    // Listen for the requestor's deletions before it can see the INCR property.
    listen_to(requestor, true);
    const std::uint32_t announced = incr_announced_size(text->size());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, answer.property, atoms.incr,
                        32, 1, &announced);
    break;
  }
  }
}

void X11SelectionOwner::Impl::continue_transfer(const xcb_property_notify_event_t& notify) {
  // Only a deletion means the requestor has taken the previous piece.
  if (notify.state != XCB_PROPERTY_DELETE) {
    return;
  }
  const auto piece = transfers.property_deleted(notify.window, notify.atom, SelectionClock::now());
  if (!piece) {
    return;
  }
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, notify.window, notify.atom, piece->type, 8,
                      static_cast<std::uint32_t>(piece->bytes.size()), piece->bytes.data());
  // The empty finishing piece has been written; other transfers to the same window keep the mask.
  if (piece->finished && !transfers.serves(notify.window)) {
    listen_to(notify.window, false);
  }
}

void X11SelectionOwner::Impl::listen_to(xcb_window_t requestor, bool listen) {
  const std::uint32_t mask = listen ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
  // Event masks are per client, so this replaces only this connection's interest in the
  // requestor's window.
  xcb_change_window_attributes(connection, requestor, XCB_CW_EVENT_MASK, &mask);
}

void X11SelectionOwner::Impl::wait_for_work() {
  int timeout_ms = -1;
  if (const auto deadline = transfers.next_deadline()) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - SelectionClock::now());
    // Example: a deadline 2.3 ms away gives ceil 3 ms plus 1, i.e. 4 ms, so poll wakes after the
    // deadline, not just before it; a past deadline gives 1 ms, and no transfers gives -1, an
    // unbounded wait.
    timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0) + 1);
  }
  std::array<pollfd, 2> fds = {pollfd{wake_read, POLLIN, 0},
                               pollfd{lost ? -1 : xcb_get_file_descriptor(connection), POLLIN, 0}};
  poll(fds.data(), fds.size(), timeout_ms);
  char drained[64];
  // Draining every wake byte keeps the pipe from staying readable; the non-blocking read stops at
  // an empty pipe.
  while (read(wake_read, drained, sizeof drained) > 0) {
  }
}

X11SelectionOwner::X11SelectionOwner(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11SelectionOwner::~X11SelectionOwner() {
  {
    std::lock_guard lock(impl_->mutex);
    // Set under the lock so take_commands sees it on its next pass, and the wake ends any poll in
    // progress.
    impl_->stop = true;
  }
  impl_->wake();
  impl_->thread.join();
}

std::expected<std::unique_ptr<X11SelectionOwner>, ClipboardFailure>
X11SelectionOwner::open(const char* display_name) {
  auto impl = std::make_unique<Impl>();
  int screen_number = 0;
  impl->connection = xcb_connect(display_name, &screen_number);
  // Each early return destroys impl, which disconnects.
  if (xcb_connection_has_error(impl->connection) != 0) {
    return failure(ClipboardFailureKind::NotSupported);
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(impl->connection));
  // Walks the roots to the screen number xcb_connect chose.
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
    xcb_screen_next(&screens);
  }
  if (screens.rem <= 0) {
    return failure(ClipboardFailureKind::NotSupported);
  }
  const auto atoms = intern_atoms(impl->connection);
  if (!atoms) {
    return failure(ClipboardFailureKind::Unknown, "the X server did not name the selection atoms");
  }
  impl->atoms = *atoms;
  impl->window = xcb_generate_id(impl->connection);
  // A 1×1 input-only child of the root, never mapped, used only as the selection's owner.
  xcb_create_window(impl->connection, 0, impl->window, screens.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  // Also switches the connection to big requests where the server has them.
  const std::size_t largest = max_property_bytes(xcb_get_maximum_request_length(impl->connection));
  // The piece size is the smaller of INCR_CHUNK_BYTES and what one request can carry, at least 1,
  // so every piece moves a transfer on.
  impl->chunk_bytes = std::max<std::size_t>(std::min(INCR_CHUNK_BYTES, largest), 1);
  impl->transfers = IncrTransfers(impl->chunk_bytes);
  xcb_flush(impl->connection);

  std::array<int, 2> pipe_ends{-1, -1};
  // Both ends are non-blocking: a wake never blocks, and the drain in wait_for_work ends on an
  // empty pipe.
  if (pipe2(pipe_ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    return failure(ClipboardFailureKind::Unknown, std::system_category().message(errno));
  }
  impl->wake_read = pipe_ends[0];
  impl->wake_write = pipe_ends[1];
  try {
    // Started last, when every field is set; the raw pointer stays valid because moving the
    // unique_ptr into the owner leaves the object in place.
    impl->thread = std::thread([serving = impl.get()] { serving->serve(); });
  } catch (const std::system_error& e) {
    return failure(ClipboardFailureKind::Unknown, e.what());
  }
  return std::unique_ptr<X11SelectionOwner>(new X11SelectionOwner(std::move(impl)));
}

std::expected<void, ClipboardFailure> X11SelectionOwner::offer(std::string offered) {
  Impl& s = *impl_;
  if (s.lost) {
    return connection_lost();
  }
  std::unique_lock lock(s.mutex);
  // Taken and posted under the lock, so the id and pending slot are consistent with the serving
  // thread's exchange.
  const std::uint64_t id = ++s.last_offer;
  s.pending.emplace(id, std::move(offered));
  s.wake();
  const bool answered = s.answered.wait_for(
      lock, OFFER_TIMEOUT, [&] { return s.answer.has_value() && s.answer->first == id; });
  if (!answered) {
    // An offer still untaken is withdrawn so it is never applied late; one already taken is still
    // carried out, and its answer stays in `answer` until overwritten.
    if (s.pending && s.pending->first == id) {
      s.pending.reset();
    }
    return failure(ClipboardFailureKind::Unknown, "the selection owner did not answer in time");
  }
  // The answer is cleared as it is returned.
  return std::exchange(s.answer, std::nullopt)->second;
}

bool X11SelectionOwner::broken() const {
  return impl_->lost;
}

} // namespace qn_app::runner
