#pragma once
// Heap blocks behind JsonValue: container blocks and long texts. A reader allocates a whole
// document from one arena by bumping a pointer; the arena counts its live blocks and frees
// its chunks when the last one goes, so values stay independently owned. Blocks carry no
// header: the arena of a block is found from its address (see arena_of), and a block that
// belongs to no arena is a plain malloc block.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qn_json::detail {

// A run of whole arena pages: small ones from malloc, large ones mapped from the system.
struct Chunk {
  char* base;       // what malloc or the mapping returned
  char* start;      // the first byte of the registered pages
  std::size_t size; // bytes from start
  bool mapped;
};

class Arena {
public:
  // A new arena for one reader, holding the reader's reference.
  static Arena* create();
  // Allocation counts blocks without atomic operations: only the creating reader allocates,
  // and until it calls finish() the arena holds a reserve of references larger than any
  // document's block count, so blocks freed meanwhile never bring the count to zero.
  void* allocate(std::size_t bytes) {
    bytes = (bytes + 7) & ~std::size_t{7};
    if (static_cast<std::size_t>(end_ - cur_) < bytes) {
      new_chunk(bytes);
    }
    void* p = cur_;
    cur_ += bytes;
    ++allocated_;
    return p;
  }
  // Blocks allocated so far.
  std::size_t allocated() const noexcept { return allocated_; }
  // The creator is done: the count becomes exact and the creator's reference is dropped.
  void finish() noexcept;
  // Drops n references; the last one frees the arena.
  void release(std::size_t n) noexcept;

  // Bytes of the freed chunks kept for the next readers.
  static std::size_t kept_bytes() noexcept;
  // Gives every kept chunk back to the system.
  static void drop_kept() noexcept;

private:
  static constexpr std::size_t RESERVE = std::size_t{1} << 48;
  Arena() = default;
  ~Arena();
  void new_chunk(std::size_t bytes);
  std::atomic<std::size_t> refs_{1 + RESERVE};
  std::size_t allocated_ = 0;
  std::vector<Chunk> chunks_;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::size_t next_chunk_ = 64 * 1024;
};

// Releases arena references in batches while a tree of values is freed.
class ReleaseBatch {
public:
  ~ReleaseBatch() { flush(); }
  void add(Arena* arena, std::size_t n = 1) noexcept {
    if (arena != arena_) {
      flush();
      arena_ = arena;
    }
    count_ += n;
  }
  void flush() noexcept {
    if (arena_ != nullptr && count_ > 0) {
      arena_->release(count_);
    }
    arena_ = nullptr;
    count_ = 0;
  }

private:
  Arena* arena_ = nullptr;
  std::size_t count_ = 0;
};

// Arena chunks cover whole pages of this size, each page recorded in a table by address.
inline constexpr unsigned ARENA_PAGE_BITS = 16;

// The arena a block came from, or null for a plain malloc block.
Arena* arena_of(const void* p) noexcept;

void* heap_block_alloc(std::size_t bytes);

inline void* block_alloc(std::size_t bytes, Arena* arena = nullptr) {
  return arena == nullptr ? heap_block_alloc(bytes) : arena->allocate(bytes);
}
// A block holding a copy of a text (of at most 4 GiB).
char* text_block(std::string_view s, Arena* arena = nullptr);
// Grows a block; an arena block moves to the plain heap.
void* block_realloc(void* p, std::size_t old_bytes, std::size_t new_bytes);
void block_free(void* p) noexcept;
void block_free(void* p, ReleaseBatch& batch) noexcept;

} // namespace qn_json::detail
