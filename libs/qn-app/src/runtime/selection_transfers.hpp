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

class IncrTransfers {
public:
  explicit IncrTransfers(std::size_t chunk_bytes,
                         SelectionClock::duration idle_limit = INCR_IDLE_LIMIT);

  // A requestor was told INCR for its property; a transfer to the same property replaces the
  // older one.
  void start(std::uint32_t requestor, std::uint32_t property, std::uint32_t type,
             std::shared_ptr<const std::string> text, SelectionClock::time_point now);
  // The requestor deleted its property: the piece to write next, or none when no transfer waits
  // on that property. The piece that finishes a transfer also ends it.
  std::optional<TransferPiece> property_deleted(std::uint32_t requestor, std::uint32_t property,
                                                SelectionClock::time_point now);
  // Gives up the transfers idle for longer than the limit; gives their requestors.
  std::vector<std::uint32_t> expire(SelectionClock::time_point now);

  bool serves(std::uint32_t requestor) const;
  bool empty() const noexcept { return transfers_.empty(); }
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
  std::map<std::pair<std::uint32_t, std::uint32_t>, Transfer> transfers_;
};

} // namespace qn_app::runner
