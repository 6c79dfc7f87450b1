#include "pages/path_set.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

namespace qn_app::pages {

namespace {

// Blocks start small (every tab's tree holds "$") and double up to this size.
constexpr std::size_t FIRST_BLOCK = 256;
constexpr std::size_t LARGEST_BLOCK = std::size_t{1} << 20;
constexpr std::size_t FIRST_SLOTS = 16;

} // namespace

PathSet::PathSet(std::initializer_list<std::string_view> paths) {
  for (std::string_view path : paths) {
    insert(path);
  }
}

PathSet::PathSet(const PathSet& other) {
  for (std::string_view path : other) {
    insert(path);
  }
}

PathSet& PathSet::operator=(const PathSet& other) {
  if (this != &other) {
    PathSet copy(other);
    *this = std::move(copy);
  }
  return *this;
}

std::uint32_t PathSet::hash_of(std::string_view path) noexcept {
  const std::uint64_t h = std::hash<std::string_view>{}(path);
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::size_t PathSet::probe(std::string_view path, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == 0 || (slot.hash == hash && entries_[slot.entry - 1] == path)) {
      return i;
    }
  }
}

bool PathSet::contains(std::string_view path) const {
  if (size_ == 0) {
    return false;
  }
  return slots_[probe(path, hash_of(path))].entry != 0;
}

bool PathSet::insert(std::string_view path) {
  // At most three quarters full, so that a probe ends soon.
  if ((size_ + 1) * 4 > slots_.size() * 3) {
    grow();
  }
  const std::uint32_t hash = hash_of(path);
  Slot& slot = slots_[probe(path, hash)];
  if (slot.entry != 0) {
    return false;
  }
  if (entries_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("too many paths");
  }
  entries_.push_back(store(path));
  slot = {hash, static_cast<std::uint32_t>(entries_.size())};
  ++size_;
  return true;
}

bool PathSet::erase(std::string_view path) {
  if (size_ == 0) {
    return false;
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = probe(path, hash_of(path));
  if (slots_[hole].entry == 0) {
    return false;
  }
  entries_[slots_[hole].entry - 1] = {};
  if (--size_ == 0) {
    clear();
    return true;
  }
  // Linear probing without tombstones: move back every later slot of the run that may sit
  // in the hole, so that no probe stops early at it.
  for (std::size_t i = (hole + 1) & mask; slots_[i].entry != 0; i = (i + 1) & mask) {
    const std::size_t home = slots_[i].hash & mask;
    if (((i - home) & mask) >= ((i - hole) & mask)) {
      slots_[hole] = slots_[i];
      hole = i;
    }
  }
  slots_[hole] = {};
  return true;
}

void PathSet::append(std::string_view path) {
  if (entries_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("too many paths");
  }
  entries_.push_back(store(path));
  appended_.push_back({hash_of(path), static_cast<std::uint32_t>(entries_.size())});
}

void PathSet::finish_appending() {
  if (appended_.empty()) {
    return;
  }
  std::size_t capacity = std::max(slots_.size(), FIRST_SLOTS);
  while ((size_ + appended_.size()) * 4 > capacity * 3) {
    capacity *= 2;
  }
  const std::size_t mask = capacity - 1;
  // The paths already in come first, so that a repeat of one of them is the one dropped.
  std::vector<Slot> all;
  all.reserve(size_ + appended_.size());
  for (const Slot& slot : slots_) {
    if (slot.entry != 0) {
      all.push_back(slot);
    }
  }
  all.insert(all.end(), appended_.begin(), appended_.end());
  std::vector<Slot>().swap(appended_);
  // Stable radix sort by home slot, eleven bits at a time.
  constexpr unsigned DIGIT_BITS = 11;
  constexpr std::size_t DIGITS = std::size_t{1} << DIGIT_BITS;
  std::vector<Slot> sorted(all.size());
  for (std::size_t shift = 0; (mask >> shift) != 0; shift += DIGIT_BITS) {
    std::vector<std::size_t> start(DIGITS + 1, 0);
    for (const Slot& slot : all) {
      ++start[((slot.hash & mask) >> shift & (DIGITS - 1)) + 1];
    }
    for (std::size_t d = 1; d <= DIGITS; ++d) {
      start[d] += start[d - 1];
    }
    for (const Slot& slot : all) {
      sorted[start[(slot.hash & mask) >> shift & (DIGITS - 1)]++] = slot;
    }
    all.swap(sorted);
  }
  std::vector<Slot>().swap(sorted);
  // Placed in order of their home slots, the probes stay in memory just touched.
  slots_.assign(capacity, Slot{});
  size_ = 0;
  for (const Slot& slot : all) {
    place(slot);
  }
}

void PathSet::place(const Slot& slot) {
  Slot& at = slots_[probe(entries_[slot.entry - 1], slot.hash)];
  if (at.entry != 0) {
    entries_[slot.entry - 1] = {};
    return;
  }
  at = slot;
  ++size_;
}

bool PathSet::finish_appending_within(std::size_t max_paths) {
  if (placed_ == 0 && !appended_.empty()) {
    std::size_t capacity = std::max(slots_.size(), FIRST_SLOTS);
    while ((size_ + appended_.size()) * 4 > capacity * 3) {
      capacity *= 2;
    }
    if (capacity != slots_.size()) {
      resize_table(capacity);
    }
  }
  const std::size_t stop =
      std::min(appended_.size(), placed_ + std::max<std::size_t>(max_paths, 1));
  for (; placed_ < stop; ++placed_) {
    place(appended_[placed_]);
  }
  if (placed_ < appended_.size()) {
    return false;
  }
  std::vector<Slot>().swap(appended_);
  placed_ = 0;
  return true;
}

void PathSet::clear() noexcept {
  *this = PathSet();
}

void PathSet::grow() {
  resize_table(slots_.empty() ? FIRST_SLOTS : slots_.size() * 2);
}

void PathSet::resize_table(std::size_t capacity) {
  // The new table is complete before it replaces the old one: when memory runs out, the set
  // stays as it was.
  std::vector<Slot> table(capacity, Slot{});
  const std::size_t mask = capacity - 1;
  for (const Slot& slot : slots_) {
    if (slot.entry != 0) {
      std::size_t i = slot.hash & mask;
      while (table[i].entry != 0) {
        i = (i + 1) & mask;
      }
      table[i] = slot;
    }
  }
  slots_ = std::move(table);
}

std::string_view PathSet::store(std::string_view path) {
  if (blocks_.empty() || block_size_ - block_used_ < path.size()) {
    const std::size_t next =
        blocks_.empty() ? FIRST_BLOCK : std::min(block_size_ * 2, LARGEST_BLOCK);
    // At least one byte: an empty path still needs an address, as no data marks an erased one.
    const std::size_t size = std::max({next, path.size(), std::size_t{1}});
    // The sizes change only once the block is in: a block that could not be had must not be
    // written as if it were there.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    block_size_ = size;
    block_used_ = 0;
  }
  char* at = blocks_.back().get() + block_used_;
  if (!path.empty()) {
    std::memcpy(at, path.data(), path.size());
  }
  block_used_ += path.size();
  return {at, path.size()};
}

bool operator==(const PathSet& a, const PathSet& b) {
  return a.size() == b.size() &&
         std::ranges::all_of(a, [&](std::string_view path) { return b.contains(path); });
}

} // namespace qn_app::pages
