#pragma once

#include <cstdint>
#include <string>

namespace qn_app::ui {

// A signed byte count as text: two decimals and the unit B, KB or MB ("1.50 KB", "-2.00 KB");
// there is no unit above MB.
std::string format_byte_size(std::int64_t bytes);

} // namespace qn_app::ui
