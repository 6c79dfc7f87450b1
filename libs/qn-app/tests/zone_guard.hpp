#pragma once
// Sets the TZ variable for the length of a test and puts the old value back.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace qn_test {

class ZoneGuard {
public:
  ZoneGuard() {
    if (const char* tz = std::getenv("TZ")) {
      saved_ = tz;
    }
  }
  ~ZoneGuard() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

  // A POSIX TZ text such as "<+08>-8" (eight hours east) or a zone name.
  void set(const char* tz) { ::setenv("TZ", tz, 1); }

private:
  std::optional<std::string> saved_;
};

} // namespace qn_test
