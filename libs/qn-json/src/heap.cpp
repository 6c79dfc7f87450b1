#include "qn_json/heap.hpp"

#include <malloc.h>

namespace qn_json {

void keep_freed_heap_for_reuse() noexcept {
  // Blocks up to 32 MiB come from the heap rather than fresh mappings. Each thread has a heap
  // of its own, so what a heap keeps free at its top is kept several times over.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

} // namespace qn_json
