#include "block.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

namespace qn_json::detail {

namespace {

constexpr std::size_t PAGE = std::size_t{1} << ARENA_PAGE_BITS;
constexpr std::size_t MAX_CHUNK = 8u << 20;

// The owner of every arena page, by address: a fixed top level over 47-bit user addresses,
// leaves made on first use and kept. Pages are recorded by the thread that allocates them and
// read by whichever thread frees a block later; the value reaches that thread through the
// program's own synchronisation, which orders the record before the read.
constexpr unsigned ADDRESS_BITS = 47;
constexpr unsigned LEAF_BITS = 16;
constexpr unsigned TOP_BITS = ADDRESS_BITS - ARENA_PAGE_BITS - LEAF_BITS;
// Entries hold the owner's address with every bit inverted (0: no owner), so that the table
// does not keep a forgotten arena reachable for the leak checker.
using Leaf = std::atomic<std::uintptr_t>[std::size_t{1} << LEAF_BITS];
std::atomic<Leaf*> owner_table[std::size_t{1} << TOP_BITS];

std::atomic<std::uintptr_t>* owner_slot(std::uintptr_t page, bool create) {
  std::uintptr_t top = page >> LEAF_BITS;
  if (top >= (std::uintptr_t{1} << TOP_BITS)) {
    return nullptr;
  }
  Leaf* leaf = owner_table[top].load(std::memory_order_acquire);
  if (leaf == nullptr) {
    if (!create) {
      return nullptr;
    }
    auto* fresh = static_cast<Leaf*>(std::calloc(1, sizeof(Leaf)));
    if (fresh == nullptr) {
      throw std::bad_alloc();
    }
    if (owner_table[top].compare_exchange_strong(leaf, fresh, std::memory_order_acq_rel)) {
      leaf = fresh;
    } else {
      std::free(fresh);
    }
  }
  return &(*leaf)[page & ((std::uintptr_t{1} << LEAF_BITS) - 1)];
}

void record_pages(char* start, std::size_t size, Arena* owner) {
  auto first = reinterpret_cast<std::uintptr_t>(start) >> ARENA_PAGE_BITS;
  for (std::uintptr_t page = first; page < first + size / PAGE; ++page) {
    std::atomic<std::uintptr_t>* slot = owner_slot(page, true);
    if (slot == nullptr) {
      throw std::bad_alloc();
    }
    slot->store(~reinterpret_cast<std::uintptr_t>(owner), std::memory_order_release);
  }
}

// Forgets the pages that were recorded (all of them, or those before a failure).
void clear_pages(char* start, std::size_t size) noexcept {
  auto first = reinterpret_cast<std::uintptr_t>(start) >> ARENA_PAGE_BITS;
  for (std::uintptr_t page = first; page < first + size / PAGE; ++page) {
    if (std::atomic<std::uintptr_t>* slot = owner_slot(page, false)) {
      slot->store(0, std::memory_order_release);
    }
  }
}

} // namespace

Arena* arena_of(const void* p) noexcept {
  std::atomic<std::uintptr_t>* slot =
      owner_slot(reinterpret_cast<std::uintptr_t>(p) >> ARENA_PAGE_BITS, false);
  std::uintptr_t bits = slot == nullptr ? 0 : slot->load(std::memory_order_acquire);
  return bits == 0 ? nullptr : reinterpret_cast<Arena*>(~bits);
}

Arena* Arena::create() {
  return new Arena();
}

Arena::~Arena() {
  for (const Chunk& c : chunks_) {
    clear_pages(c.start, c.size);
    std::free(c.base);
  }
}

void Arena::new_chunk(std::size_t bytes) {
  std::size_t size = bytes > next_chunk_ ? bytes : next_chunk_;
  size = (size + PAGE - 1) & ~(PAGE - 1);
  chunks_.reserve(chunks_.size() + 1);
  // Whole pages inside the block: the bytes before the first page boundary stay untouched.
  char* base = static_cast<char*>(std::malloc(size + PAGE));
  if (base == nullptr) {
    throw std::bad_alloc();
  }
  auto at = (reinterpret_cast<std::uintptr_t>(base) + PAGE - 1) & ~(PAGE - 1);
  char* start = reinterpret_cast<char*>(at);
  try {
    record_pages(start, size, this);
  } catch (...) {
    clear_pages(start, size);
    std::free(base);
    throw;
  }
  chunks_.push_back({base, start, size});
  cur_ = start;
  end_ = start + size;
  if (next_chunk_ < MAX_CHUNK) {
    next_chunk_ *= 2;
  }
}

void Arena::finish() noexcept {
  release(RESERVE - allocated_ + 1);
}

void Arena::release(std::size_t n) noexcept {
  if (refs_.fetch_sub(n, std::memory_order_acq_rel) == n) {
    delete this;
  }
}

void* heap_block_alloc(std::size_t bytes) {
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  return p;
}

void* block_realloc(void* p, std::size_t old_bytes, std::size_t new_bytes) {
  if (p == nullptr) {
    return block_alloc(new_bytes);
  }
  if (arena_of(p) != nullptr) {
    void* moved = block_alloc(new_bytes);
    std::memcpy(moved, p, old_bytes < new_bytes ? old_bytes : new_bytes);
    block_free(p);
    return moved;
  }
  void* grown = std::realloc(p, new_bytes == 0 ? 1 : new_bytes);
  if (grown == nullptr) {
    throw std::bad_alloc();
  }
  return grown;
}

void block_free(void* p) noexcept {
  ReleaseBatch batch;
  block_free(p, batch);
}

void block_free(void* p, ReleaseBatch& batch) noexcept {
  if (p == nullptr) {
    return;
  }
  if (Arena* arena = arena_of(p)) {
    batch.add(arena);
  } else {
    std::free(p);
  }
}

} // namespace qn_json::detail
