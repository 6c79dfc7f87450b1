#pragma once
// Paths are bytes on Linux, but the state files and the history database hold UTF-8 text. A
// path that is UTF-8 is kept as it is; any other is written as a NUL character (which no path
// can hold) followed by the path with "%" and every byte outside a UTF-8 sequence as "%XX". The
// decoding gives back the exact bytes.

#include <string>
#include <string_view>

namespace qn_platform {

// The text form of a path's bytes: always valid UTF-8.
std::string encode_path_text(std::string_view bytes);

// The path bytes of a text written by encode_path_text; a plain text is a path as it is.
std::string decode_path_text(std::string_view text);

} // namespace qn_platform
