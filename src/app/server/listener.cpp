#include "app/server/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/server/credentials.h"
#include "platform/present/net/net_client.h"

extern char** environ;

namespace tarnuvo::server {
namespace fs = std::filesystem;
namespace {

int g_signal_pipe[2] = {-1, -1};

void on_signal(int sig) {
  char c = static_cast<char>(sig);
  ssize_t ignored = ::write(g_signal_pipe[1], &c, 1);
  (void)ignored;
}

void log(const std::string& line) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::fprintf(stderr, "%s tarnuvo: %s\n", stamp, line.c_str());
  std::fflush(stderr);
}

struct SessionInfo {
  std::string address;
  std::string user;
  bool greeted = false;  // its client said Hello: a user is at the login dialog
  bool logged_in = false;
  bool dropped = false;  // killed to make room while still in its handshake
  std::chrono::steady_clock::time_point started;
  int report_fd = -1;
  std::string report;   // an unfinished line
  std::string uploads;  // its private folder for the client's files, removed when it ends
};

// The failed logins of one user name lately, and when its next try may be checked.
struct Tries {
  int failures = 0;
  std::chrono::steady_clock::time_point last_failure;
  std::chrono::steady_clock::time_point next;
};

// A session's login waiting for the listener's go-ahead.
struct Held {
  pid_t pid;
  std::chrono::steady_clock::time_point when;
};

constexpr int kFreeFailures = 3;
constexpr std::chrono::seconds kFirstTryWait{1};
constexpr std::chrono::seconds kMaxTryWait{16};
constexpr std::chrono::minutes kTriesRemembered{15};
constexpr size_t kMaxNamesTried = 10000;

// A connection that has sent nothing yet: held by the listener alone, no process for it, until
// its first byte or kFirstByteDeadline.
struct Silent {
  int fd = -1;
  std::string address;
  std::chrono::steady_clock::time_point since;
};

std::string address_of(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (a.ss_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  else if (a.ss_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
  return text;
}

int open_listening(const ListenerOptions& o, int& port_out) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(o.port);
  if (::getaddrinfo(o.address.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    log("not an address to listen on: " + o.address);
    return -1;
  }
  int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  bool ok = fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 64) == 0;
  ::freeaddrinfo(found);
  if (!ok) {
    log("cannot listen on " + o.address + ":" + port + ": " + std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return -1;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  port_out = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                               : reinterpret_cast<sockaddr_in&>(bound).sin_port);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// A fresh `tarnuvo --session-fd 3 --report-fd 4` with the connection on 3 and its report pipe
// on 4; nothing else is inherited.
pid_t spawn_session(int connection, int report_write, const std::string& today,
                    const std::string& uploads, int login_ms) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, connection, 3);
  posix_spawn_file_actions_adddup2(&actions, report_write, 4);
  char exe[] = "/proc/self/exe";
  char a0[] = "tarnuvo", a1[] = "--session-fd", a2[] = "3", a3[] = "--report-fd", a4[] = "4";
  char a5[] = "--upload-dir", a7[] = "--login-ms", a9[] = "--today";
  std::string folder = uploads, limit = std::to_string(login_ms), day = today;
  char* argv[] = {a0,
                  a1,
                  a2,
                  a3,
                  a4,
                  a5,
                  folder.data(),
                  a7,
                  limit.data(),
                  today.empty() ? nullptr : a9,
                  day.data(),
                  nullptr};
  pid_t pid = -1;
  int e = ::posix_spawn(&pid, exe, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return e == 0 ? pid : -1;
}

std::string ended_text(int status, const rusage& ru) {
  std::string s = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                      : "exit status " + std::to_string(WEXITSTATUS(status));
  return s + ", peak RSS " + std::to_string(ru.ru_maxrss / 1024) + " MB";
}

// The listener's loop: sessions that ended, the signals, the sessions' reports, new connections.
class Listener {
 public:
  explicit Listener(const ListenerOptions& o) : o_(o) {}

  // The key, the users, the signals and the socket; false (logged) when it cannot listen.
  bool start() {
    const fs::path folder = fs::current_path();
    Identity id;
    std::string error;
    bool created = false;
    if (!load_or_create_identity(folder, id, error, &created)) {
      log(error);
      return false;
    }
    if (created) log("made a new key; clients check the server by its fingerprint:");
    log("fingerprint (SHA-256) " + id.fingerprint);
    std::vector<User> users;
    if (!read_users(folder, users, error)) {
      log(error);
      return false;
    }
    if (users.empty()) {
      log("no users yet: add one with `tarnuvo --add-user NAME` in " + folder.string());
      return false;
    }
    if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = &on_signal;
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGCHLD, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    int port = 0;
    listen_fd_ = open_listening(o_, port);
    if (listen_fd_ < 0) return false;
    log("listening on " + o_.address + ":" + std::to_string(port) + " (at most " +
        std::to_string(o_.max_sessions) + " sessions)");
    return true;
  }

  void run() {
    for (;;) {
      reap();
      if (stopping_ && sessions_.empty()) break;
      if (stopping_ && std::chrono::steady_clock::now() > stop_deadline_) {
        for (auto& [pid, s] : sessions_) ::kill(pid, SIGKILL);
        stop_deadline_ = std::chrono::steady_clock::time_point::max();
      }
      int wait_ms = std::min(close_silent(), release_tries());
      std::vector<pollfd> fds;
      fds.push_back({g_signal_pipe[0], POLLIN, 0});
      fds.push_back({stopping_ ? -1 : listen_fd_, POLLIN, 0});
      for (const Silent& c : silent_) fds.push_back({c.fd, POLLIN, 0});
      const size_t reports = fds.size();
      std::vector<pid_t> order;
      for (auto& [pid, s] : sessions_) {
        if (s.report_fd < 0) continue;
        fds.push_back({s.report_fd, POLLIN, 0});
        order.push_back(pid);
      }
      int ready = ::poll(fds.data(), fds.size(), stopping_ ? 200 : wait_ms);
      if (ready < 0 && errno != EINTR) break;
      if (ready <= 0) continue;
      for (size_t i = reports; i < fds.size(); ++i)
        if (fds[i].revents) read_report(order[i - reports]);
      std::vector<int> spoke;
      for (size_t i = 2; i < reports; ++i)
        if (fds[i].revents) spoke.push_back(fds[i].fd);
      take_first_bytes(spoke);
      if (fds[0].revents) take_signals();
      if (listen_fd_ >= 0 && fds[1].revents) accept_all();
    }
    for (const Silent& c : silent_) ::close(c.fd);
    if (listen_fd_ >= 0) ::close(listen_fd_);
    log("stopped");
  }

 private:
  // Sessions that ended: each logged with how it ended, its private folder removed.
  void reap() {
    for (;;) {
      int status = 0;
      rusage ru{};
      pid_t pid = ::wait4(-1, &status, WNOHANG, &ru);
      if (pid <= 0) break;
      auto it = sessions_.find(pid);
      if (it == sessions_.end()) continue;
      // Its private folder goes first, however it ended: the log's line says it is over.
      std::error_code ec;
      if (!it->second.uploads.empty()) fs::remove_all(it->second.uploads, ec);
      log("session " + std::to_string(pid) + " (" +
          (it->second.user.empty() ? std::string("not logged in") : "user " + it->second.user) +
          ", from " + it->second.address + ") ended: " + ended_text(status, ru));
      if (it->second.report_fd >= 0) ::close(it->second.report_fd);
      sessions_.erase(it);
    }
  }

  // SIGTERM or SIGINT: every session ends as a disconnect, killed after 30 s.
  void take_signals() {
    char c;
    while (::read(g_signal_pipe[0], &c, 1) > 0) {
      if ((c == SIGTERM || c == SIGINT) && !stopping_) {
        stopping_ = true;
        log("stopping: every session ends as if its client had gone");
        for (auto& [pid, s] : sessions_) ::kill(pid, SIGTERM);
        stop_deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        ::close(listen_fd_);
        listen_fd_ = -1;
        for (const Silent& c : silent_) ::close(c.fd);
        silent_.clear();
      }
    }
  }

  // A session's report lines: who logged in, whose login was refused.
  void read_report(pid_t pid) {
    SessionInfo& s = sessions_[pid];
    char buf[256];
    ssize_t n = ::read(s.report_fd, buf, sizeof buf);
    if (n <= 0) {
      ::close(s.report_fd);
      s.report_fd = -1;
      return;
    }
    s.report.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = s.report.find('\n')) != std::string::npos;) {
      std::string line = s.report.substr(0, nl);
      s.report.erase(0, nl + 1);
      if (line == "hello") {
        s.greeted = true;
      } else if (line.rfind("try ", 0) == 0 && !s.logged_in) {
        hold_try(pid, line.substr(4));
      } else if (line.rfind("login ", 0) == 0 && !s.logged_in) {
        s.logged_in = true;
        s.user = line.substr(6);
        tries_.erase(s.user);
        log("session " + std::to_string(pid) + ": user " + s.user + " logged in from " + s.address);
      } else if (line.rfind("refused ", 0) == 0) {
        Tries& t = tries_[line.substr(8)];
        ++t.failures;
        t.last_failure = std::chrono::steady_clock::now();
        log("session " + std::to_string(pid) + ": login of " + line.substr(8) + " from " +
            s.address + " refused");
      }
    }
    if (s.report.size() > 1024) s.report.clear();
  }

  // A login of `name` is checked when the listener says so: at once while the name has failed
  // fewer than kFreeFailures times lately, else after a wait that doubles with each failure (up
  // to kMaxTryWait), the tries of one name one after another from whatever address.
  void hold_try(pid_t pid, const std::string& name) {
    const auto now = std::chrono::steady_clock::now();
    if (tries_.size() > kMaxNamesTried) forget_tries(now);
    Tries& t = tries_[name];
    if (now - t.last_failure > kTriesRemembered) t.failures = 0;
    auto when = now;
    if (t.failures >= kFreeFailures) {
      const int doublings = std::min(t.failures - kFreeFailures, 4);
      when = std::max(now + std::min(kFirstTryWait * (1 << doublings), kMaxTryWait), t.next);
      t.next = when;
    }
    held_.push_back({pid, when});
  }

  // Names whose last failure lies long back are forgotten; all of them when even so too many.
  void forget_tries(std::chrono::steady_clock::time_point now) {
    std::erase_if(tries_,
                  [&](const auto& t) { return now - t.second.last_failure > kTriesRemembered; });
    if (tries_.size() > kMaxNamesTried) tries_.clear();
  }

  // Logins whose wait is over go ahead; how long until the next one's (ms, at most a second).
  int release_tries() {
    const auto now = std::chrono::steady_clock::now();
    auto next = now + std::chrono::seconds(1);
    std::erase_if(held_, [&](const Held& h) {
      if (h.when > now) {
        next = std::min(next, h.when);
        return false;
      }
      auto it = sessions_.find(h.pid);
      if (it != sessions_.end() && it->second.report_fd >= 0) {
        ssize_t ignored = ::send(it->second.report_fd, "go\n", 3, MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)ignored;
      }
      return true;
    });
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
  }

  // Connections that sent nothing within kFirstByteDeadline are closed; how long until the next
  // one's time is up (ms, at most a second).
  int close_silent() {
    const auto now = std::chrono::steady_clock::now();
    while (!silent_.empty() && now - silent_.front().since >= kFirstByteDeadline) {
      log("connection from " + silent_.front().address + " closed: it sent nothing");
      ::close(silent_.front().fd);
      silent_.pop_front();
    }
    if (silent_.empty()) return 1000;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        silent_.front().since + kFirstByteDeadline - now);
    return static_cast<int>(std::clamp<long long>(left.count() + 1, 1, 1000));
  }

