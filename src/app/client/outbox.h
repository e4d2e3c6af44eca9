// What the client sends the session goes out in order on a thread of its own, so that the GUI
// thread never waits on the network: the user's actions and answers, and the pieces of an upload
// ahead of its dialog's answer and of whatever the user did after it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tarnuvo::client {

class Outbox {
 public:
  Outbox();
  // Runs nothing more that was queued; waits for the job in hand.
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Runs `job` on the sending thread after every job posted before it (any thread).
  void post(std::function<void()> job);
  // With nothing queued or in hand, runs `now` on the calling thread, and is done when it
  // succeeds (it must not wait); else, or when it fails, posts `job`.
  void post(std::function<void()> job, const std::function<bool()>& now);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable more_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  bool busy_ = false;  // a job in hand
  std::thread thread_;
};

}  // namespace tarnuvo::client
