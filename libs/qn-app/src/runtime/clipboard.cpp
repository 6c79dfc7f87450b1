#include "runtime/clipboard.hpp"

#include "runtime/log.hpp"

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace qn_app::runner {

namespace {

using qn_platform::ClipboardFailure;
using qn_platform::ClipboardFailureKind;
using Clock = std::chrono::steady_clock;

constexpr std::string_view TARGET = "qn_app";
// The bytes of a request's header around a property's data.
constexpr std::size_t REQUEST_HEADER_BYTES = 1024;

int x_error_logged(Display* display, XErrorEvent* error) {
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  log::event(spdlog::level::warn, TARGET, "X 协议错误",
             {{"error", text},
              {"request", std::to_string(error->request_code)},
              {"resource", std::to_string(error->resourceid)}});
  return 0;
}

xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

} // namespace

void install_x_error_handler() {
  XSetErrorHandler(x_error_logged);
}

// The connection, its window and atoms, the text offered and the piecewise transfers under way.
// Touched by the serving thread only.
struct SelectionOwner::Server {
  struct Transfer {
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    xcb_atom_t type = XCB_NONE;
    std::shared_ptr<const std::string> text;
    std::size_t sent = 0;
    bool finished = false; // the closing empty piece is out
    Clock::time_point last_step;
  };

  xcb_connection_t* c = nullptr;
  xcb_window_t window = XCB_NONE;
  xcb_atom_t clipboard = XCB_NONE, targets = XCB_NONE, utf8 = XCB_NONE, text_atom = XCB_NONE,
             incr = XCB_NONE, timestamp = XCB_NONE;
  // Texts up to this size go in one property; larger ones in pieces of `chunk` bytes.
  std::size_t single_max = 0;
  std::size_t chunk = 0;
  std::shared_ptr<const std::string> text;
  std::vector<Transfer> transfers;

  ~Server() {
    if (c != nullptr) {
      xcb_disconnect(c);
    }
  }

  bool connect() {
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
      return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (screen == nullptr) {
      return false;
    }
    window = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    clipboard = intern(c, "CLIPBOARD");
    targets = intern(c, "TARGETS");
    utf8 = intern(c, "UTF8_STRING");
    text_atom = intern(c, "TEXT");
    incr = intern(c, "INCR");
    timestamp = intern(c, "TIMESTAMP");
    // The longest request the server takes, in four-byte units (big requests included).
    const std::size_t max_request = std::size_t{xcb_get_maximum_request_length(c)} * 4;
    single_max = max_request > 2 * REQUEST_HEADER_BYTES ? max_request - REQUEST_HEADER_BYTES
                                                        : REQUEST_HEADER_BYTES;
    chunk = std::min(single_max, SELECTION_CHUNK_MAX);
    xcb_flush(c);
    return clipboard != XCB_NONE && xcb_connection_has_error(c) == 0;
  }

  std::expected<void, ClipboardFailure> take(std::string offered) {
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owner = reply != nullptr && reply->owner == window;
    std::free(reply);
    if (!owner) {
      return std::unexpected(ClipboardFailure{ClipboardFailureKind::Occupied, {}});
    }
    text = std::make_shared<const std::string>(std::move(offered));
    return {};
  }

  void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    // Events travel as 32 bytes whatever their own size.
    std::array<char, 32> buffer{};
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    std::memcpy(buffer.data(), &event, sizeof event);
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, buffer.data());
  }

  void serve(const xcb_selection_request_event_t& request) {
    // Obsolete readers name no property: the target's name stands for it.
    const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    if (request.selection != clipboard || !text) {
      notify(request, XCB_NONE);
      return;
    }
    if (request.target == targets) {
      const std::array<xcb_atom_t, 5> offered = {targets, timestamp, utf8, text_atom,
                                                 XCB_ATOM_STRING};
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                          offered.size(), offered.data());
      notify(request, property);
      return;
    }
    if (request.target != utf8 && request.target != text_atom &&
        request.target != XCB_ATOM_STRING) {
      notify(request, XCB_NONE);
      return;
    }
    const xcb_atom_t type = request.target == XCB_ATOM_STRING ? xcb_atom_t{XCB_ATOM_STRING} : utf8;
    if (text->size() <= single_max) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
                          static_cast<std::uint32_t>(text->size()), text->data());
      notify(request, property);
      return;
    }
    // In pieces: the reader deletes the property for each next one.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
    const std::uint32_t size =
        static_cast<std::uint32_t>(std::min<std::size_t>(text->size(), UINT32_MAX));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1, &size);
    notify(request, property);
    std::erase_if(transfers, [&](const Transfer& t) {
      return t.requestor == request.requestor && t.property == property;
    });
    transfers.push_back({request.requestor, property, type, text, 0, false, Clock::now()});
  }

  void step(const xcb_property_notify_event_t& event) {
    if (event.state != XCB_PROPERTY_DELETE) {
      return;
    }
    auto it = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& t) {
      return t.requestor == event.window && t.property == event.atom;
    });
    if (it == transfers.end()) {
      return;
    }
    Transfer& t = *it;
    if (t.finished) {
      end(it);
      return;
    }
    const std::size_t piece = std::min(chunk, t.text->size() - t.sent);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, t.requestor, t.property, t.type, 8,
                        static_cast<std::uint32_t>(piece), t.text->data() + t.sent);
    t.sent += piece;
    // The empty piece after the last one closes the transfer.
    t.finished = piece == 0;
    t.last_step = Clock::now();
    if (t.finished) {
      end(it);
    }
  }

  void end(std::vector<Transfer>::iterator it) {
    const xcb_window_t requestor = it->requestor;
    transfers.erase(it);
    const bool more = std::any_of(transfers.begin(), transfers.end(),
                                  [&](const Transfer& t) { return t.requestor == requestor; });
    if (!more) {
      const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
      xcb_change_window_attributes(c, requestor, XCB_CW_EVENT_MASK, &none);
    }
  }

  void failed(const xcb_generic_error_t& error) {
    log::event(spdlog::level::warn, TARGET, "X 协议错误",
               {{"error", std::to_string(error.error_code)},
                {"request", std::to_string(error.major_code)},
                {"resource", std::to_string(error.resource_id)}});
    // A reader that went away mid-transfer: its transfer ends here.
    std::erase_if(transfers, [&](const Transfer& t) { return t.requestor == error.resource_id; });
  }

  void handle(xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
    case 0:
      failed(*reinterpret_cast<xcb_generic_error_t*>(event));
      break;
    case XCB_SELECTION_REQUEST:
      serve(*reinterpret_cast<xcb_selection_request_event_t*>(event));
      break;
    case XCB_SELECTION_CLEAR:
      // Another program took the clipboard; transfers under way keep their text.
      text.reset();
      break;
    case XCB_PROPERTY_NOTIFY:
      step(*reinterpret_cast<xcb_property_notify_event_t*>(event));
      break;
    default:
      break;
    }
  }

  void drop_stalled() {
    const auto now = Clock::now();
    std::erase_if(transfers, [&](const Transfer& t) {
      return now - t.last_step > std::chrono::milliseconds(SELECTION_TRANSFER_TIMEOUT_MS);
    });
  }
};