  // The connections among the silent ones that became readable: a first byte gets a session (or
  // the busy refusal), a connection closed before it is let go.
  void take_first_bytes(const std::vector<int>& spoke) {
    for (int fd : spoke) {
      auto it = std::find_if(silent_.begin(), silent_.end(),
                             [fd](const Silent& c) { return c.fd == fd; });
      if (it == silent_.end()) continue;
      const Silent c = *it;
      silent_.erase(it);
      char first;
      if (::recv(c.fd, &first, 1, MSG_PEEK | MSG_DONTWAIT) != 1) {
        ::close(c.fd);
        continue;
      }
      const std::string refused = make_room(c.address);
      if (!refused.empty()) {
        log("connection from " + c.address + " refused: " + refused);
        refuse(c.fd);
        continue;
      }
      start_session(c.fd, c.address);
    }
  }

  // Room for a session from `address`: the oldest session still in its handshake (no Hello from
  // its client yet) goes when the sessions or the logins waiting are at their limit. Why there is
  // no room, or "".
  std::string make_room(const std::string& address) {
    for (;;) {
      int live = 0, waiting = 0, waiting_here = 0;
      for (auto& [pid, s] : sessions_) {
        if (s.dropped) continue;
        ++live;
        if (s.logged_in) continue;
        ++waiting;
        if (s.address == address) ++waiting_here;
      }
      std::string why;
      bool here = false;
      if (live >= o_.max_sessions) {
        why = "the server has its " + std::to_string(o_.max_sessions) + " sessions";
      } else if (waiting >= kMaxWaitingLogins) {
        why = std::to_string(kMaxWaitingLogins) + " connections wait for their login";
      } else if (waiting_here >= kMaxWaitingLoginsPerAddress) {
        why = std::to_string(kMaxWaitingLoginsPerAddress) +
              " connections from this address wait for their login";
        here = true;
      } else {
        return "";
      }
      pid_t oldest = -1;  // sessions_ is ordered by pid, not by age: `started` decides
      for (auto& [pid, s] : sessions_) {
        if (s.dropped || s.logged_in || s.greeted || (here && s.address != address)) continue;
        if (oldest < 0 || s.started < sessions_[oldest].started) oldest = pid;
      }
      if (oldest < 0) return why;
      SessionInfo& s = sessions_[oldest];
      s.dropped = true;
      ::kill(oldest, SIGKILL);
      log("session " + std::to_string(oldest) + " (from " + s.address +
          ") dropped in its handshake: " + why);
    }
  }

