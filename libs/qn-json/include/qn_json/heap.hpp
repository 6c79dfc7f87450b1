#pragma once

namespace qn_json {

// The program parses and drops documents of up to 64 MiB again and again (a validation after
// every pause in typing). By default the C library hands large freed blocks straight back to
// the system, and every new document then pays a page fault for each 4 KiB it touches, which
// costs more than the parse itself. This keeps up to 256 MiB of freed heap for reuse. Call once
// at start-up, before any thread starts.
void keep_freed_heap_for_reuse() noexcept;

} // namespace qn_json
