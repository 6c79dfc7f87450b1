#include "block.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <sys/mman.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QN_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QN_POISON(p, n) ((void)(p), (void)(n))
#define QN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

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

// Large chunks are mapped straight from the system rather than taken from malloc: a tree is
// built on a worker thread and freed on another, and malloc would keep its pages in the
// worker's own heap, where only that worker could reuse them and which it never gives back.
// Freed large chunks are kept here instead, already touched, for the next reader on any thread,
// up to the size of the largest tree freed while they wait (so that one document parsed again
// and again finds its pages ready) and never beyond MAX_KEPT; the rest goes back to the system
// at once. Small chunks, the first ones of every tree, stay with malloc, which reuses any
// freed heap for them.
constexpr std::size_t MAPPED_FROM = std::size_t{1} << 20;
constexpr std::size_t MAX_KEPT = std::size_t{256} << 20;

void unmap(const Chunk& c) noexcept {
  if (!c.mapped) {
    std::free(c.base);
    return;
  }
  QN_UNPOISON(c.start, c.size);
  ::munmap(c.base, c.size + PAGE);
}

class ChunkPool {
public:
  // A kept chunk of exactly `size` bytes (readers ask for the same sizes in the same order).
  bool take(std::size_t size, Chunk& out) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(kept_.rbegin(), kept_.rend(),
                           [size](const Chunk& c) { return c.size == size; });
    if (it == kept_.rend()) {
      return false;
    }
    out = *it;
    kept_.erase(std::next(it).base());
    bytes_ -= out.size;
    if (bytes_ == 0) {
      largest_tree_ = 0; // nothing waits any more
    }
    QN_UNPOISON(out.start, out.size);
    return true;
  }

  // The chunks of one freed arena, `total` bytes in all.
  void give_back(const std::vector<Chunk>& chunks, std::size_t total) noexcept {
    std::vector<Chunk> dropped;
    {
      std::lock_guard lock(mutex_);
      // Against the largest tree freed while chunks wait, not against what waits now: a
      // smaller tree read into chunks taken from here must find room to give them back.
      largest_tree_ = std::max(largest_tree_, total);
      const std::size_t limit = std::min(MAX_KEPT, largest_tree_);
      for (const Chunk& c : chunks) {
        if (!c.mapped || bytes_ + c.size > limit || !keep(c)) {
          dropped.push_back(c);
          continue;
        }
        bytes_ += c.size;
        QN_POISON(c.start, c.size);
      }
    }
    for (const Chunk& c : dropped) {
      unmap(c);
    }
  }

  // Everything kept goes back to the system (before a mapping that failed is tried again).
  bool drain() noexcept {
    std::vector<Chunk> all;
    {
      std::lock_guard lock(mutex_);
      all.swap(kept_);
      bytes_ = 0;
      largest_tree_ = 0;
    }
    for (const Chunk& c : all) {
      unmap(c);
    }
    return !all.empty();
  }

  std::size_t bytes() noexcept {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

private:
  bool keep(const Chunk& c) noexcept {
    try {
      kept_.push_back(c);
      return true;
    } catch (...) {
      return false;
    }
  }

  std::mutex mutex_;
  std::vector<Chunk> kept_;
  std::size_t bytes_ = 0;
  std::size_t largest_tree_ = 0;
};

ChunkPool& pool() {
  // Never destroyed: arenas may be freed by threads that outlive static destruction.
  static ChunkPool* const instance = new ChunkPool();
  return *instance;
}

// A new chunk of `size` bytes of whole pages, a kept one when there is one of that size.
Chunk map_chunk(std::size_t size) {
  Chunk c{};
  if (size < MAPPED_FROM) {
    // Whole pages inside the block: the bytes before the first page boundary stay untouched.
    c.base = static_cast<char*>(std::malloc(size + PAGE));
    if (c.base == nullptr) {
      throw std::bad_alloc();
    }
    auto at = (reinterpret_cast<std::uintptr_t>(c.base) + PAGE - 1) & ~(PAGE - 1);
    c.start = reinterpret_cast<char*>(at);
    c.size = size;
    c.mapped = false;
    return c;
  }
  if (pool().take(size, c)) {
    return c;
  }
  // Whole pages inside the mapping: the bytes before the first page boundary stay untouched
  // and so take no memory.
  const std::size_t length = size + PAGE;
  void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED && pool().drain()) {
    base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  if (base == MAP_FAILED) {
    throw std::bad_alloc();
  }
  auto at = (reinterpret_cast<std::uintptr_t>(base) + PAGE - 1) & ~(PAGE - 1);
  c.base = static_cast<char*>(base);
  c.start = reinterpret_cast<char*>(at);
  c.size = size;
  c.mapped = true;
  return c;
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
  std::size_t total = 0;
  for (const Chunk& c : chunks_) {
    clear_pages(c.start, c.size);
    total += c.mapped ? c.size : 0;
  }
  pool().give_back(chunks_, total);
}

std::size_t Arena::kept_bytes() noexcept {
  return pool().bytes();
}

void Arena::drop_kept() noexcept {
  pool().drain();
}

void Arena::new_chunk(std::size_t bytes) {
  std::size_t size = bytes > next_chunk_ ? bytes : next_chunk_;
  size = (size + PAGE - 1) & ~(PAGE - 1);
  chunks_.reserve(chunks_.size() + 1);
  const Chunk c = map_chunk(size);
  try {
    record_pages(c.start, size, this);
  } catch (...) {
    clear_pages(c.start, size);
    unmap(c);
    throw;
  }
  chunks_.push_back(c);
  cur_ = c.start;
  end_ = c.start + size;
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

char* text_block(std::string_view s, Arena* arena) {
  if (s.size() > UINT32_MAX) {
    throw std::length_error("JSON text longer than 4 GiB");
  }
  auto* to = static_cast<char*>(block_alloc(s.size(), arena));
#ifdef __SSE2__
  // Names and strings of 16 to 32 bytes, the most common of those kept beside a tree, as two
  // 16-byte pieces without a call.
  if (s.size() >= 16 && s.size() <= 32) {
    __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data()));
    __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + s.size() - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), head);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + s.size() - 16), tail);
    return to;
  }
#endif
  std::memcpy(to, s.data(), s.size());
  return to;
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
