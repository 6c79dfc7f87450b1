#pragma once
// Heap blocks behind JsonValue: container blocks and long texts. Each block is preceded by
// the arena it came from, or null for a plain malloc block. A reader allocates a whole
// document from one arena by bumping a pointer; the arena counts its live blocks and frees
// its chunks when the last one goes, so values stay independently owned.

#include <atomic>
#include <cstddef>
#include <vector>

namespace qn_json::detail {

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

private:
  static constexpr std::size_t RESERVE = std::size_t{1} << 48;
  Arena() = default;
  ~Arena();
  void new_chunk(std::size_t bytes);
  std::atomic<std::size_t> refs_{1 + RESERVE};
  std::size_t allocated_ = 0;
  std::vector<char*> chunks_;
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

// Every block is preceded by its arena (null for a plain malloc block).
inline constexpr std::size_t BLOCK_HEADER = sizeof(Arena*);

void* heap_block_alloc(std::size_t bytes);

// The arena a block came from, or null.
inline Arena* block_arena(const void* p) noexcept {
  return *reinterpret_cast<Arena* const*>(static_cast<const char*>(p) - BLOCK_HEADER);
}

inline void* block_alloc(std::size_t bytes, Arena* arena = nullptr) {
  if (arena == nullptr) {
    return heap_block_alloc(bytes);
  }
  char* base = static_cast<char*>(arena->allocate(BLOCK_HEADER + bytes));
  *reinterpret_cast<Arena**>(base) = arena;
  return base + BLOCK_HEADER;
}
// Grows a block; an arena block moves to the plain heap.
void* block_realloc(void* p, std::size_t old_bytes, std::size_t new_bytes);
void block_free(void* p) noexcept;
void block_free(void* p, ReleaseBatch& batch) noexcept;

} // namespace qn_json::detail
