// One action's round trip through a thin-client session against the same action in-process.
//
// Ours: a listener on 127.0.0.1 in a scratch folder, a client logged in over TLS 1.3; each trip
// sends one action to the frame and reads until the frame's thread reports it taken. Reference:
// the program in this process with the headless presenter (server mode, as a session runs it),
// the same action through HeadlessPresenter::act. Rounds alternate the order; medians of the
// trips. Also the time from connecting to the frame's window. Aim: a trip's median <= 1 ms,
// connect to frame <= 1 s.
//
// The program binary comes from TARNUVO_BIN, else the build tree's src/app/tarnuvo.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "app/server/credentials.h"
#include "bench_items.h"
#include "platform/present/headless/headless_presenter.h"
#include "platform/present/net/net_client.h"
#include "platform/thinclient/net_manager.h"

namespace tarnuvo::bench {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTripsPerRound = 200;
constexpr int kRounds = 10;

std::string program() {
  if (const char* bin = std::getenv("TARNUVO_BIN")) return bin;
  std::error_code ec;
  return (fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "src/app/tarnuvo")
      .string();
}

double us_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// A listener in `folder`; its pid and port (0 when it did not start).
struct Listener {
  pid_t pid = -1;
  int port = 0;
  int log = -1;
  ~Listener() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    if (log >= 0) ::close(log);
  }
  bool start(const std::string& folder) {
    int out[2];
    if (::pipe(out) != 0) return false;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 2);
      ::close(out[0]);
      ::close(out[1]);
      if (::chdir(folder.c_str()) != 0) ::_exit(3);
      std::string bin = program();
      ::execl(bin.c_str(), "tarnuvo", "--port", "0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    log = out[0];
    std::string text;
    const std::string mark = "listening on 127.0.0.1:";
    char buf[512];
    while (text.find(mark) == std::string::npos ||
           text.find('\n', text.find(mark)) == std::string::npos) {
      ssize_t n = ::read(log, buf, sizeof buf);
      if (n <= 0) return false;
      text.append(buf, static_cast<size_t>(n));
    }
    port = std::atoi(text.c_str() + text.find(mark) + mark.size());
    return port > 0;
  }
};

// Reads until `done` holds of a message (false when the connection goes or 10 s pass).
template <typename Done>
bool read_until(present::NetClient& c, Done done) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    auto m = c.next(std::chrono::milliseconds(100));
    if (m && done(*m)) return true;
    if (!m && c.closed()) return false;
  }
  return false;
}

void BM_ThinClientRoundTrip(benchmark::State& state) {
  Scratch scratch("thinclient-bench");
  const std::string folder = fs::path(scratch.file("x")).parent_path().string();
  server::Identity id;
  std::string error;
  if (!server::load_or_create_identity(folder, id, error) ||
      !server::add_user(folder, "bench", "bench-password", error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Listener listener;
  if (!listener.start(folder)) {
    state.SkipWithError(("no listener: " + program()).c_str());
    return;
  }
  present::ClientOptions o;
  o.port = static_cast<uint16_t>(listener.port);
  o.fingerprint = id.fingerprint;

  // The reference: the program here, in server mode, with the headless presenter.
  const fs::path here = fs::current_path();
  fs::current_path(folder + "/..");
  fs::create_directories("reference");
  fs::current_path("reference");
  thinclient::NetManager::set_forced_active(true);
  auto local = present::HeadlessPresenter::connect();
  std::thread program([] {
    char name[] = "tarnuvo";
    char* argv[] = {name, nullptr};
    app::run_program(1, argv);
  });
  ui::WindowId local_frame = 0;
  for (auto t0 = Clock::now(); local_frame == 0 && Clock::now() - t0 < std::chrono::seconds(30);) {
    for (const auto& w : local->windows())
      if (w.frame) local_frame = w.id;
    local->wait_window("\x01", std::chrono::milliseconds(20));
  }

  std::vector<double> ours, reference, connect;
  for (auto _ : state) {
    const auto t_connect = Clock::now();
    auto client = present::NetClient::open(o, error);
    if (!client || !client->login("bench", "bench-password").empty()) {
      state.SkipWithError("no login");
      break;
    }
    ui::WindowId frame = 0;
    int thread = 0;
    read_until(*client, [&](const present::Message& m) {
      if (auto* w = std::get_if<ui::WindowOpened>(&m); w && w->window.frame) {
        frame = w->window.id;
        thread = w->window.thread;
      }
      auto* t = std::get_if<ui::ThreadWaiting>(&m);
      return frame != 0 && t && t->thread == thread;
    });
    connect.push_back(us_since(t_connect) / 1000);
    uint64_t seq = 0;
    for (int round = 0; round < kRounds; ++round) {
      auto remote_side = [&] {
        for (int i = 0; i < kTripsPerRound; ++i) {
          const auto t0 = Clock::now();
          client->send(ui::UserAction{++seq, frame, 0, ui::ActionKind::Sized, "", 0, 0});
          read_until(*client, [&](const present::Message& m) {
            auto* t = std::get_if<ui::ThreadWaiting>(&m);
            return t && t->thread == thread && t->consumed >= seq;
          });
          ours.push_back(us_since(t0));
        }
      };
      auto local_side = [&] {
        for (int i = 0; i < kTripsPerRound; ++i) {
          const auto t0 = Clock::now();
          local->act(ui::UserAction{0, local_frame, 0, ui::ActionKind::Sized, "", 0, 0},
                     std::chrono::seconds(10));
          reference.push_back(us_since(t0));
        }
      };
      if (round % 2) {
        local_side();
        remote_side();
      } else {
        remote_side();
        local_side();
      }
    }
    client->close();
  }
  local->close(local_frame, std::chrono::seconds(10));
  program.join();
  local.reset();
  thinclient::NetManager::set_forced_active(false);
  fs::current_path(here);

  const double o_us = median(ours), r_us = median(reference);
  state.counters["ours_us"] = o_us;
  state.counters["reference_us"] = r_us;
  state.counters["ratio"] = r_us > 0 ? o_us / r_us : 0;
  state.counters["aim_us"] = 1000;
  state.counters["connect_to_frame_ms"] = median(connect);
  state.counters["connect_aim_ms"] = 1000;
  std::printf("thinclient round trip: ours %.0f us, reference %.0f us, ratio %.1f, aim <= 1000 us; "
              "connect to frame %.0f ms, aim <= 1000 ms\n",
              o_us, r_us, r_us > 0 ? o_us / r_us : 0, median(connect));
}
BENCHMARK(BM_ThinClientRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnuvo::bench

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qt_argc = 1;
  char qt_name[] = "thinclient_bench";
  char* qt_argv[] = {qt_name, nullptr};
  QGuiApplication app(qt_argc, qt_argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
