/*
 * Answers X11 clipboard selection requests from shared text: text that fits in one chunk is
 * answered whole, and longer text is handed out through incremental transfers kept per requestor
 * and property. Each transfer gives its next chunk when the requestor deletes the property, and an
 * empty chunk ends it. A transfer that makes no progress for longer than the idle limit is dropped
 * by give_up_idle, and next_deadline tells the caller when that check is next due. A BadWindow
 * error ends all of that requestor's transfers at once.
 */
#include "runtime/selection_transfers.hpp"

#include "runtime/log.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

namespace qn_app::runner {

// Request units are 4 bytes each, and the header is taken off. For example, 1000 units give 4000
// bytes less CHANGE_PROPERTY_HEADER_BYTES. A limit no larger than the header gives 0.
std::size_t max_property_bytes(std::size_t max_request_units) {
  const std::size_t request_bytes = max_request_units * 4;
  return request_bytes > CHANGE_PROPERTY_HEADER_BYTES ? request_bytes - CHANGE_PROPERTY_HEADER_BYTES
                                                      : 0;
}

// Text exactly at the limit still takes the Window route.
ClipboardRoute route_for(std::size_t text_bytes, std::size_t max_property_bytes) {
  return text_bytes <= max_property_bytes ? ClipboardRoute::Window
                                          : ClipboardRoute::IncrementalOwner;
}

// The announced size is a 32-bit value, so text longer than 4294967295 bytes announces that
// largest value instead.
std::uint32_t incr_announced_size(std::size_t text_bytes) {
  constexpr std::size_t LARGEST = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::min(text_bytes, LARGEST));
}

// A chunk size of 0 is raised to 1, so each property deletion sends at least one byte until the
// text is used up.
IncrTransfers::IncrTransfers(std::size_t chunk_bytes, SelectionClock::duration idle_limit,
                             std::size_t max_transfers)
    : chunk_bytes_(std::max<std::size_t>(chunk_bytes, 1)), idle_limit_(idle_limit),
      max_transfers_(max_transfers) {}

TransferStart IncrTransfers::start(std::uint32_t requestor, std::uint32_t property,
                                   std::uint32_t type, std::shared_ptr<const std::string> text,
                                   SelectionClock::time_point now) {
  // Transfers are ordered by requestor, then by property. forget and serves depend on this order.
  const auto key = std::make_pair(requestor, property);
  const bool replaces = transfers_.contains(key);
  // A request for a pair already served replaces the old transfer even at the limit. Its count of
  // sent bytes starts again from 0.
  if (transfers_.size() >= max_transfers_ && !replaces) {
    return TransferStart::Refused;
  }
  transfers_[key] = Transfer{type, std::move(text), 0, now};
  return replaces ? TransferStart::Replaced : TransferStart::Started;
}

std::size_t IncrTransfers::forget(std::uint32_t requestor) {
  // Property 0 sorts first, so lower_bound lands on the requestor's first transfer, and all of its
  // transfers follow next to each other.
  const auto first = transfers_.lower_bound({requestor, 0});
  auto last = first;
  std::size_t ended = 0;
  while (last != transfers_.end() && last->first.first == requestor) {
    ++last;
    ++ended;
  }
  transfers_.erase(first, last);
  return ended;
}

std::optional<TransferPiece> IncrTransfers::property_deleted(std::uint32_t requestor,
                                                             std::uint32_t property,
                                                             SelectionClock::time_point now) {
  const auto found = transfers_.find({requestor, property});
  if (found == transfers_.end()) {
    return std::nullopt;
  }
  Transfer& transfer = found->second;
  const std::string_view all(*transfer.text);
  // The chunk is the smaller of chunk_bytes_ and the bytes still unsent. For example, 10 bytes
  // with 4-byte chunks give 4, 4, 2 and then 0, and that last empty piece marks the end.
  const std::size_t size = std::min(chunk_bytes_, all.size() - transfer.sent);
  // The piece keeps its own shared_ptr to the text, so its view stays valid after the transfer is
  // erased.
  TransferPiece piece{transfer.type, transfer.text, all.substr(transfer.sent, size), size == 0};
  transfer.sent += size;
  transfer.last_progress = now;
  if (piece.finished) {
    transfers_.erase(found);
  }
  return piece;
}

std::vector<std::uint32_t> IncrTransfers::expire(SelectionClock::time_point now) {
  std::vector<std::uint32_t> requestors;
  for (auto it = transfers_.begin(); it != transfers_.end();) {
    // A transfer idle for exactly idle_limit_ is kept. A requestor with several expired transfers
    // appears once for each of them.
    if (now - it->second.last_progress > idle_limit_) {
      requestors.push_back(it->first.first);
      it = transfers_.erase(it);
    } else {
      ++it;
    }
  }
  return requestors;
}

