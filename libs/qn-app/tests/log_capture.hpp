/*
 * Replaces spdlog's default logger with one that writes, at every level, into a ring buffer
 * holding the last 1000 formatted lines. The destructor puts the earlier logger back, and lines()
 * returns the kept lines without their line endings.
 */
#pragma once
// Captures the events written to the process-wide logger while it lives.

#include <memory>
#include <qn_platform/log.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include <string>
#include <vector>

class LogCapture {
public:
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1000)) {
    qn_platform::log::forget_repeats();
    // Kept before the swap below, so the destructor can restore it.
    previous_ = spdlog::default_logger();
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    logger->set_level(spdlog::level::trace);
    sink_->set_pattern("%l %n: %v");
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  // Without copies, only one destructor restores the logger.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Lines as "<level> <target>: <message> <fields>".
  std::vector<std::string> lines() const {
    auto out = sink_->last_formatted();
    for (auto& line : out) {
      // Drops the line ending that each formatted line carries.
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
      }
    }
    return out;
  }

private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};
