#pragma once
// A tab's parsed value as queries see it: one immutable tree shared by reference, so that a
// query running on another thread keeps reading it, unchanged, after the tab has let it go.

#include <memory>
#include <optional>
#include <qn_json/value.hpp>
#include <utility>

namespace qn_app {

// Reads like an optional value; never changed in place, only replaced whole.
class SharedValue {
public:
  SharedValue() = default;
  SharedValue(std::nullopt_t) noexcept {} // NOLINT: as an optional converts
  SharedValue(qn_json::JsonValue value)   // NOLINT: a value converts implicitly
      : held_(std::make_shared<const std::optional<qn_json::JsonValue>>(std::move(value))) {}
  SharedValue(std::optional<qn_json::JsonValue> value) { // NOLINT
    if (value) {
      held_ = std::make_shared<const std::optional<qn_json::JsonValue>>(std::move(value));
    }
  }

  bool has_value() const noexcept { return held_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const qn_json::JsonValue& operator*() const noexcept { return **held_; }
  const qn_json::JsonValue* operator->() const noexcept { return &**held_; }
  // The value as readers that take an optional see it.
  operator const std::optional<qn_json::JsonValue>&() const noexcept { // NOLINT
    return held_ ? *held_ : none();
  }
  void reset() noexcept { held_.reset(); }

  // A handle another thread may read for as long as it likes; null without a value.
  std::shared_ptr<const qn_json::JsonValue> share() const noexcept {
    return held_ ? std::shared_ptr<const qn_json::JsonValue>(held_, &**held_) : nullptr;
  }
  // Hands the value over (to be released elsewhere) and leaves this one empty.
  std::shared_ptr<const void> take() noexcept { return std::exchange(held_, nullptr); }

private:
  static const std::optional<qn_json::JsonValue>& none() noexcept {
    static const std::optional<qn_json::JsonValue> none;
    return none;
  }

  std::shared_ptr<const std::optional<qn_json::JsonValue>> held_;
};

} // namespace qn_app