  // No room: the client is told so in a line of its own instead of a handshake. What it sent is
  // read first, so that the close sends the line and a clean end, not a reset.
  static void refuse(int fd) {
    char sink[4096];
    while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    ssize_t ignored = ::send(fd, present::kBusyRefusal.data(), present::kBusyRefusal.size(),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)ignored;
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }

  // Every connection is taken at once and waits among the silent ones; when they are
  // kMaxSilentConnections, the oldest goes.
  void accept_all() {
    for (;;) {
      sockaddr_storage peer{};
      socklen_t len = sizeof peer;
      int c = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
      if (c < 0) break;
      if (static_cast<int>(silent_.size()) >= kMaxSilentConnections) {
        log("connection from " + silent_.front().address + " closed: it sent nothing, and " +
            std::to_string(kMaxSilentConnections) + " others wait");
        ::close(silent_.front().fd);
        silent_.pop_front();
      }
      silent_.push_back({c, address_of(peer), std::chrono::steady_clock::now()});
    }
  }

  // A session process for connection `c`, with its report pipe and private folder.
  void start_session(int c, const std::string& address) {
    int report[2];  // both ways: the session's lines, and the go-ahead for a login it holds
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, report) != 0) {
      ::close(c);
      return;
    }
    // The session's private folder for its client's files (0700), outside the data folder.
    std::string uploads = (fs::temp_directory_path() / "tarnuvo-session-XXXXXX").string();
    if (!::mkdtemp(uploads.data())) uploads.clear();
    pid_t pid = uploads.empty() ? -1 : spawn_session(c, report[1], o_.today, uploads, o_.login_ms);
    ::close(c);
    ::close(report[1]);
    if (pid < 0) {
      log("no session could be started: " + std::string(std::strerror(errno)));
      ::close(report[0]);
      std::error_code ec;
      if (!uploads.empty()) fs::remove_all(uploads, ec);
      return;
    }
    ::fcntl(report[0], F_SETFL, ::fcntl(report[0], F_GETFL) | O_NONBLOCK);
    SessionInfo info;
    info.address = address;
    info.report_fd = report[0];
    info.uploads = uploads;
    info.started = std::chrono::steady_clock::now();
    sessions_[pid] = std::move(info);
    log("session " + std::to_string(pid) + " started for " + address);
  }

  const ListenerOptions& o_;
  int listen_fd_ = -1;
  std::map<pid_t, SessionInfo> sessions_;
  std::deque<Silent> silent_;           // oldest first
  std::map<std::string, Tries> tries_;  // by user name as the sessions report it
  std::vector<Held> held_;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point stop_deadline_ =
      std::chrono::steady_clock::time_point::max();
};

}  // namespace

