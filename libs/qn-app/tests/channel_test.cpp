/*
 * Tests an unbounded multi-producer, multi-consumer channel whose sender and receiver copies share
 * one queue. The channel closes for receivers only once every sender copy is destroyed and the
 * queue is empty: `receive` blocks until a value arrives or the channel closes, `try_receive`
 * never waits, and `receive_until` waits at most until a deadline. Once every receiver is gone, a
 * send fails and returns the value in its error, and values already queued are dropped.
 */
#include "jobs/channel.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using qn_app::channel::unbounded;

// Four producers each send 5000 distinct values, p * 5000 + i, so the 20000 values must come out
// once each across the four consumers.
TEST(Channel, EveryMessageOfManyProducersReachesExactlyOneOfManyConsumers) {
  constexpr int producers = 4, consumers = 4, per_producer = 5000;
  auto [tx, rx] = unbounded<int>();
  std::vector<std::vector<int>> received(consumers);
  std::vector<std::thread> threads;
  for (int c = 0; c < consumers; ++c) {
    // Each consumer takes its own copy of `rx` and loops until `receive` returns empty, which
    // happens only after all senders are gone and the queue is drained.
    threads.emplace_back([rx = rx, &out = received[c]] {
      while (auto v = rx.receive()) {
        out.push_back(*v);
      }
    });
  }
  for (int p = 0; p < producers; ++p) {
    // Each producer owns a copy of `tx`, which is destroyed when its thread ends.
    threads.emplace_back([tx = tx, p] {
      for (int i = 0; i < per_producer; ++i) {
        ASSERT_TRUE(tx.send(p * per_producer + i));
      }
    });
  }
  // The consumers end once the last sender (ours and the producers' copies) is gone.
  { auto gone = std::move(tx); }
  for (auto& t : threads) {
    t.join();
  }
  std::vector<int> all;
  for (const auto& r : received) {
    // One producer's messages reach a consumer in the order they were sent.
    for (int p = 0; p < producers; ++p) {
      int last = -1;
      for (int v : r) {
        // Integer division recovers the producer, for example 12345 / 5000 = 2.
        if (v / per_producer == p) {
          EXPECT_LT(last, v);
          last = v;
        }
      }
    }
    all.insert(all.end(), r.begin(), r.end());
  }
  // After sorting, all[i] == i for all 20000 indices shows that no value was lost or duplicated.
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), std::size_t(producers * per_producer));
  for (int i = 0; i < producers * per_producer; ++i) {
    ASSERT_EQ(all[i], i);
  }
}

TEST(Channel, ClosesForReceiversOnlyAfterTheQueueIsDrained) {
  auto [tx, rx] = unbounded<std::string>();
  // Nothing is queued and the channel is open, so `try_receive` returns empty without waiting.
  EXPECT_FALSE(rx.try_receive());
  ASSERT_TRUE(tx.send("a"));
  ASSERT_TRUE(tx.send("b"));
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.receive(), "a");
  EXPECT_EQ(rx.try_receive(), "b");
  EXPECT_EQ(rx.receive(), std::nullopt); // closed and empty: does not block
}

TEST(Channel, ABlockedReceiverWakesWhenTheLastSenderGoes) {
  auto [tx, rx] = unbounded<int>();
  auto copy = tx;
  std::atomic<bool> returned{false};
  std::thread waiter([rx = rx, &returned] {
    EXPECT_EQ(rx.receive(), std::nullopt);
    returned = true;
  });
  { auto gone = std::move(tx); }
  // The 20 ms sleep gives the waiter time to block. It must not return yet, because `copy` still
  // keeps the channel open.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned); // one sender is still there
  { auto gone = std::move(copy); }
  waiter.join();
  EXPECT_TRUE(returned);
}

TEST(Channel, WaitingUntilADeadlineEndsWithAValueTheTimeOrTheLastSender) {
  auto [tx, rx] = unbounded<int>();
  const auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(20); };
  // Nothing is queued, so this returns empty when the 20 ms deadline passes.
  EXPECT_EQ(rx.receive_until(soon()), std::nullopt);
  ASSERT_TRUE(tx.send(3));
  EXPECT_EQ(rx.receive_until(soon()), 3);
  // The thread takes the last sender, so the channel closes once it has sent 4 and ended.
  std::thread sender([tx = std::move(tx)] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(tx.send(4));
  });
  const auto later = std::chrono::steady_clock::now() + std::chrono::hours(1);
  EXPECT_EQ(rx.receive_until(later), 4);
  sender.join();
  // Closed and empty: returns long before the deadline.
  EXPECT_EQ(rx.receive_until(later), std::nullopt);
}

TEST(Channel, SendingWithoutReceiversHandsTheValueBackAndDropsWhatWasQueued) {
  auto [tx, rx] = unbounded<std::shared_ptr<int>>();
  auto queued = std::make_shared<int>(1);
  ASSERT_TRUE(tx.send(queued));
  // Two owners: `queued` itself and the copy held in the queue.
  EXPECT_EQ(queued.use_count(), 2);
  { auto gone = std::move(rx); }
  EXPECT_EQ(queued.use_count(), 1); // nobody can receive it any more
  auto refused = tx.send(std::make_shared<int>(7));
  ASSERT_FALSE(refused);
  // The failed send carries the unsent pointer in its error.
  EXPECT_EQ(*refused.error(), 7);
}

} // namespace
