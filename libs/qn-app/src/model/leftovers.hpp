#pragma once
// Replaced texts and trees on their way out. Freeing a 60 MiB tree takes tens of milliseconds,
// so the window thread collects what it lets go of and hands it to a releasing thread.

#include "model/shared_text.hpp"
#include "model/shared_value.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace qn_app {

class Leftovers {
public:
  void add(SharedText& text) {
    if (auto held = text.take()) {
      items_.push_back(std::move(held));
    }
  }
  void add(SharedValue& value) {
    if (auto held = value.take()) {
      items_.push_back(std::move(held));
    }
  }
  template <class T> void add_whole(T&& thing) {
    items_.push_back(std::make_shared<const std::decay_t<T>>(std::forward<T>(thing)));
  }

  bool empty() const noexcept { return items_.empty(); }
  std::vector<std::shared_ptr<const void>> take() noexcept { return std::exchange(items_, {}); }

private:
  std::vector<std::shared_ptr<const void>> items_;
};

} // namespace qn_app
