/*
 * Test code gets its fixtures here. PlatformTest makes a TempDir, then points the XDG data, cache
 * and runtime variables and HOME into it through a ScopedEnv. Members are destroyed in reverse
 * order, so the variables are restored before the folder is deleted. LogCapture attaches its own
 * sink to spdlog's default logger for as long as it lives. run_child forks the process and can
 * drop root in the child, so that permission checks apply to the code under test.
 */
#pragma once
// Shared test fixtures: a temporary folder, environment overrides, captured log events and a
// child process without root's powers.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <qn_platform/log.hpp>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qn_test {

namespace fs = std::filesystem;

class TempDir {
public:
  TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer that
    // std::string::data gives.
    std::string pattern = (fs::temp_directory_path() / "qn-platform-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = made;
    // Reachable by the unprivileged user of run_unprivileged.
    fs::permissions(path_, fs::perms(0755));
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    // Tests may narrow folders to 0555 or less. Owner rwx is added back first, on the root and on
    // every real folder below it, because remove_all could not delete their entries otherwise.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    // Every call takes an error_code, so the destructor never throws; a failed step ends the walk
    // and removal still runs.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code ignored;
      // is_directory follows links, so symbolic links are skipped to avoid changing the mode of a
      // target outside the folder.
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& p) const { return path_ / p; }

private:
  fs::path path_;
};

// Sets (or, with nullopt, unsets) environment variables for the life of the object.
class ScopedEnv {
public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void set(const std::string& name, std::optional<std::string> value) {
    // Only the first set of a name records the original value. For example, set("LC_ALL", "") and
    // then set("LC_ALL", nullopt) still restore the value from before the first call.
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      // nullopt records that the variable was absent, so the destructor unsets it rather than
      // setting it to empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    apply(name, value);
  }
  ~ScopedEnv() {
    for (auto& [name, value] : saved_) {
      apply(name, value);
    }
  }

private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

struct LogRecord {
  std::string target;
  spdlog::level::level_enum level;
  std::string text;
};

class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
  std::vector<LogRecord> records;

protected:
  // The logger name is stored as the target, and the unformatted payload as the text, which is
  // what with_message prefix-matches.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    records.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                       std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}
};

// Collects every event written while it lives (all levels).
class LogCapture {
public:
  LogCapture() : sink_(std::make_shared<CaptureSink>()) {
    qn_platform::log::forget_repeats();
    auto logger = spdlog::default_logger();
    old_level_ = logger->level();
    // Trace lets events of every level reach the sink. The previous level is restored in the
    // destructor.
    logger->set_level(spdlog::level::trace);
    logger->sinks().push_back(sink_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() {
    auto logger = spdlog::default_logger();
    auto& sinks = logger->sinks();
    // The sink is removed by shared_ptr equality, so only this capture's sink leaves the logger.
    std::erase(sinks, sink_);
    logger->set_level(old_level_);
  }
  // The reference points into the sink, which lives only as long as this capture.
  const std::vector<LogRecord>& records() const { return sink_->records; }
  void clear() { sink_->records.clear(); }

  // The events whose text starts with the message.
  std::vector<LogRecord> with_message(std::string_view message) const {
    std::vector<LogRecord> out;
    for (const LogRecord& r : records()) {
      if (std::string_view(r.text).starts_with(message)) {
        out.push_back(r);
      }
    }
    return out;
  }

private:
  std::shared_ptr<CaptureSink> sink_;
  spdlog::level::level_enum old_level_;
};

inline void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  // trunc replaces any earlier content, so rewriting a shorter text leaves no tail.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string rather than an error.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> list_dir(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted, so tests can compare listings regardless of the order the directory returns.
  std::sort(names.begin(), names.end());
  return names;
}

inline constexpr uid_t NOBODY = 65534;

// Runs the body in a child process and gives its exit status (the body's return value), or -1
// when it did not exit normally. With `unprivileged`, a child of root first becomes the user
// "nobody", so that file permissions hold.
inline int run_child(const std::function<int()>& body, bool unprivileged) {
  // Buffered output is flushed before fork; otherwise the parent and the child would both write
  // it.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (unprivileged && ::geteuid() == 0) {
      // Supplementary groups and the gid are dropped before the uid, because after setuid the
      // child may no longer change them. Exit code 100 reports that the drop failed.
      if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) {
        ::_exit(100);
      }
    }
    // _exit skips static destructors and atexit handlers in the child, so stdio is flushed by hand
    // first.
    int code = body();
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  // -1 covers a failed fork, a failed wait, and a child ended by a signal.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

inline int run_unprivileged(const std::function<int()>& body) {
  return run_child(body, true);
}

} // namespace qn_test

namespace qn_test {

// Points the known folders and the runtime folder into a fresh temporary folder.
class PlatformTest : public ::testing::Test {
protected:
  PlatformTest() {
    // Only the runtime folder is created; the others are left for the code under test to make.
    env.set("XDG_DATA_HOME", (tmp / "roaming").string());
    env.set("XDG_CACHE_HOME", (tmp / "local").string());
    env.set("XDG_RUNTIME_DIR", (tmp / "run").string());
    env.set("HOME", (tmp / "home").string());
    fs::create_directories(tmp / "run");
  }
  TempDir tmp;
  ScopedEnv env;
};

} // namespace qn_test