bool IncrTransfers::serves(std::uint32_t requestor) const {
  const auto first = transfers_.lower_bound({requestor, 0});
  // Because of the ordering, only the first entry at or after the requestor's lowest key needs to
  // be checked.
  return first != transfers_.end() && first->first.first == requestor;
}

std::optional<SelectionClock::time_point> IncrTransfers::next_deadline() const {
  // This is empty when no transfer is open, and then there is no deadline to wait for.
  std::optional<SelectionClock::time_point> earliest;
  for (const auto& [key, transfer] : transfers_) {
    const auto deadline = transfer.last_progress + idle_limit_;
    if (!earliest || deadline < *earliest) {
      earliest = deadline;
    }
  }
  return earliest;
}

SelectionAnswer answer_request(const SelectionRequest& request, const SelectionAtoms& atoms,
                               const std::shared_ptr<const std::string>& text,
                               IncrTransfers& transfers, SelectionClock::time_point now) {
  // Clients of the oldest conventions name no property: the target's name serves.
  const std::uint32_t property = request.property != 0 ? request.property : request.target;
  using Kind = SelectionAnswer::Kind;
  // Other selections, a missing text, or a request with neither property nor target all get the
  // empty answer.
  if (request.selection != atoms.clipboard || text == nullptr || property == 0) {
    return {};
  }
  if (request.target == atoms.targets) {
    return {Kind::Targets, property, 0};
  }
  if (request.target != atoms.utf8_string && request.target != atoms.string &&
      request.target != atoms.text) {
    return {};
  }
  // The text's bytes serve every text target, as the window's own clipboard does.
  const std::uint32_t type = request.target == atoms.string ? atoms.string : atoms.utf8_string;
  // Text that fits in one chunk goes whole, with no transfer kept.
  if (text->size() <= transfers.chunk_bytes()) {
    return {Kind::Whole, property, type};
  }
  switch (transfers.start(request.requestor, property, type, text, now)) {
  // At the transfer limit, the request is refused with the empty answer.
  case TransferStart::Refused:
    return {};
  case TransferStart::Replaced:
    log_transfer_given_up(request.requestor, TransferEnd::Replaced);
    break;
  case TransferStart::Started:
    break;
  }
  return {Kind::Incremental, property, type};
}

std::string hex_id(std::uint32_t value) {
  std::array<char, 16> text{};
  // "%#x" prints 0x before nonzero values but prints 0 plainly. The longest result, 0xffffffff,
  // fits in 16 chars with its terminator.
  std::snprintf(text.data(), text.size(), "%#x", value);
  return text.data();
}

void log_transfer_given_up(std::uint32_t requestor, TransferEnd cause) {
  // The index is the TransferEnd value, so this order must follow that enum. at() throws for any
  // value beyond these three.
  constexpr std::array<const char*, 3> CAUSES = {"idle", "window-gone", "replaced"};
  const char* why = CAUSES.at(static_cast<std::size_t>(cause));
  log::event(spdlog::level::warn, "qn_app", "剪贴板分段传输无人接收，已放弃",
             {{"requestor", hex_id(requestor)}, {"cause", why}});
}

std::vector<std::uint32_t> give_up_idle(IncrTransfers& transfers, SelectionClock::time_point now) {
  // One warning is logged for each expired transfer.
  auto requestors = transfers.expire(now);
  for (const std::uint32_t requestor : requestors) {
    log_transfer_given_up(requestor, TransferEnd::Idle);
  }
  return requestors;
}

void log_protocol_error(std::uint8_t error_code, std::uint8_t major_code, std::uint16_t minor_code,
                        std::uint32_t resource) {
  const std::string code = std::to_string(error_code);
  const std::string request = std::to_string(major_code) + "." + std::to_string(minor_code);
  log::event(spdlog::level::warn, "qn_app", "剪贴板连接收到 X 协议错误，已忽略",
             {{"error", code}, {"request", request}, {"resource", hex_id(resource)}});
}

void handle_protocol_error(IncrTransfers& transfers, std::uint8_t error_code,
                           std::uint8_t major_code, std::uint16_t minor_code,
                           std::uint32_t resource) {
  log_protocol_error(error_code, major_code, minor_code, resource);
  // Errors other than BadWindow are only logged, and they leave the transfers as they are.
  if (error_code != X_BAD_WINDOW) {
    return;
  }
  // A requestor whose window is gone takes no piece: its transfers end now rather than at the
  // idle limit. The same window's later errors find nothing left to end.
  for (std::size_t ended = transfers.forget(resource); ended > 0; --ended) {
    log_transfer_given_up(resource, TransferEnd::WindowGone);
  }
}

} // namespace qn_app::runner
