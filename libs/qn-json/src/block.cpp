#include "block.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

namespace qn_json::detail {

namespace {

constexpr std::size_t HEADER = BLOCK_HEADER;
constexpr std::size_t MAX_CHUNK = 8u << 20;

Arena*& owner_of(void* p) noexcept {
  return *reinterpret_cast<Arena**>(static_cast<char*>(p) - HEADER);
}

} // namespace

Arena* Arena::create() {
  return new Arena();
}

Arena::~Arena() {
  for (char* c : chunks_) {
    std::free(c);
  }
}

void Arena::new_chunk(std::size_t bytes) {
  std::size_t size = bytes > next_chunk_ ? bytes : next_chunk_;
  char* chunk = static_cast<char*>(std::malloc(size));
  if (chunk == nullptr) {
    throw std::bad_alloc();
  }
  chunks_.push_back(chunk);
  cur_ = chunk;
  end_ = chunk + size;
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
  auto* base = static_cast<char*>(std::malloc(HEADER + bytes));
  if (base == nullptr) {
    throw std::bad_alloc();
  }
  *reinterpret_cast<Arena**>(base) = nullptr;
  return base + HEADER;
}

void* block_realloc(void* p, std::size_t old_bytes, std::size_t new_bytes) {
  if (p == nullptr) {
    return block_alloc(new_bytes);
  }
  if (owner_of(p) != nullptr) {
    void* moved = block_alloc(new_bytes);
    std::memcpy(moved, p, old_bytes < new_bytes ? old_bytes : new_bytes);
    block_free(p);
    return moved;
  }
  char* base =
      static_cast<char*>(std::realloc(static_cast<char*>(p) - HEADER, HEADER + new_bytes));
  if (base == nullptr) {
    throw std::bad_alloc();
  }
  return base + HEADER;
}

void block_free(void* p) noexcept {
  ReleaseBatch batch;
  block_free(p, batch);
}

void block_free(void* p, ReleaseBatch& batch) noexcept {
  if (p == nullptr) {
    return;
  }
  if (Arena* arena = owner_of(p)) {
    batch.add(arena);
  } else {
    std::free(static_cast<char*>(p) - HEADER);
  }
}

} // namespace qn_json::detail
