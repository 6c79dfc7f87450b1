#pragma once
// Readable test failures for ConvertError.

#include "qn_convert/convert.hpp"

#include <ostream>

namespace qn_convert {
inline void PrintTo(const ConvertError& e, std::ostream* os) {
  *os << "ConvertError{kind=" << static_cast<int>(e.kind) << ", \"" << e.display() << "\"}";
}
} // namespace qn_convert
