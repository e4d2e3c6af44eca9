// Holds a worker thread at a chosen point until the test lets it go: the worker waits on a
// condition, not in a polling loop.
#pragma once

#include <condition_variable>
#include <mutex>

namespace tarnuvo::test_support {

class Gate {
 public:
  // Shut: the next wait() holds its thread until open().
  void shut() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = true;
};

}  // namespace tarnuvo::test_support
