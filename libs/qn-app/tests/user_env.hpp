#pragma once
// Points the user's folders (data, cache, runtime) at a fresh temporary folder and sets the
// language variables for the life of a test, restoring everything afterwards.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

class UserEnv {
public:
  explicit UserEnv(std::optional<std::string> lang = std::string("C")) {
    namespace fs = std::filesystem;
    root_ = fs::temp_directory_path() /
            ("qn-app-env-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(root_);
    fs::create_directories(root_ / "runtime");
    set("XDG_DATA_HOME", (root_ / "roaming").string());
    set("XDG_CACHE_HOME", (root_ / "local").string());
    set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    set("LC_ALL", std::nullopt);
    set("LC_MESSAGES", std::nullopt);
    set("LANG", std::move(lang));
  }
  ~UserEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      apply(it->first, it->second);
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  UserEnv(const UserEnv&) = delete;
  UserEnv& operator=(const UserEnv&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // Sets (or with nullopt unsets) a variable until the end of the test.
  void set(const std::string& name, std::optional<std::string> value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    apply(name, value);
  }

private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  static inline int counter_ = 0;
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
