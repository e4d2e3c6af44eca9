/*
 * Runs an indexed task a given number of times across a fixed set of threads. run() is start()
 * followed by wait(). start() wraps the task in a Job and, when the pool has worker threads and
 * the count is non-zero, queues it and wakes them. wait() makes the calling thread take indices
 * too, then blocks until every index has finished. Each worker repeatedly works on the front
 * queued job and drops it once no index is left to hand out. A pool of n threads starts n-1
 * workers because the caller takes part. shared() sizes itself from TARNUVO_THREADS, else the CPU
 * affinity count, else hardware_concurrency.
 */
#include "platform/core/work_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnuvo {

class WorkPool::Job {
 public:
  Job(size_t count, std::function<void(size_t)> task) : count_(count), task_(std::move(task)) {}

  // Runs tasks until none is left to take; false when there was none.
  bool work() {
    bool any = false;
    // fetch_add hands each index to exactly one thread. Whoever completes the last index sets
    // finished_ under the mutex, so a waiter cannot miss the signal.
    for (size_t i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) {
      task_(i);
      any = true;
      if (done_.fetch_add(1) + 1 == count_) {
        std::lock_guard lock(mutex_);
        finished_ = true;
        cv_.notify_all();
      }
    }
    return any;
  }
  bool exhausted() const { return next_.load() >= count_; }
  void wait() {
    std::unique_lock lock(mutex_);
    // A job with count 0 never runs a task to set finished_, so its wait returns at once.
    cv_.wait(lock, [this] { return finished_ || count_ == 0; });
  }

 private:
  const size_t count_;
  std::function<void(size_t)> task_;
  std::atomic<size_t> next_{0};
  std::atomic<size_t> done_{0};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool finished_ = false;
};

struct WorkPool::Impl {
  int threads = 1;
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::shared_ptr<Job>> jobs;
  bool stopping = false;
  std::vector<std::thread> workers;

  void loop() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping) return;
        job = jobs.front();
        // An exhausted job may still have tasks running. Its owner's shared_ptr keeps it alive
        // after it leaves the queue.
        if (job->exhausted()) {
          jobs.pop_front();
          continue;
        }
      }
      job->work();
    }
  }
};

WorkPool::WorkPool(int threads) : impl_(std::make_unique<Impl>()) {
  impl_->threads = std::max(threads, 1);
  for (int i = 1; i < impl_->threads; ++i) impl_->workers.emplace_back([this] { impl_->loop(); });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  for (std::thread& t : impl_->workers) t.join();
}

int WorkPool::threads() const { return impl_->threads; }

WorkPool& WorkPool::shared() {
  static WorkPool pool([] {
    if (const char* env = std::getenv("TARNUVO_THREADS"); env && std::atoi(env) > 0)
      return std::atoi(env);
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }());
  return pool;
}

std::shared_ptr<WorkPool::Job> WorkPool::start(size_t count, std::function<void(size_t)> task) {
  auto job = std::make_shared<Job>(count, std::move(task));
  // With no workers, the job is not queued, and wait() runs every index on the calling thread.
  if (impl_->workers.empty() || count == 0) return job;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->jobs.push_back(job);
  }
  impl_->cv.notify_all();
  return job;
}

void WorkPool::wait(Job& job) {
  job.work();
  job.wait();
}

void WorkPool::run(size_t count, std::function<void(size_t)> task) {
  std::shared_ptr<Job> job = start(count, std::move(task));
  wait(*job);
}

}  // namespace tarnuvo
