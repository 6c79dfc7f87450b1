#include "runtime/selection_transfers.hpp"

#include <algorithm>
#include <limits>

namespace qn_app::runner {

std::size_t max_property_bytes(std::size_t max_request_units) {
  const std::size_t request_bytes = max_request_units * 4;
  return request_bytes > CHANGE_PROPERTY_HEADER_BYTES ? request_bytes - CHANGE_PROPERTY_HEADER_BYTES
                                                      : 0;
}

ClipboardRoute route_for(std::size_t text_bytes, std::size_t max_property_bytes) {
  return text_bytes <= max_property_bytes ? ClipboardRoute::Window
                                          : ClipboardRoute::IncrementalOwner;
}

std::uint32_t incr_announced_size(std::size_t text_bytes) {
  constexpr std::size_t LARGEST = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::min(text_bytes, LARGEST));
}

IncrTransfers::IncrTransfers(std::size_t chunk_bytes, SelectionClock::duration idle_limit)
    : chunk_bytes_(std::max<std::size_t>(chunk_bytes, 1)), idle_limit_(idle_limit) {}

void IncrTransfers::start(std::uint32_t requestor, std::uint32_t property, std::uint32_t type,
                          std::shared_ptr<const std::string> text, SelectionClock::time_point now) {
  transfers_[{requestor, property}] = Transfer{type, std::move(text), 0, now};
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
  const std::size_t size = std::min(chunk_bytes_, all.size() - transfer.sent);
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
  return first != transfers_.end() && first->first.first == requestor;
}

std::optional<SelectionClock::time_point> IncrTransfers::next_deadline() const {
  std::optional<SelectionClock::time_point> earliest;
  for (const auto& [key, transfer] : transfers_) {
    const auto deadline = transfer.last_progress + idle_limit_;
    if (!earliest || deadline < *earliest) {
      earliest = deadline;
    }
  }
  return earliest;
}

} // namespace qn_app::runner
