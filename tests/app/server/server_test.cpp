// The listener and its sessions on 127.0.0.1: every way in that must fail fails, before any
// program code runs and without touching the data folder; the right user gets the frame.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

#include "app/server/credentials.h"
#include "app/server/listener.h"
#include "server_fixture.h"
#include "support/temp_folder.h"

namespace tarnuvo::server::test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using present::ClientOptions;
using present::Message;
using present::NetClient;

// Each file of the folder with its size and time.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> snapshot(const fs::path& folder) {
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    out[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0, e.last_write_time()};
  return out;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The peak memory of the last session that ended, from the listener's log.
int last_peak_mb(const std::string& log) {
  static const std::regex peak("peak RSS (\\d+) MB");
  int mb = -1;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), peak); it != std::sregex_iterator();
       ++it)
    mb = std::stoi((*it)[1]);
  return mb;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int kPeakLimitMb = 256;  // the sanitizer's shadow memory; still far below 1 GiB
#else
constexpr int kPeakLimitMb = 64;
#endif

struct Attempt {
  const char* name;
  // What the client saw ("" when it got in, which is a failure here).
  std::function<std::string(ServerFixture&)> run;
  const char* expect;  // in what the client saw
  bool slow = false;   // a failed password: at least 1 s
  bool check_peak = false;
};

// How long the last login exchange took, from Hello to the answer (the session's start and
// the TLS handshake before it left out: they vary with the machine's load, not with the user).
std::chrono::steady_clock::duration g_login_took{};

std::string with_login(ClientOptions o, const char* user, const char* password,
                       uint8_t version = present::kProtocolVersion) {
  std::string error;
  auto c = NetClient::open(o, error);
  if (!c) return error;
  const auto start = std::chrono::steady_clock::now();
  std::string answer = c->login(user, password, version);
  g_login_took = std::chrono::steady_clock::now() - start;
  return answer;
}

