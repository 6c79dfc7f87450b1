#pragma once
// Start-up: the window icon compiled into the program.

#include "runtime/runner.hpp"

#include <optional>
#include <span>

namespace qn_app {

// The 128 by 128 PNG window icon compiled into the program.
std::span<const unsigned char> embedded_window_icon();

// Decodes a PNG window icon: 8-bit RGBA as it is, 8-bit RGB widened with alpha 255; anything
// else, or bytes that do not decode, give no icon and a warning.
std::optional<runner::WindowIcon> decode_window_icon(std::span<const unsigned char> png);

} // namespace qn_app
