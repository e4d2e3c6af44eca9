/*
 * Runs the program under test both as a one-shot command and as a forked listener whose standard
 * error feeds a pipe. A reader thread appends that stream to log_ under mutex_ and signals cv_.
 * wait_log, wait_ended and stop all wake on that signal, and the constructor takes the port and
 * fingerprint from the log. RemoteUser logs in, finds its session's process in the log, then runs
 * its own reader thread. That thread records refusals, consumed counts and pictures before handing
 * each message to the headless presenter.
 */
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "server_fixture.h"

namespace tarnuvo::server::test {
namespace fs = std::filesystem;

std::string program() {
  // The TARNUVO_BIN environment variable, when set, chooses the binary.
  const char* bin = std::getenv("TARNUVO_BIN");
  return bin ? bin : "tarnuvo";
}

// Standard error is discarded; the result is the exit code, or -1 when popen fails or the child
// did not exit normally.
int ServerFixture::run(const fs::path& folder, const std::string& args, const std::string& input) {
  std::string command =
      "cd '" + folder.string() + "' && '" + program() + "' " + args + " 2>/dev/null";
  FILE* p = ::popen(command.c_str(), "w");
  if (!p) return -1;
  std::fwrite(input.data(), 1, input.size(), p);
  int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ServerFixture::ServerFixture(const std::string& extra) {
  // If adding the user fails, the constructor returns with port_ still 0, so started() is false.
  if (run(folder(), std::string("--add-user ") + kUser, std::string(kPassword) + "\n") != 0) return;
  int out[2];
  if (::pipe(out) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    // A test that dies must not leave its listener holding the test runner's output open.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    // If chdir fails, the child exits with 3 and never runs the listener outside the test's
    // folder.
    if (::chdir(folder().c_str()) != 0) ::_exit(3);
    std::string bin = program();
    std::vector<std::string> args = {bin, "--port", "0"};
    // Splits `extra` at each single space: "--login-ms 4000" appends "--login-ms" and "4000". The
    // last word runs to the end because find returns npos. An empty `extra` adds nothing.
    for (size_t pos = 0; pos < extra.size();) {
      size_t space = extra.find(' ', pos);
      args.push_back(extra.substr(pos, space - pos));
      if (space == std::string::npos) break;
      pos = space + 1;
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(bin.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent's write end is closed first, so read returns 0 once the listener and everything
  // holding its standard error have gone, and the thread then ends.
  reader_ = std::thread([this, fd = out[0]] {
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard lock(mutex_);
      log_.append(buf, static_cast<size_t>(n));
      cv_.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    // log_ended_ lets every waiter stop at once when no more output can come.
    log_ended_ = true;
    cv_.notify_all();
  });
  size_t at = wait_log("listening on 127.0.0.1:", std::chrono::seconds(20));
  if (at == std::string::npos) return;
  std::lock_guard lock(mutex_);
  port_ = std::atoi(log_.c_str() + at + std::string("listening on 127.0.0.1:").size());
  size_t f = log_.find("fingerprint (SHA-256) ");
  if (f != std::string::npos) {
    size_t start = f + std::string("fingerprint (SHA-256) ").size();
    // If no newline follows, find returns npos and substr takes the rest of the log.
    fingerprint_ = log_.substr(start, log_.find('\n', start) - start);
  }
}

// Members are destroyed after this body, so temp_ is removed only after the listener is stopped
// and the reader is joined.
ServerFixture::~ServerFixture() {
  stop(std::chrono::seconds(30));
  if (reader_.joinable()) reader_.join();
}

int ServerFixture::stop(std::chrono::milliseconds timeout) {
  // Returns -1 when the listener never started or was already stopped.
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Polls without blocking; past the deadline it sends SIGKILL and waits, and that signalled
  // status then yields -1.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::unique_lock lock(mutex_);
    // The listener's last lines come as it stops; wake on them or poll its end briefly.
    cv_.wait_for(lock, std::chrono::milliseconds(20));
  }
  // Clearing pid_ makes a later call, such as the destructor's, do nothing.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

present::ClientOptions ServerFixture::options() const {
  present::ClientOptions o;
  o.host = "127.0.0.1";
  o.port = static_cast<uint16_t>(port_);
  o.fingerprint = fingerprint_;
  return o;
}

size_t ServerFixture::wait_log(const std::string& text, std::chrono::milliseconds timeout,
                               size_t from) {
  std::unique_lock lock(mutex_);
  size_t at = std::string::npos;
  cv_.wait_for(lock, timeout, [&] {
    // `from` is clamped to the log's size, and the predicate also holds once the log has ended, so
    // a dead listener returns npos at once.
    at = log_.find(text, std::min(from, log_.size()));
    return at != std::string::npos || log_ended_;
  });
  return at;
}

std::string ServerFixture::wait_ended(size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::string last;
  cv_.wait_for(lock, timeout, [&] {
    // Rescans from the start on each wake-up. With n = 0 nothing matches, so the result is "".
    size_t count = 0, at = log_.find(" ended: ");
    for (; at != std::string::npos; at = log_.find(" ended: ", at + 1)) {
      if (++count == n) {
        size_t from = at + std::string(" ended: ").size();
        // For "ended: exit status 0, peak..." the result is "exit status 0".
        last = log_.substr(from, log_.find(',', from) - from);
        return true;
      }
    }
    return log_ended_;
  });
  return last;
}

std::string ServerFixture::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

}  // namespace tarnuvo::server::test

namespace tarnuvo::server::test {

RemoteUser::RemoteUser(ServerFixture& s) {
  // Counts the logins seen before connecting, so this login's line is the next one after those.
  const size_t logins_before = [&] {
    const std::string log = s.log();
    size_t n = 0;
    for (size_t at = log.find(" logged in from"); at != std::string::npos;
         at = log.find(" logged in from", at + 1))
      ++n;
    return n;
  }();
  std::string error;
  client_ = present::NetClient::open(s.options(), error);
  if (!client_) {
    error_ = error;
    return;
  }
  error_ = client_->login(kUser, kPassword);
  if (!error_.empty()) return;
  // "session PID: user anna logged in from ..." -- this login's line is the next one.
  size_t at = 0;
  // Each search starts past the last match: with two earlier logins, the third search lands on
  // this one.
  for (size_t i = 0; i <= logins_before; ++i) {
    at = s.wait_log(" logged in from", std::chrono::seconds(20), i == 0 ? 0 : at + 1);
    if (at == std::string::npos) break;
  }
  if (at != std::string::npos) {
    const std::string log = s.log();
    size_t line = log.rfind("session ", at);
    // Skips the 8 characters of "session ", so "session 4242: user..." gives 4242.
    if (line != std::string::npos) session_ = std::atoi(log.c_str() + line + 8);
  }
  present::NetClient* c = client_.get();
  user = present::HeadlessPresenter::connect_remote(
      [c](const ui::FromPresenter& m) { c->send(present::to_message(m)); });
  // The 100 ms poll lets stop_ take effect within about that time.
  reader_ = std::thread([this, c] {
    while (!stop_) {
      auto m = c->next(std::chrono::milliseconds(100));
      if (m) {
        {
          std::lock_guard lock(mutex_);
          if (const auto* r = std::get_if<ui::ActionRefused>(&*m)) refused_[r->seq] = r->reason;
          if (const auto* w = std::get_if<ui::ThreadWaiting>(&*m))
            consumed_[w->thread] = std::max(consumed_[w->thread], w->consumed);
          if (const auto* e = std::get_if<ui::ThreadEnded>(&*m))
            consumed_[e->thread] = std::max(consumed_[e->thread], e->consumed);
          if (const auto* p = std::get_if<present::PictureBytes>(&*m)) pictures_.push_back(*p);
          cv_.notify_all();
        }
        // The presenter receives the message outside the lock.
        if (auto to = present::to_presenter(*m)) user->receive(*to);
      } else if (c->closed()) {
        break;
      }
    }
  });
}

void RemoteUser::disconnect() {
  stop_ = true;
  // Joining before close keeps the reader from using a closed client.
  if (reader_.joinable()) reader_.join();
  if (client_) client_->close();
}

std::string RemoteUser::refusal(uint64_t seq, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, timeout, [&] { return refused_.count(seq) > 0; });
  auto it = refused_.find(seq);
  // Returns "" when no refusal came within the timeout.
  return it == refused_.end() ? std::string() : it->second;
}

bool RemoteUser::wait_answered(int thread, uint64_t seq, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout,
                      [&] { return consumed_[thread] >= seq || refused_.count(seq) > 0; });
}

std::vector<present::PictureBytes> RemoteUser::pictures() const {
  std::lock_guard lock(mutex_);
  return pictures_;
}

size_t RemoteUser::refused_count() const {
  std::lock_guard lock(mutex_);
  return refused_.size();
}

ui::WindowId RemoteUser::frame() {
  if (!user) return 0;
  for (auto t0 = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60);) {
    // Open and taking input: the top window of its thread.
    for (const auto& w : user->windows())
      if (w.frame && user->is_top(w.id)) return w.id;
    user->wait_window("\x01", std::chrono::milliseconds(50));  // wakes on the next message
  }
  return 0;
}

ui::WindowId RemoteUser::start(const std::string& equate, const std::string& title) {
  ui::WindowId f = frame(), w = 0;
  // Returns 0 when there is no frame, the press fails, or the window does not appear within kStep.
  if (f == 0 || !user->press(f, equate, kStep).ok()) return 0;
  if (!user->wait_window(title, kStep, &w).ok()) return 0;
  return w;
}

}  // namespace tarnuvo::server::test
