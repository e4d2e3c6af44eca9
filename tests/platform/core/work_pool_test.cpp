#include "platform/core/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tarnuvo {
namespace {

// Every task runs exactly once, whether the workers or the waiting caller take it, and jobs
// started by several threads at once do not mix.
TEST(WorkPool, EveryTaskRunsOnceAndWaitReturnsWhenAllHaveRun) {
  for (int threads : {1, 4}) {
    WorkPool pool(threads);
    EXPECT_EQ(pool.threads(), threads);
    std::vector<std::atomic<int>> runs(1000);
    auto job = pool.start(runs.size(), [&](size_t i) { runs[i].fetch_add(1); });
    std::this_thread::yield();  // the caller goes on meanwhile
    pool.wait(*job);
    for (auto& r : runs) EXPECT_EQ(r.load(), 1);

    std::vector<std::thread> callers;
    std::vector<std::vector<int>> seen(3, std::vector<int>(200));
    for (size_t c = 0; c < seen.size(); ++c)
      callers.emplace_back([&, c] { pool.run(200, [&, c](size_t i) { seen[c][i] += 1; }); });
    for (std::thread& t : callers) t.join();
    for (const auto& s : seen)
      for (int n : s) EXPECT_EQ(n, 1);
    pool.run(0, [](size_t) { FAIL(); });  // nothing to do
  }
}

}  // namespace
}  // namespace tarnuvo
