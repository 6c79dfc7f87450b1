#include "qn_app/app.hpp"

#include <cstdio>

namespace qn_app {

int run(int /*argc*/, char** /*argv*/) {
  std::puts("Quillnest 0.1.0");
  return 0;
}

} // namespace qn_app
