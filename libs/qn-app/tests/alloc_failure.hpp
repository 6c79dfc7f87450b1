#pragma once
// Allocation failure on demand, for the code that must survive running out of memory.

#include <cstddef>

namespace alloc_failure {

// While alive, every allocation through operator new of at least `bytes` bytes made on this
// thread throws std::bad_alloc, as when memory runs out. Other threads are not touched.
class FailAllocations {
public:
  explicit FailAllocations(std::size_t bytes) noexcept;
  ~FailAllocations();
  FailAllocations(const FailAllocations&) = delete;
  FailAllocations& operator=(const FailAllocations&) = delete;

private:
  std::size_t previous_;
};

} // namespace alloc_failure
