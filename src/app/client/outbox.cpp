/*
 * One worker thread takes jobs in FIFO order under one mutex. While it runs a job, busy_ is set,
 * so the inline path of the second `post` runs only when nothing is queued or running.
 */
#include "app/client/outbox.h"

namespace tarnuvo::client {

Outbox::Outbox() : thread_([this] { run(); }) {}

Outbox::~Outbox() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    // Queued jobs that have not started are dropped; join waits only for the one running.
    jobs_.clear();
  }
  more_.notify_all();
  thread_.join();
}

void Outbox::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    jobs_.push_back(std::move(job));
  }
  more_.notify_one();
}

void Outbox::post(std::function<void()> job, const std::function<bool()>& now) {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    // Under the lock: the sending thread takes no job meanwhile, so the order holds.
    if (jobs_.empty() && !busy_ && now()) return;
    jobs_.push_back(std::move(job));
  }
  more_.notify_one();
}

void Outbox::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      more_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      // Once stopping, no further job is taken.
      if (stop_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
    }
    // The job runs outside the lock, so other threads can keep posting.
    job();
    std::lock_guard lock(mutex_);
    busy_ = false;
  }
}

}  // namespace tarnuvo::client
