// A small pool of worker threads for work split into independent tasks: a list scoring the
// records of its fuzzy search in chunks.
//
// A job is a count of tasks and a function run once per task number, each on some thread of the
// pool. start() hands a job to the workers and returns at once, so the caller can go on (reading
// the next records) meanwhile; wait() makes the caller work on the job's remaining tasks too and
// returns when every task has finished. Tasks must not throw and must not wait for other jobs.
//
// Thread safety: any thread may start and wait for jobs; jobs run in the order they were started.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace tarnuvo {

class WorkPool {
 public:
  class Job;

  // A pool in which `threads` threads work on a job, the waiting caller counted: threads - 1
  // workers (none for 1).
  explicit WorkPool(int threads);
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  int threads() const;

  // The process's pool, started on first use: one thread per core this process may run on, or
  // TARNUVO_THREADS when that is set to a number from 1 up.
  static WorkPool& shared();

  // Starts task(0) .. task(count - 1) on the workers.
  std::shared_ptr<Job> start(size_t count, std::function<void(size_t)> task);
  // Runs the job's tasks that no worker has taken yet on this thread, then waits for the rest.
  void wait(Job& job);
  // start() and wait() in one.
  void run(size_t count, std::function<void(size_t)> task);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnuvo
