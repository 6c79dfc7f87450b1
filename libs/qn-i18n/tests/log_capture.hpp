#pragma once
// Catches the catalog's log events: replaces the logger of the catalog's target with one that
// records level and message, for as long as the capture lives.

#include "qn_i18n/catalog.hpp"

#include <memory>
#include <mutex>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <string>
#include <vector>

namespace qn_i18n_test {

struct LogEvent {
  spdlog::level::level_enum level;
  std::string message;
};

class RecordingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
  std::vector<LogEvent> events;

protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    events.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}
};

class LogCapture {
public:
  LogCapture() : sink_(std::make_shared<RecordingSink>()) {
    const std::string name(qn_i18n::catalog::LOG_TARGET);
    spdlog::drop(name);
    auto logger = std::make_shared<spdlog::logger>(name, sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::register_logger(logger);
  }
  ~LogCapture() { spdlog::drop(std::string(qn_i18n::catalog::LOG_TARGET)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogEvent>& events() const { return sink_->events; }
  void clear() { sink_->events.clear(); }

private:
  std::shared_ptr<RecordingSink> sink_;
};

} // namespace qn_i18n_test