int run_listener(const ListenerOptions& o) {
  Listener listener(o);
  if (!listener.start()) return 1;
  listener.run();
  return 0;
}

// --- Users and the fingerprint -----------------------------------------------------------------

namespace {

// A password from the terminal without echo (twice), or one line of standard input.
bool read_password(std::string& out) {
  if (::isatty(STDIN_FILENO)) {
    termios old{};
    ::tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::string again;
    std::fputs("Password: ", stderr);
    std::getline(std::cin, out);
    std::fputs("\nAgain: ", stderr);
    std::getline(std::cin, again);
    std::fputs("\n", stderr);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    if (out != again) {
      std::fputs("tarnuvo: the two passwords differ\n", stderr);
      return false;
    }
    return true;
  }
  if (!std::getline(std::cin, out)) return false;
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return true;
}

}  // namespace

int add_user_command(const std::string& name) {
  std::string password, error;
  if (!valid_user_name(name)) {
    std::fputs("tarnuvo: a user name is 1 to 64 letters, digits, \".\", \"_\" or \"-\"\n", stderr);
    return 1;
  }
  if (!read_password(password)) return 1;
  if (password.size() < kMinPasswordLength) {
    std::fprintf(stderr, "tarnuvo: a password has at least %zu characters\n", kMinPasswordLength);
    return 1;
  }
  // A name that exists gets the new password: the way to change one.
  std::vector<User> users;
  const bool known =
      read_users(fs::current_path(), users, error) &&
      std::any_of(users.begin(), users.end(), [&](const User& u) { return u.name == name; });
  if (!add_user(fs::current_path(), name, password, error)) {
    std::fprintf(stderr, "tarnuvo: %s\n", error.c_str());
    return 1;
  }
  if (known)
    std::fprintf(stderr, "tarnuvo: password of %s changed\n", name.c_str());
  else
    std::fprintf(stderr, "tarnuvo: user %s added\n", name.c_str());
  return 0;
}