// A connection has 30 s to log in unless the listener was given another limit (the tests' short
// one below); the listener hands its limit to every session.
TEST(thinclientServer, TheLoginLimitIs30SecondsUnlessTheListenerSetsAnother) {
  char a0[] = "tarnuvo", a1[] = "--session-fd", a2[] = "3", a3[] = "--login-ms", a4[] = "2500",
       bad[] = "12x";
  char* plain[] = {a0, a1, a2, nullptr};
  char* set[] = {a0, a1, a2, a3, a4, nullptr};
  char* wrong[] = {a0, a1, a2, a3, bad, nullptr};
  EXPECT_EQ(login_ms_of(3, plain), 30'000);
  EXPECT_EQ(login_ms_of(5, set), 2'500);
  EXPECT_EQ(login_ms_of(5, wrong), 30'000);
}

constexpr auto kShortLogin = std::chrono::milliseconds(4'000);

TEST(thinclientServer, EveryWrongWayInIsRefusedAndTheDataFolderStaysAsItWas) {
  ServerFixture s("--login-ms " + std::to_string(kShortLogin.count()));
  ASSERT_TRUE(s.started()) << s.log();
  const auto before = snapshot(s.folder());
  const std::string speaks_ours =
      "the server speaks protocol " + std::to_string(present::kProtocolVersion);
  const Attempt attempts[] = {
      {"wrong password", [](ServerFixture& s) { return with_login(s.options(), kUser, "nope"); },
       "wrong user or password", true},
      {"unknown user", [](ServerFixture& s) { return with_login(s.options(), "zoe", kPassword); },
       "wrong user or password", true},
      {"wrong pin",
       [](ServerFixture& s) {
         ClientOptions o = s.options();
         o.fingerprint = std::string(95, '0');
         return with_login(o, kUser, kPassword);
       },
       "another fingerprint"},
      {"protocol 5", [](ServerFixture& s) { return with_login(s.options(), kUser, kPassword, 5); },
       speaks_ours.c_str()},
      {"TLS 1.2 only",
       [](ServerFixture& s) {
         ClientOptions o = s.options();
         o.max_tls_version = 0x0303;
         return with_login(o, kUser, kPassword);
       },
       "TLS handshake failed"},
      {"no TLS",
       [](ServerFixture& s) {
         ClientOptions o = s.options();
         o.plain = true;
         std::string error;
         auto c = NetClient::open(o, error);
         if (!c) return error;
         c->send(present::Hello{});
         auto m = c->next(20s);
         return m ? std::string("an answer in the clear") : std::string("closed: no TLS");
       },
       "closed: no TLS"},
      {"1 GiB length prefix",
       [](ServerFixture& s) {
         std::string error;
         auto c = NetClient::open(s.options(), error);
         if (!c) return error;
         c->send_raw(std::string("\x00\x00\x00\x40", 4));
         c->send_raw(std::string(64 * 1024, 'x'));
         auto m = c->next(20s);
         return m ? std::string("an answer") : std::string("closed: too large");
       },
       "closed: too large", false, true},
      {"no Hello",
       [](ServerFixture& s) {
         std::string error;
         auto c = NetClient::open(s.options(), error);
         if (!c) return error;
         auto start = std::chrono::steady_clock::now();
         auto m = c->next(45s);  // says nothing: a client says Hello at once, this one is ended
         auto took = std::chrono::steady_clock::now() - start;
         if (m) return std::string("an answer");
         return took < 29s ? std::string("closed before the login time")
                           : std::string("closed late");
       },
       "closed before the login time"},
      {"login timeout",
       [](ServerFixture& s) {
         std::string error;
         auto c = NetClient::open(s.options(), error);
         if (!c) return error;
         if (std::string e = c->hello(); !e.empty()) return e;
         auto start = std::chrono::steady_clock::now();
         auto m = c->next(45s);  // no login: the user has the login limit to type the password
         auto took = std::chrono::steady_clock::now() - start;
         if (m) return std::string("an answer");
         // The limit counts from the Hello, which the client had answered before `start`.
         return took >= kShortLogin - 500ms ? std::string("closed after the login time")
                                            : std::string("closed early");
       },
       "closed after the login time"},
  };
  size_t ended = 0;
  std::chrono::steady_clock::duration wrong_password{}, unknown_user{};
  for (const Attempt& a : attempts) {
    auto start = std::chrono::steady_clock::now();
    const std::string seen = a.run(s);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(seen.find(a.expect), std::string::npos) << a.name << ": " << seen;
    if (a.slow) {
      EXPECT_GE(took, 1s) << a.name;
    }
    if (std::string(a.name) == "wrong password") wrong_password = g_login_took;
    if (std::string(a.name) == "unknown user") unknown_user = g_login_took;
    // The session has ended before the next attempt (the listener counts waiting logins).
    ++ended;
    for (auto t0 = std::chrono::steady_clock::now();
         count(s.log(), " ended: ") < ended && std::chrono::steady_clock::now() - t0 < 40s;)
      s.wait_log(" ended: ", 100ms, s.log().size());
    ASSERT_EQ(count(s.log(), " ended: "), ended) << a.name << "\n" << s.log();
    if (a.check_peak) {
      const int mb = last_peak_mb(s.log());
      EXPECT_GE(mb, 0) << s.log();
      EXPECT_LT(mb, kPeakLimitMb) << a.name;
    }
  }
  // An unknown user costs the same as a wrong password: no faster answer tells who exists.
  const auto gap =
      wrong_password > unknown_user ? wrong_password - unknown_user : unknown_user - wrong_password;
  EXPECT_LT(gap, 700ms);
  const std::string log = s.log();
  EXPECT_EQ(log.find(" logged in from"), std::string::npos) << log;
  EXPECT_EQ(log.find("nope"), std::string::npos) << "no password in the log";
  EXPECT_EQ(log.find(kPassword), std::string::npos) << "no password in the log";
  EXPECT_EQ(snapshot(s.folder()), before) << "nothing of the data folder was touched";
}

TEST(thinclientServer, ThreeWrongPasswordsCloseTheConnection) {
  ServerFixture s;
  ASSERT_TRUE(s.started()) << s.log();
  std::string error;
  auto c = NetClient::open(s.options(), error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->login(kUser, "one"), "wrong user or password");
  for (const char* pw : {"two", "three"}) {
    ASSERT_TRUE(c->send(present::Login{kUser, pw}));
    auto m = c->next(10s);
    ASSERT_TRUE(m && std::holds_alternative<present::LoginResult>(*m));
    EXPECT_FALSE(std::get<present::LoginResult>(*m).accepted);
  }
  // A fourth try is not heard: the connection is closed.
  c->send(present::Login{kUser, kPassword});
  EXPECT_FALSE(c->next(10s).has_value());
  EXPECT_TRUE(c->closed());
  EXPECT_EQ(s.log().find(" logged in from"), std::string::npos);
}

TEST(thinclientServer, TheRightUserGetsTheMaximisedFrameAndADisconnectEndsTheSessionCleanly) {
  ServerFixture s;
  ASSERT_TRUE(s.started()) << s.log();
  std::string error;
  auto c = NetClient::open(s.options(), error);
  ASSERT_TRUE(c) << error;
  ASSERT_EQ(c->login(kUser, kPassword), "");
  ASSERT_NE(s.wait_log("user anna logged in from 127.0.0.1", 20s), std::string::npos) << s.log();
  ui::WindowId frame = 0;
  bool maximized = false;
  bool splash = false;
  for (auto t0 = std::chrono::steady_clock::now();
       !maximized && std::chrono::steady_clock::now() - t0 < 60s;) {
    auto m = c->next(1s);
    if (!m) {
      ASSERT_FALSE(c->closed());
      continue;
    }
    if (auto* w = std::get_if<ui::WindowOpened>(&*m)) {
      if (w->window.frame) {
        frame = w->window.id;
        maximized = w->window.maximized;
      } else if (w->window.procedure == "Splash") {
        splash = true;
      }
    } else if (auto* ch = std::get_if<ui::WindowChanged>(&*m); ch && ch->window == frame) {
      maximized = ch->maximized;
    }
  }
  ASSERT_NE(frame, 0u);
  EXPECT_TRUE(maximized) << "server mode shows the frame maximised";
  EXPECT_FALSE(splash) << "no splash in server mode";

  // Forged actions over the wire: each refused or bounded, and the next still answered.
  auto until = [&](const std::function<bool(const Message&)>& pred) {
    for (auto t0 = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - t0 < 30s;) {
      auto m = c->next(1s);
      if (m && pred(*m)) return true;
      if (c->closed()) return false;
    }
    return false;
  };
  auto refused = [](uint64_t seq) {
    return [seq](const Message& m) {
      auto* r = std::get_if<ui::ActionRefused>(&m);
      return r && r->seq == seq;
    };
  };
  ASSERT_TRUE(c->send(ui::UserAction{1, 999999, 1, ui::ActionKind::Press, "", 0, 0}));
  EXPECT_TRUE(until(refused(1))) << "an unknown window";
  ASSERT_TRUE(c->send(
      ui::UserAction{2, frame, 0, ui::ActionKind::Wheel, "", std::numeric_limits<int>::max(), 0}));
  ASSERT_TRUE(c->send(ui::UserAction{3, frame, 99999, ui::ActionKind::Press, "", 0, 0}));
  EXPECT_TRUE(until(refused(3))) << "a control the frame does not have, after 2^31-1 notches";

  // Anything but actions and answers from the client ends the session, as a disconnect.
  ASSERT_TRUE(c->send(present::Hello{}));
  EXPECT_TRUE(until([](const Message&) { return false; }) == false);
  EXPECT_TRUE(c->closed());
  c->close();
  ASSERT_NE(s.wait_log(" ended: exit status 0", 60s), std::string::npos) << s.log();
  EXPECT_EQ(s.stop(30s), 0);
}

// A TCP connection to the listener from `address` (a loopback address of this machine), or -1.
int connect_from(const std::string& address, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  ::inet_pton(AF_INET, address.c_str(), &from.sin_addr);
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the server closed `fd` (end of stream) within `timeout`.
bool closed_by_server(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return false;
  char c;
  return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

struct Sockets {
  std::vector<int> fds;
  ~Sockets() {
    for (int fd : fds) ::close(fd);
  }
};

// Connections that never speak, from one address and from many, and connections stalled in their
// handshake: none keeps a user out. Silent ones start no session and the oldest of them goes when
// too many wait; a stalled handshake gives way to a new connection.
TEST(thinclientServer, IdleConnectionsKeepNobodyOut) {
  ServerFixture s;
  ASSERT_TRUE(s.started()) << s.log();
  Sockets silent, stalled;
  for (int i = 0; i < 100; ++i) silent.fds.push_back(connect_from("127.0.0.1", s.port()));
  for (int i = 0; i < 100; ++i)
    silent.fds.push_back(connect_from(
        "127.0." + std::to_string(1 + i / 50) + "." + std::to_string(2 + i % 50), s.port()));
  ASSERT_EQ(std::count(silent.fds.begin(), silent.fds.end(), -1), 0);
  // The first byte of a TLS record, and nothing more: twice as many as may wait from one address.
  for (int i = 0; i < 2 * kMaxWaitingLoginsPerAddress; ++i) {
    stalled.fds.push_back(connect_from("127.0.0.1", s.port()));
    ASSERT_EQ(::send(stalled.fds.back(), "\x16", 1, MSG_NOSIGNAL), 1);
  }
  ASSERT_NE(s.wait_log("dropped in its handshake", 30s), std::string::npos) << s.log();
  RemoteUser u(s);
  EXPECT_EQ(u.error(), "") << s.log();
  EXPECT_NE(u.frame(), 0u) << s.log();
  EXPECT_TRUE(closed_by_server(silent.fds.front(), 30s)) << "the oldest silent connection went";
  const std::string log = s.log();
  EXPECT_EQ(count(log, " started for "), static_cast<size_t>(2 * kMaxWaitingLoginsPerAddress) + 1)
      << "no session for a connection that never spoke\n"
      << log;
}

// A listener without room says so: the client is told the server is busy, not that TLS failed.
TEST(thinclientServer, AFullServerSaysItIsBusy) {
  ServerFixture s("--max-sessions 1");
  ASSERT_TRUE(s.started()) << s.log();
  RemoteUser u(s);
  ASSERT_EQ(u.error(), "") << s.log();
  std::string error;
  EXPECT_FALSE(NetClient::open(s.options(), error));
  EXPECT_EQ(error, present::kServerBusy) << s.log();
  EXPECT_NE(s.wait_log("refused: the server has its 1 sessions", 10s), std::string::npos)
      << s.log();
}

// The session's connection is probed by TCP keepalive after half a minute without traffic (the
// system's default is two hours): a client gone without a word is found within about a minute.
TEST(thinclientServer, AQuietConnectionIsProbedWithinHalfAMinute) {
  ServerFixture s;
  ASSERT_TRUE(s.started()) << s.log();
  RemoteUser u(s);
  ASSERT_EQ(u.error(), "") << s.log();
  ASSERT_NE(u.frame(), 0u);
  // /proc/net/tcp: "sl local rem st tx:rx tr:when ..."; the session's end of the connection is
  // the established one on the listener's port. Its timer: 2 = keepalive, `when` in 1/100 s.
  char port[8];
  std::snprintf(port, sizeof port, ":%04X", s.port());
  int timer = -1;
  long when = -1;
  for (auto t0 = std::chrono::steady_clock::now();
       timer != 2 && std::chrono::steady_clock::now() - t0 < 30s;) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string sl, local, remote, state, queues, tr;
      words >> sl >> local >> remote >> state >> queues >> tr;
      if (state != "01" || local.size() < 5 || local.substr(local.size() - 5) != port) continue;
      timer = std::stoi(tr.substr(0, 2), nullptr, 16);
      when = std::stol(tr.substr(3), nullptr, 16);
    }
    if (timer != 2) u.user->wait_window("\x01", 100ms);  // the link settles meanwhile
  }
  ASSERT_EQ(timer, 2) << "a keepalive timer on the session's connection";
  EXPECT_LE(when, 30 * 100);
}

// Wrong passwords for one name, from two addresses: after the first few, each answer comes later
// than the one before, whatever the address; the right password still gets in at once after a
// wait.
TEST(thinclientServer, RepeatedFailuresOfOneNameAreSlowedWhateverTheAddress) {
  ServerFixture s;
  ASSERT_TRUE(s.started()) << s.log();
  std::vector<std::chrono::steady_clock::duration> took;
  for (const char* from : {"127.0.0.1", "127.0.0.9"}) {
    ClientOptions o = s.options();
    o.from = from;
    std::string error;
    auto c = NetClient::open(o, error);
    ASSERT_TRUE(c) << error;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(c->login(kUser, "wrong one"), "wrong user or password");
    took.push_back(std::chrono::steady_clock::now() - t0);
    for (int i = 0; i < 2; ++i) {
      const auto t1 = std::chrono::steady_clock::now();
      ASSERT_TRUE(c->send(present::Login{kUser, "wrong again"}));
      auto m = c->next(60s);
      ASSERT_TRUE(m && std::holds_alternative<present::LoginResult>(*m));
      took.push_back(std::chrono::steady_clock::now() - t1);
    }
  }
  // 1 s for each of the first three, then a growing wait on top.
  ASSERT_EQ(took.size(), 6u);
  EXPECT_GE(took[3], 2s);
  EXPECT_GE(took[4], 3s);
  EXPECT_GE(took[5], 5s);
  // Another name is not slowed by them.
  const auto t2 = std::chrono::steady_clock::now();
  EXPECT_EQ(with_login(s.options(), "zoe", "anything"), "wrong user or password");
  EXPECT_LT(std::chrono::steady_clock::now() - t2, took[5]);
}

// `--add-user`: a password of fewer than 8 characters is refused; a name that exists gets its new
// password, and is told so.
TEST(thinclientServer, AddUserRefusesShortPasswordsAndSaysWhenItChangesOne) {
  test_support::TempFolder temp("tarnuvo-users");
  auto add = [&](const std::string& name, const std::string& password, std::string& said) {
    std::string command = "cd '" + temp.path().string() + "' && printf '%s\\n' '" + password +
                          "' | '" + program() + "' --add-user " + name + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    said.clear();
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) said.append(buf, n);
    int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string said;
  EXPECT_NE(add("dave", "1234567", said), 0);
  EXPECT_NE(said.find("at least 8 characters"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(temp.path() / kUsersFile));
  EXPECT_EQ(add("dave", "12345678", said), 0) << said;
  EXPECT_NE(said.find("user dave added"), std::string::npos) << said;
  EXPECT_EQ(add("dave", "another password", said), 0) << said;
  EXPECT_NE(said.find("password of dave changed"), std::string::npos) << said;
}

// `tarnuvo --help` prints the ways to start it, with no display to show a window on.
TEST(thinclientServer, HelpPrintsTheUsageWithoutADisplay) {
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + program() + "' --help 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = ::pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  for (const char* way : {"--connect HOST:PORT", "--port N", "--add-user NAME"})
    EXPECT_NE(out.find(way), std::string::npos) << way << "\n" << out;
}

TEST(thinclientServer, WithoutUsersTheListenerSaysHowToAddOneAndStops) {
  test_support::TempFolder temp("tarnuvo-nouser");
  const fs::path& folder = temp.path();
  std::string command = "cd '" + folder.string() + "' && '" + program() + "' --port 0 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = ::pclose(p);
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(out.find("--add-user NAME"), std::string::npos) << out;
  EXPECT_NE(out.find("fingerprint (SHA-256) "), std::string::npos) << out;
}

}  // namespace
}  // namespace tarnuvo::server::test