SelectionOwner::SelectionOwner() : server_(std::make_unique<Server>()) {
  int fds[2];
  if (!server_->connect() || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    server_.reset();
    return;
  }
  wake_read_ = fds[0];
  wake_write_ = fds[1];
  thread_ = std::thread([this] { run(); });
}

SelectionOwner::~SelectionOwner() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(wake_write_, &byte, 1);
    thread_.join();
  }
  if (wake_read_ >= 0) {
    ::close(wake_read_);
    ::close(wake_write_);
  }
}

std::expected<void, ClipboardFailure> SelectionOwner::offer(std::string text) {
  std::unique_lock lock(mutex_);
  if (!ready() || broken_) {
    return std::unexpected(ClipboardFailure{ClipboardFailureKind::NotSupported, {}});
  }
  pending_ = std::move(text);
  answer_.reset();
  const std::uint64_t offer = ++offers_;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_write_, &byte, 1);
  const bool answered =
      answered_.wait_for(lock, std::chrono::milliseconds(SELECTION_OFFER_TIMEOUT_MS),
                         [&] { return answer_.has_value() || offers_ != offer || broken_; });
  if (broken_ && !answer_) {
    return std::unexpected(ClipboardFailure{ClipboardFailureKind::NotSupported, {}});
  }
  if (!answered || !answer_) {
    return std::unexpected(
        ClipboardFailure{ClipboardFailureKind::Unknown, "the X server did not answer"});
  }
  return *std::exchange(answer_, std::nullopt);
}

void SelectionOwner::run() {
  Server& s = *server_;
  const int x_fd = xcb_get_file_descriptor(s.c);
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(s.c)) {
      s.handle(event);
      std::free(event);
    }
    s.drop_stalled();
    xcb_flush(s.c);
    if (xcb_connection_has_error(s.c) != 0) {
      log::event(spdlog::level::warn, TARGET, "剪贴板的 X 连接已断开");
      std::lock_guard lock(mutex_);
      broken_ = true;
      answer_ = std::unexpected(ClipboardFailure{ClipboardFailureKind::NotSupported, {}});
      answered_.notify_all();
      return;
    }
    std::array<pollfd, 2> fds = {pollfd{x_fd, POLLIN, 0}, pollfd{wake_read_, POLLIN, 0}};
    const int timeout = s.transfers.empty() ? -1 : 1000;
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      return;
    }
    if ((fds[1].revents & POLLIN) == 0) {
      continue;
    }
    char bytes[64];
    while (::read(wake_read_, bytes, sizeof bytes) > 0) {
    }
    std::optional<std::string> offered;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        return;
      }
      offered = std::exchange(pending_, std::nullopt);
    }
    if (offered) {
      auto taken = s.take(std::move(*offered));
      std::lock_guard lock(mutex_);
      answer_ = std::move(taken);
      answered_.notify_all();
    }
  }
}

GlfwClipboard::GlfwClipboard(GLFWwindow* window) : window_(window) {
  install_x_error_handler();
  if (!owner_.ready()) {
    log::event(spdlog::level::warn, TARGET, "无法连接 X 服务器提供剪贴板，改用窗口的剪贴板");
  }
}

std::expected<void, ClipboardFailure> GlfwClipboard::set_text(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return std::unexpected(ClipboardFailure{ClipboardFailureKind::ConversionFailure, {}});
  }
  install_x_error_handler(); // GLFW may have put the default one back
  if (owner_.ready()) {
    return owner_.offer(std::string(text));
  }
  glfwGetError(nullptr); // an older error must not be taken for this call's
  const std::string owned(text);
  glfwSetClipboardString(window_, owned.c_str());
  const char* description = nullptr;
  switch (glfwGetError(&description)) {
  case GLFW_NO_ERROR:
    return {};
  case GLFW_FORMAT_UNAVAILABLE:
    return std::unexpected(ClipboardFailure{ClipboardFailureKind::ContentNotAvailable, {}});
  case GLFW_NOT_INITIALIZED:
  case GLFW_API_UNAVAILABLE:
    return std::unexpected(ClipboardFailure{ClipboardFailureKind::NotSupported, {}});
  default:
    return std::unexpected(ClipboardFailure{ClipboardFailureKind::Unknown,
                                            description != nullptr ? description : ""});
  }
}

} // namespace qn_app::runner
