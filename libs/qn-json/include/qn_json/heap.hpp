#pragma once

namespace qn_json {

// The program parses and drops documents of up to 64 MiB again and again (a validation after
// every pause in typing). By default the C library hands large freed blocks straight back to
// the system, and every new text then pays a page fault for each 4 KiB it touches. This keeps
// blocks up to 32 MiB in the heap and up to 32 MiB free at the top of each thread's heap. (Trees
// of values keep their own freed pages, see the readers.) Call once at start-up, before any
// thread starts.
void keep_freed_heap_for_reuse() noexcept;

} // namespace qn_json
