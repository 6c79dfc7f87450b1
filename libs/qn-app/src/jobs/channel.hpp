#pragma once
// Unbounded multi-producer, multi-consumer channels: the only queues between the window thread
// and the workers. Both ends are copyable handles onto one shared queue; the channel closes
// for the receivers when the last sender is gone (after the queue is drained) and for the
// senders when the last receiver is gone.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qn_app::channel {

namespace detail {
template <class T> struct Shared {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 0;
  std::size_t receivers = 0;
};
} // namespace detail

template <class T> class Sender;
template <class T> class Receiver;
template <class T> std::pair<Sender<T>, Receiver<T>> unbounded();

template <class T> class Sender {
public:
  Sender() = default;
  Sender(const Sender& o) : shared_(o.shared_) { attach(); }
  Sender(Sender&& o) noexcept : shared_(std::move(o.shared_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(shared_, o.shared_);
    return *this;
  }
  ~Sender() { detach(); }

  // Queues the value; when no receiver is left it comes back unsent.
  std::expected<void, T> send(T value) const {
    if (!shared_) {
      return std::unexpected(std::move(value));
    }
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->receivers == 0) {
        return std::unexpected(std::move(value));
      }
      shared_->queue.push_back(std::move(value));
    }
    shared_->ready.notify_one();
    return {};
  }

  bool valid() const noexcept { return shared_ != nullptr; }

  // Calls fn on each value still waiting in the queue, under the queue's lock: no receiver
  // takes a value while fn looks at it.
  template <class Fn> void for_each_queued(Fn&& fn) const {
    if (!shared_) {
      return;
    }
    std::lock_guard lock(shared_->mutex);
    for (T& value : shared_->queue) {
      fn(value);
    }
  }

private:
  explicit Sender(std::shared_ptr<detail::Shared<T>> shared) : shared_(std::move(shared)) {
    attach();
  }
  void attach() {
    if (shared_) {
      std::lock_guard lock(shared_->mutex);
      ++shared_->senders;
    }
  }
  void detach() noexcept {
    if (!shared_) {
      return;
    }
    bool last = false;
    {
      std::lock_guard lock(shared_->mutex);
      last = --shared_->senders == 0;
    }
    if (last) {
      // Blocked receivers wake up and see the channel closed.
      shared_->ready.notify_all();
    }
    shared_.reset();
  }

  std::shared_ptr<detail::Shared<T>> shared_;
  friend std::pair<Sender<T>, Receiver<T>> unbounded<T>();
};

template <class T> class Receiver {
public:
  Receiver() = default;
  Receiver(const Receiver& o) : shared_(o.shared_) { attach(); }
  Receiver(Receiver&& o) noexcept : shared_(std::move(o.shared_)) {}
  Receiver& operator=(Receiver o) noexcept {
    std::swap(shared_, o.shared_);
    return *this;
  }
  ~Receiver() { detach(); }

  // Waits for the next value; none once every sender is gone and the queue is empty.
  std::optional<T> receive() const {
    if (!shared_) {
      return std::nullopt;
    }
    std::unique_lock lock(shared_->mutex);
    shared_->ready.wait(lock, [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    return pop(lock);
  }

  // Waits for the next value until `deadline`; none when the time runs out first or every
  // sender is gone and the queue is empty.
  template <class Clock, class Duration>
  std::optional<T> receive_until(std::chrono::time_point<Clock, Duration> deadline) const {
    if (!shared_) {
      return std::nullopt;
    }
    std::unique_lock lock(shared_->mutex);
    shared_->ready.wait_until(lock, deadline,
                              [&] { return !shared_->queue.empty() || shared_->senders == 0; });
    return pop(lock);
  }

  // The next value when one is waiting; never blocks.
  std::optional<T> try_receive() const {
    if (!shared_) {
      return std::nullopt;
    }
    std::unique_lock lock(shared_->mutex);
    return pop(lock);
  }

  bool valid() const noexcept { return shared_ != nullptr; }

private:
  explicit Receiver(std::shared_ptr<detail::Shared<T>> shared) : shared_(std::move(shared)) {
    attach();
  }
  std::optional<T> pop(std::unique_lock<std::mutex>&) const {
    if (shared_->queue.empty()) {
      return std::nullopt;
    }
    std::optional<T> out(std::move(shared_->queue.front()));
    shared_->queue.pop_front();
    return out;
  }
  void attach() {
    if (shared_) {
      std::lock_guard lock(shared_->mutex);
      ++shared_->receivers;
    }
  }
  void detach() noexcept {
    if (!shared_) {
      return;
    }
    std::deque<T> orphaned;
    {
      std::lock_guard lock(shared_->mutex);
      if (--shared_->receivers == 0) {
        // Nobody can take these any more; free them now rather than with the last sender.
        orphaned.swap(shared_->queue);
      }
    }
    shared_.reset();
  }

  std::shared_ptr<detail::Shared<T>> shared_;
  friend std::pair<Sender<T>, Receiver<T>> unbounded<T>();
};

// A new channel with one sender and one receiver.
template <class T> std::pair<Sender<T>, Receiver<T>> unbounded() {
  auto shared = std::make_shared<detail::Shared<T>>();
  return {Sender<T>(shared), Receiver<T>(shared)};
}

} // namespace qn_app::channel