int remove_user_command(const std::string& name) {
  std::string error;
  if (!remove_user(fs::current_path(), name, error)) {
    std::fprintf(stderr, "tarnuvo: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "tarnuvo: user %s removed\n", name.c_str());
  return 0;
}

int fingerprint_command() {
  Identity id;
  std::string error;
  if (!load_or_create_identity(fs::current_path(), id, error)) {
    std::fprintf(stderr, "tarnuvo: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", id.fingerprint.c_str());
  return 0;
}

fs::path session_upload_folder(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (cmdline.find(std::string("--session-fd") + '\0') == std::string::npos) return {};
  const std::string flag = std::string("--upload-dir") + '\0';  // as spawn_session passes it
  const size_t at = cmdline.find(flag);
  return at == std::string::npos ? fs::path() : fs::path(cmdline.c_str() + at + flag.size());
}

}  // namespace tarnuvo::server

#include "app/server/session.h"
#include "platform/core/datetime.h"

namespace tarnuvo::server {

namespace {
// A whole number from low to high in `s` into `out`; false, `out` untouched, otherwise.
bool number(const char* s, int low, int high, int& out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}
constexpr int kLeastLoginMs = 100, kMostLoginMs = 3'600'000;
}  // namespace

int login_ms_of(int argc, char** argv) {
  int ms = ListenerOptions{}.login_ms;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) == "--login-ms")
      number(argv[i + 1], kLeastLoginMs, kMostLoginMs, ms);
  }
  return ms;
}

int server_command(int argc, char** argv) {
  ListenerOptions o;
  bool listen = false;
  int session_fd = -1, report_fd = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--fingerprint") return fingerprint_command();
    if (a == "--add-user" && has_value) return add_user_command(argv[i + 1]);
    if (a == "--remove-user" && has_value) return remove_user_command(argv[i + 1]);
    if (a == "--port" && has_value) {
      listen = true;
      if (!number(argv[++i], 0, 65535, o.port)) {
        std::fputs("tarnuvo: --port takes a number 0 to 65535\n", stderr);
        return 2;
      }
    } else if (a == "--listen" && has_value) {
      o.address = argv[++i];
    } else if (a == "--max-sessions" && has_value) {
      if (!number(argv[++i], 1, 10000, o.max_sessions)) {
        std::fputs("tarnuvo: --max-sessions takes a number 1 to 10000\n", stderr);
        return 2;
      }
    } else if (a == "--today" && has_value) {
      // The tests' fixed date: "YYYY-MM-DD".
      o.today = argv[++i];
      int y = 0, m = 0, d = 0;
      if (std::sscanf(o.today.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3 || !day_number(y, m, d)) {
        std::fputs("tarnuvo: --today takes YYYY-MM-DD\n", stderr);
        return 2;
      }
      set_clock(day_number(y, m, d), time_number(12, 0, 0));
    } else if (a == "--login-ms" && has_value) {
      if (!number(argv[++i], kLeastLoginMs, kMostLoginMs, o.login_ms)) {
        std::fputs("tarnuvo: --login-ms takes a number 100 to 3600000\n", stderr);
        return 2;
      }
    } else if (a == "--session-fd" && has_value) {
      if (!number(argv[++i], 0, 1 << 20, session_fd)) return 2;
    } else if (a == "--report-fd" && has_value) {
      if (!number(argv[++i], 0, 1 << 20, report_fd)) return 2;
    } else if (a == "--upload-dir" && has_value) {
      ++i;  // the session's (see session.cpp)
    }
  }
  if (session_fd >= 0) {
    if (report_fd >= 0) ::fcntl(report_fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(session_fd, F_SETFD, FD_CLOEXEC);
    return run_session(session_fd, report_fd, argc, argv);
  }
  if (listen) return run_listener(o);
  return -1;
}

}  // namespace tarnuvo::server
