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
  // A new arena holding one reference for its creator.
  static Arena* create();
  void* allocate(std::size_t bytes);
  // Drops n references; the last one frees the arena.
  void release(std::size_t n) noexcept;

private:
  Arena() = default;
  ~Arena();
  std::atomic<std::size_t> refs_{1};
  std::vector<char*> chunks_;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  std::size_t next_chunk_ = 64 * 1024;
};

// Releases arena references in batches while a tree of values is freed.
class ReleaseBatch {
public:
  ~ReleaseBatch() { flush(); }
  void add(Arena* arena) noexcept {
    if (arena != arena_) {
      flush();
      arena_ = arena;
    }
    ++count_;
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

void* block_alloc(std::size_t bytes, Arena* arena = nullptr);
// Grows a block; an arena block moves to the plain heap.
void* block_realloc(void* p, std::size_t old_bytes, std::size_t new_bytes);
void block_free(void* p) noexcept;
void block_free(void* p, ReleaseBatch& batch) noexcept;

} // namespace qn_json::detail
