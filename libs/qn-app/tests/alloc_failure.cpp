// The test program's own operator new and delete: through malloc and free, so that every kind
// of delete finds its own kind of new (also under the address sanitizer), and failing on demand.
#include "alloc_failure.hpp"

#include <cstdlib>
#include <new>

namespace alloc_failure {
namespace {
thread_local std::size_t fail_from = 0; // 0: never
} // namespace

FailAllocations::FailAllocations(std::size_t bytes) noexcept : previous_(fail_from) {
  fail_from = bytes;
}

FailAllocations::~FailAllocations() {
  fail_from = previous_;
}

void* allocate(std::size_t size) {
  if (fail_from != 0 && size >= fail_from) {
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}

} // namespace alloc_failure

void* operator new(std::size_t size) {
  return alloc_failure::allocate(size);
}
void* operator new[](std::size_t size) {
  return alloc_failure::allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return alloc_failure::allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
