// Peak memory of a piece of work: run in a forked child (so that what the test process used
// before does not hide it), measured as the child's peak resident size above the same child's
// size before the work began.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace tarnuvo::testing {

// The bytes the work added to the peak resident size, or -1 when the child failed (crashed,
// was killed, or `work` answered false).
inline long long peak_memory_of(const std::function<bool()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::close(pipe_fds[0]);
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    const bool ok = work();
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    const long long added = (after.ru_maxrss - before.ru_maxrss) * 1024LL;
    const bool sent = ::write(pipe_fds[1], &added, sizeof added) == sizeof added;
    std::_Exit(ok && sent ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  long long added = -1;
  if (::read(pipe_fds[0], &added, sizeof added) != sizeof added) added = -1;
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? added : -1;
}

}  // namespace tarnuvo::testing
