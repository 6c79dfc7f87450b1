#pragma once
// The bookkeeping of X11 selection transfers, apart from the connection: which texts fit one
// property, and the incremental (INCR) transfers in progress, piece by piece. A property is
// written by one ChangeProperty request, and a request larger than the server accepts is refused
// with BadLength, so larger texts go over in pieces, each written once the requestor has
// deleted the previous one.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qn_app::runner {

using SelectionClock = std::chrono::steady_clock;

// ChangeProperty's fixed part with the length field of a big request, in bytes.
inline constexpr std::size_t CHANGE_PROPERTY_HEADER_BYTES = 28;
// The largest piece of an incremental transfer: big enough that a 64 MiB text goes over in a
// few dozen round trips, small enough for any server.
inline constexpr std::size_t INCR_CHUNK_BYTES = 1u << 20;
// A transfer whose requestor takes no piece for this long is given up (the requestor may be
// gone without a trace).
inline constexpr std::chrono::seconds INCR_IDLE_LIMIT{10};
// The transfers kept at once: any client of the display can send requests, a million a second,
// and each would hold a transfer for the idle limit. Past this, requests are refused.
inline constexpr std::size_t MAX_INCR_TRANSFERS = 16;
// The X error of a request that named a window that does not exist (BadWindow).
inline constexpr std::uint8_t X_BAD_WINDOW = 3;

// The property bytes one request can carry on a server that accepts requests of
// `max_request_units` four-byte units.
std::size_t max_property_bytes(std::size_t max_request_units);

// Who offers a text: the window's own clipboard (GLFW) writes every answer as one property, so
// it takes the texts that fit one; the rest go to the selection owner that answers
// incrementally.
enum class ClipboardRoute : std::uint8_t { Window, IncrementalOwner };
ClipboardRoute route_for(std::size_t text_bytes, std::size_t max_property_bytes);

// The size announced in the INCR property, a lower bound of 32 bits.
std::uint32_t incr_announced_size(std::size_t text_bytes);

// The next property to write for a transfer: `bytes` from the transfer's text; an empty piece
// with `finished` ends it.
struct TransferPiece {
  std::uint32_t type = 0;
  std::shared_ptr<const std::string> text; // keeps `bytes` alive
  std::string_view bytes;
  bool finished = false;
};

// What became of a transfer asked to start.
enum class TransferStart : std::uint8_t { Refused, Started, Replaced };

class IncrTransfers {
public:
  explicit IncrTransfers(std::size_t chunk_bytes,
                         SelectionClock::duration idle_limit = INCR_IDLE_LIMIT,
                         std::size_t max_transfers = MAX_INCR_TRANSFERS);

  // A requestor is to be told INCR for its property. A transfer to the same property replaces
  // the older one, which ends unfinished (Replaced). Refused, and nothing kept, when
  // `max_transfers` others are running.
  TransferStart start(std::uint32_t requestor, std::uint32_t property, std::uint32_t type,
                      std::shared_ptr<const std::string> text, SelectionClock::time_point now);
  // The requestor deleted its property: the piece to write next, or none when no transfer waits
  // on that property. The piece that finishes a transfer also ends it.
  std::optional<TransferPiece> property_deleted(std::uint32_t requestor, std::uint32_t property,
                                                SelectionClock::time_point now);
  // Gives up the transfers idle for longer than the limit; gives their requestors.
  std::vector<std::uint32_t> expire(SelectionClock::time_point now);

  // The requestor's window is gone: its transfers end. Gives how many ended, none when no
  // transfer went to that window (or an earlier error already ended them).
  std::size_t forget(std::uint32_t requestor);

  bool serves(std::uint32_t requestor) const;
  bool empty() const noexcept { return transfers_.empty(); }
  std::size_t size() const noexcept { return transfers_.size(); }
  std::size_t chunk_bytes() const noexcept { return chunk_bytes_; }
  // When the next transfer would expire, if any is running.
  std::optional<SelectionClock::time_point> next_deadline() const;

private:
  struct Transfer {
    std::uint32_t type = 0;
    std::shared_ptr<const std::string> text;
    std::size_t sent = 0;
    SelectionClock::time_point last_progress;
  };
  std::size_t chunk_bytes_;
  SelectionClock::duration idle_limit_;
  std::size_t max_transfers_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, Transfer> transfers_;
};

// The atoms a selection request is answered with.
struct SelectionAtoms {
  std::uint32_t clipboard = 0;
  std::uint32_t targets = 0;
  std::uint32_t utf8_string = 0;
  std::uint32_t string = 0;
  std::uint32_t text = 0;
  std::uint32_t incr = 0;
};

// A SelectionRequest event's fields; atoms and windows are 0 for None.
struct SelectionRequest {
  std::uint32_t requestor = 0;
  std::uint32_t selection = 0;
  std::uint32_t target = 0;
  std::uint32_t property = 0;
};

// How a request is answered: refused (SelectionNotify with property None), or with the list of
// targets, the whole text or the start of an incremental transfer written to `property` as
// `type`.
struct SelectionAnswer {
  enum class Kind : std::uint8_t { Refuse, Targets, Whole, Incremental };
  Kind kind = Kind::Refuse;
  std::uint32_t property = 0;
  std::uint32_t type = 0;
};

// Answers a request for the text held (null: none). Only an incremental answer keeps anything:
// its transfer, within the transfers' limit; every other request leaves no trace. A transfer it
// replaces is given up and logged.
SelectionAnswer answer_request(const SelectionRequest& request, const SelectionAtoms& atoms,
                               const std::shared_ptr<const std::string>& text,
                               IncrTransfers& transfers, SelectionClock::time_point now);

// A window or resource id as the X tools write it ("0x2a00001").
std::string hex_id(std::uint32_t value);

// Why a transfer was given up before its last piece: its requestor took no piece for the idle
// limit, the server reported the requestor's window gone, or a new request for the same
// window and property took its place (the same reader asking again, or a new window that was
// given the id of one gone, as the server does once a client has left).
enum class TransferEnd : std::uint8_t { Idle, WindowGone, Replaced };

// Logs one transfer given up before its last piece, whichever way its requestor went away.
void log_transfer_given_up(std::uint32_t requestor, TransferEnd cause);

// Gives up the transfers idle past the limit, each logged; gives their requestors.
std::vector<std::uint32_t> give_up_idle(IncrTransfers& transfers, SelectionClock::time_point now);

// Logs an X protocol error that came back on the selection owner's connection (a requestor's
// window gone before the answer reached it, for one).
void log_protocol_error(std::uint8_t error_code, std::uint8_t major_code, std::uint16_t minor_code,
                        std::uint32_t resource);

// An X protocol error that came back on the selection owner's connection: logged, and where it
// reports a window gone (BadWindow), the transfers to that window are given up, each logged.
void handle_protocol_error(IncrTransfers& transfers, std::uint8_t error_code,
                           std::uint8_t major_code, std::uint16_t minor_code,
                           std::uint32_t resource);

} // namespace qn_app::runner
