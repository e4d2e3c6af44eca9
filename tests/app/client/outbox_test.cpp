// The client's outbox: what the user does goes out in order, straight from the calling thread
// only when nothing is queued or in hand.
#include "app/client/outbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnuvo::client {
namespace {

// Waits (bounded) until `done` holds.
template <typename F>
bool wait_for(F done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(Outbox, ASendNowNeverOvertakesAJobQueuedOrInHand) {
  Outbox box;
  std::mutex mutex;
  std::vector<std::string> order;
  auto record = [&](const char* what) {
    std::lock_guard lock(mutex);
    order.push_back(what);
  };
  auto recorded = [&] {
    std::lock_guard lock(mutex);
    return order.size();
  };

  // Idle: the send goes from here, the job is not run.
  std::thread::id ran;
  box.post([&] { record("job instead of the first"); },
           [&] {
             ran = std::this_thread::get_id();
             record("first, sent now");
             return true;
           });
  EXPECT_EQ(ran, std::this_thread::get_id());

  // A job in hand (held until the gate opens): the next one may not go now, and goes after it.
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  std::atomic<bool> started{false};
  box.post([&] {
    started = true;
    open.wait();
    record("upload");
  });
  ASSERT_TRUE(wait_for([&] { return started.load(); }));
  bool tried = false;
  box.post([&] { record("key after the upload"); },
           [&] {
             tried = true;
             return true;
           });
  EXPECT_FALSE(tried) << "sent now while a job was in hand";
  gate.set_value();

  // A send that cannot go now (the connection busy) is queued in its turn.
  box.post([&] { record("answer, queued"); }, [] { return false; });
  ASSERT_TRUE(wait_for([&] { return recorded() == 4; }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<std::string>{"first, sent now", "upload", "key after the upload",
                                             "answer, queued"}));
}

}  // namespace
}  // namespace tarnuvo::client
