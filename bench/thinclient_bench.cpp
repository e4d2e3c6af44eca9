// Thin-client sessions on 127.0.0.1 against the same work in-process.
//
// Round trip. Ours: a listener in a scratch folder, a client logged in over TLS 1.3 whose user is
// the headless presenter; each trip is one `key` (Down on the Units list) sent to the session and
// waited for until the list's thread has taken it. Reference: the program in this process with
// the headless presenter (server mode, as a session runs it), the same key. 20,000 keys a side in
// rounds of 2,000, the order alternated; medians. Also the time from connecting to the frame
// taking input. Aim: a trip's median <= 1 ms, connect to frame <= 1 s.
//
// Memory. 50 sessions at once, each with the frame and Quotations open: each session process's
// resident memory, against this process running the program with the same windows open. Aim:
// each session <= 40 MB.
//
// PgDn through 1,000,000 records. Ours: the desktop client (client::Client, the Qt presenter over
// TLS) logged in to a session whose Units list shows a file of 1,000,000 units; each PgDn is a
// key on the list's table, timed until its top row changed and the table painted. Reference: the
// same program in this process with the desktop presenter (server mode, as a session runs it),
// the same list over a copy of the file, the same PgDn; qt_scroll_bench's BM_PageDown is the
// bare list. 201 PgDn a side, alternated; medians. Aim: ours <= 3 ms.
//
// The program binary comes from TARNUVO_BIN, else the build tree's src/app/tarnuvo. A smoke run
// (TARNUVO_BENCH_SMOKE) does 200 keys a side and 3 sessions.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/client/client.h"
#include "app/client/pins.h"
#include "app/program.h"
#include "app/server/credentials.h"
#include "bench_items.h"
#include "dictionary/dictionary.h"
#include "dictionary/records.h"
#include "import/convert_old_files.h"
#include "platform/present/headless/headless_presenter.h"
#include "platform/present/net/net_client.h"
#include "platform/present/qt/qt_presenter.h"
#include "platform/thinclient/net_manager.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::bench {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kStep = 30s;

std::string program() {
  if (const char* bin = std::getenv("TARNUVO_BIN")) return bin;
  std::error_code ec;
  return (fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "src/app/tarnuvo")
      .string();
}

double us_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Resident memory of process `pid` in MB (VmRSS), or -1.
double rss_mb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

// A listener in `folder`, its log read as it comes.
class Listener {
 public:
  ~Listener() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
  }
  bool start(const std::string& folder) {
    int out[2];
    if (::pipe(out) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::dup2(out[1], 2);
      ::close(out[0]);
      ::close(out[1]);
      if (::chdir(folder.c_str()) != 0) ::_exit(3);
      std::string bin = program();
      ::execl(bin.c_str(), "tarnuvo", "--port", "0", "--max-sessions", "64",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    reader_ = std::thread([this, fd = out[0]] {
      char buf[4096];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
        std::lock_guard lock(mutex_);
        log_.append(buf, static_cast<size_t>(n));
        cv_.notify_all();
      }
      ::close(fd);
      std::lock_guard lock(mutex_);
      ended_ = true;
      cv_.notify_all();
    });
    const std::string mark = "listening on 127.0.0.1:";
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, 30s, [&] {
      size_t at = log_.find(mark);
      return ended_ || (at != std::string::npos && log_.find('\n', at) != std::string::npos);
    });
    size_t at = log_.find(mark);
    if (at != std::string::npos) port_ = std::atoi(log_.c_str() + at + mark.size());
    return port_ > 0;
  }
  int port() const { return port_; }
  // The processes of the sessions logged in so far ("session PID: user ... logged in").
  std::vector<pid_t> sessions() const {
    std::lock_guard lock(mutex_);
    std::vector<pid_t> out;
    for (size_t at = log_.find(" logged in from"); at != std::string::npos;
         at = log_.find(" logged in from", at + 1)) {
      size_t s = log_.rfind("session ", at);
      if (s != std::string::npos) out.push_back(std::atoi(log_.c_str() + s + 8));
    }
    return out;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::string log_;
  bool ended_ = false;
};

// A client of a session whose user is the headless presenter.
class Remote {
 public:
  Remote(const present::ClientOptions& o, std::string& error) {
    client_ = present::NetClient::open(o, error);
    if (!client_) return;
    error = client_->login("bench", "bench-password");
    if (!error.empty()) return;
    present::NetClient* c = client_.get();
    user = present::HeadlessPresenter::connect_remote(
        [c](const ui::FromPresenter& m) { c->send(present::to_message(m)); });
    reader_ = std::thread([this, c] {
      while (!stop_) {
        if (auto m = c->next(100ms)) {
          if (auto to = present::to_presenter(*m)) user->receive(*to);
        } else if (c->closed()) {
          break;
        }
      }
    });
  }
  ~Remote() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (client_) client_->close();
  }
  std::shared_ptr<present::HeadlessPresenter> user;

 private:
  std::unique_ptr<present::NetClient> client_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
};

// The frame once it takes input (0 after 60 s).
ui::WindowId frame_of(present::HeadlessPresenter& user) {
  for (auto t0 = Clock::now(); Clock::now() - t0 < 60s;) {
    for (const auto& w : user.windows())
      if (w.frame && user.is_top(w.id)) return w.id;
    user.wait_window("\x01", 20ms);  // wakes on the next message
  }
  return 0;
}

// Presses the frame's entry and waits for the window `title`; its id, or 0.
ui::WindowId open_from_frame(present::HeadlessPresenter& user, const char* equate,
                             const char* title) {
  ui::WindowId frame = frame_of(user), w = 0;
  if (frame == 0 || !user.press(frame, equate, kStep).ok()) return 0;
  return user.wait_window(title, kStep, &w).ok() ? w : 0;
}

// The program in this process with the headless presenter, in server mode, in `folder`.
class LocalProgram {
 public:
  explicit LocalProgram(const fs::path& folder) : here_(fs::current_path()) {
    fs::create_directories(folder);
    fs::current_path(folder);
    thinclient::NetManager::set_forced_active(true);
    user = present::HeadlessPresenter::connect();
    program_ = std::thread([] {
      char name[] = "tarnuvo";
      char* argv[] = {name, nullptr};
      app::run_program(1, argv);
    });
  }
  ~LocalProgram() {
    if (ui::WindowId f = frame_of(*user)) {
      for (const auto& w : user->windows())
        if (!w.frame) user->close(w.id, 10s);
      user->close(f, 10s);
    }
    program_.join();
    user.reset();
    thinclient::NetManager::set_forced_active(false);
    fs::current_path(here_);
  }
  std::shared_ptr<present::HeadlessPresenter> user;

 private:
  fs::path here_;
  std::thread program_;
};

struct Server {
  Scratch scratch{"thinclient-bench"};
  Listener listener;
  present::ClientOptions options;
  std::string error;
  bool start() {
    server::Identity id;
    if (!server::load_or_create_identity(scratch.path(), id, error) ||
        !server::add_user(scratch.path(), "bench", "bench-password", error))
      return false;
    if (!listener.start(scratch.path())) {
      error = "no listener: " + program();
      return false;
    }
    options.port = static_cast<uint16_t>(listener.port());
    options.fingerprint = id.fingerprint;
    return true;
  }
};

// First: its reference is this process before any other program ran in it.
void BM_ThinClientFiftySessionsMemory(benchmark::State& state) {
  Server server;
  if (!server.start()) {
    state.SkipWithError(server.error.c_str());
    return;
  }
  const int n = smoke_run() ? 3 : 50;
  std::vector<double> each, reference;
  for (auto _ : state) {
    {
      // The reference: this process with the program's frame and Quotations open.
      LocalProgram local(fs::path(server.scratch.path()) / "reference");
      if (open_from_frame(*local.user, "?QUOTATIONS", "Quotations") == 0) {
        state.SkipWithError("the reference's Quotations did not open");
        break;
      }
      reference.push_back(rss_mb(::getpid()));
    }
    std::vector<std::unique_ptr<Remote>> clients;
    std::vector<double> connect;
    for (int i = 0; i < n; ++i) {
      std::string error;
      const auto t0 = Clock::now();
      auto r = std::make_unique<Remote>(server.options, error);
      if (!error.empty() || open_from_frame(*r->user, "?QUOTATIONS", "Quotations") == 0) {
        state.SkipWithError(("session " + std::to_string(i + 1) + ": " + error).c_str());
        return;
      }
      connect.push_back(us_since(t0) / 1000);
      clients.push_back(std::move(r));
    }
    for (pid_t pid : server.listener.sessions()) each.push_back(rss_mb(pid));
    state.counters["connect_and_quotations_ms"] = median(connect);
  }
  double most = 0;
  for (double mb : each) most = std::max(most, mb);
  const double ours = median(each), ref = median(reference);
  state.counters["ours_MB"] = ours;
  state.counters["reference_MB"] = ref;
  state.counters["ratio"] = ref > 0 ? ours / ref : 0;
  state.counters["largest_MB"] = most;
  state.counters["sessions"] = static_cast<double>(each.size());
  state.counters["aim_MB"] = 40;
  std::printf(
      "thinclient %zu sessions with the frame and Quotations open: resident memory each "
      "%.1f MB (median), %.1f MB (largest); reference (the program in-process) %.1f MB, "
      "ratio %.2f; aim <= 40 MB each\n",
      each.size(), ours, most, ref, ref > 0 ? ours / ref : 0);
}
BENCHMARK(BM_ThinClientFiftySessionsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ThinClientKeyRoundTrip(benchmark::State& state) {
  Server server;
  if (!server.start()) {
    state.SkipWithError(server.error.c_str());
    return;
  }
  const int rounds = 10, per_round = smoke_run() ? 20 : 2000;
  std::vector<double> ours, reference, connect;
  LocalProgram local(fs::path(server.scratch.path()) / "reference");
  const ui::WindowId local_units = open_from_frame(*local.user, "?UNITS", "Units");
  if (local_units == 0) {
    state.SkipWithError(
        ("the reference's Units list did not open\n" + local.user->describe()).c_str());
    return;
  }
  for (auto _ : state) {
    const auto t_connect = Clock::now();
    std::string error;
    Remote remote(server.options, error);
    if (!error.empty() || frame_of(*remote.user) == 0) {
      state.SkipWithError(("no session: " + error).c_str());
      break;
    }
    connect.push_back(us_since(t_connect) / 1000);
    const ui::WindowId units = open_from_frame(*remote.user, "?UNITS", "Units");
    if (units == 0) {
      state.SkipWithError("the session's Units list did not open");
      break;
    }
    auto trips = [&](present::HeadlessPresenter& user, ui::WindowId w, std::vector<double>& out) {
      for (int i = 0; i < per_round; ++i) {
        const auto t0 = Clock::now();
        if (!user.key(w, "?BROWSE:1", "Down", kStep).ok()) return false;
        out.push_back(us_since(t0));
      }
      return true;
    };
    for (int round = 0; round < rounds; ++round) {
      bool fine = true;
      if (round % 2) {
        fine = trips(*local.user, local_units, reference) && trips(*remote.user, units, ours);
      } else {
        fine = trips(*remote.user, units, ours) && trips(*local.user, local_units, reference);
      }
      if (!fine) {
        state.SkipWithError("a key was not taken");
        break;
      }
    }
  }
  const double o_us = median(ours), r_us = median(reference);
  state.counters["ours_us"] = o_us;
  state.counters["reference_us"] = r_us;
  state.counters["ratio"] = r_us > 0 ? o_us / r_us : 0;
  state.counters["aim_us"] = 1000;
  state.counters["connect_to_frame_ms"] = median(connect);
  state.counters["connect_aim_ms"] = 1000;
  std::printf(
      "thinclient key round trip (%zu keys a side): ours %.0f us, reference %.0f us, "
      "ratio %.1f, aim <= 1000 us; connect to frame %.0f ms, aim <= 1000 ms\n",
      ours.size(), o_us, r_us, r_us > 0 ? o_us / r_us : 0, median(connect));
}
BENCHMARK(BM_ThinClientKeyRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- PgDn through 1,000,000 records ----------------------------------------------------------

// The units "Unit 0000000" ... in another order than they are added; false on failure.
bool make_units(const fs::path& folder, int n, std::string& error) {
  const data::LabelDef* units = dictionary::find_label("Units");
  if (!units || !units->file) {
    error = "no Units label";
    return false;
  }
  const uint64_t stride = 7919;  // a prime: i * stride mod n visits every name once
  char name[36];
  return import::Write_Layout_Records(
             *units->file, folder.string(), n,
             [&](int64_t i, unsigned char* r, storage::File&) {
               std::snprintf(name, sizeof name, "Unit %07llu",
                             static_cast<unsigned long long>(static_cast<uint64_t>(i) * stride %
                                                             static_cast<uint64_t>(n)));
               reinterpret_cast<Units_Record*>(r)->Unit = name;
             },
             error) == storage::kNoError;
}

QString top_row(QTableWidget* t) { return t->item(0, 0) ? t->item(0, 0)->text() : QString(); }

// PgDn on the table, the event loop spun until its top row changed, then once for the paint.
bool page_down(QTableWidget* t) {
  const QString before = top_row(t);
  QTest::keyClick(t, Qt::Key_PageDown);
  QElapsedTimer clock;
  clock.start();
  while (top_row(t) == before) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (clock.elapsed() > 30000) return false;
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return true;
}

// The Units list of a desktop presenter's frame, opened from its menu, once it shows rows.
QTableWidget* open_units(present::QtPresenter& p) {
  QTableWidget* table = nullptr;
  if (!QTest::qWaitFor(
          [&] { return p.frame_window() != 0 && p.action(p.frame_window(), "?UNITS"); }, 60000))
    return nullptr;
  p.action(p.frame_window(), "?UNITS")->trigger();
  const bool shown = QTest::qWaitFor(
      [&] {
        const ui::WindowId w = p.find_window("Units");
        table = w ? qobject_cast<QTableWidget*>(p.control(w, "?BROWSE:1")) : nullptr;
        return table && !top_row(table).isEmpty() && p.settled();
      },
      60000);
  if (table) table->setFocus();
  return shown ? table : nullptr;
}

// The program in this process with the desktop presenter, in server mode, in `folder`.
class LocalDesktop {
 public:
  explicit LocalDesktop(const fs::path& folder) : here_(fs::current_path()) {
    fs::current_path(folder);
    thinclient::NetManager::set_forced_active(true);
    presenter = std::make_unique<present::QtPresenter>();
    program_ = std::thread([] {
      char name[] = "tarnuvo";
      char* argv[] = {name, nullptr};
      app::run_program(1, argv);
    });
  }
  ~LocalDesktop() {
    // The user closes the frame, and the program ends as it does at a normal exit (ending the
    // procedures alone may leave the frame's thread waiting for the user).
    presenter->frame()->close();
    ui::end_all_procedures(std::chrono::milliseconds(30000));
    program_.join();
    presenter.reset();
    thinclient::NetManager::set_forced_active(false);
    fs::current_path(here_);
  }
  std::unique_ptr<present::QtPresenter> presenter;

 private:
  fs::path here_;
  std::thread program_;
};

void BM_ThinClientPageDown(benchmark::State& state) {
  Server server;
  const int n = sized(1000000);
  const fs::path data = server.scratch.path(), reference = data / "reference";
  std::string error;
  if (!make_units(data, n, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  fs::create_directories(reference);
  fs::copy_file(data / "Units.isam", reference / "Units.isam");
  if (!server.start()) {
    state.SkipWithError(server.error.c_str());
    return;
  }
  // Ours: the desktop client, its pin known, logged in as the user types.
  client::ClientConfig config;
  config.host = "127.0.0.1";
  config.port = server.options.port;
  config.user = "bench";
  config.downloads = data / "downloads";
  config.pins = data / "servers";
  if (!client::pin(config.pins, config.host, config.port, server.options.fingerprint, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  client::Client client(config, [](int) {});
  client.start();
  QWidget* login = nullptr;
  (void)QTest::qWaitFor([&] { return (login = client.prompt()) != nullptr; },
                        60000);  // checked below
  auto* password = login ? login->findChild<QLineEdit*>("Password") : nullptr;
  if (!password) {
    state.SkipWithError("no login dialog");
    return;
  }
  QTest::keyClicks(password, "bench-password");
  QTest::keyClick(password, Qt::Key_Return);
  (void)QTest::qWaitFor([&] { return client.presenter() != nullptr; }, 60000);  // checked below
  QTableWidget* ours = client.presenter() ? open_units(*client.presenter()) : nullptr;
  LocalDesktop local(reference);
  QTableWidget* theirs = open_units(*local.presenter);
  if (!ours || !theirs) {
    state.SkipWithError(ours ? "the reference's Units list did not open"
                             : "the client's Units list did not open");
    return;
  }
  bool moved = true;
  compare_medians(
      state, 201, 0, [&] { moved = page_down(ours) && moved; },
      [&] { moved = page_down(theirs) && moved; });
  if (!moved) state.SkipWithError("a PgDn brought no new rows");
  state.counters.erase("aim_at_most");
  state.counters["aim_ms_at_most"] = 3;
  state.counters["records"] = n;
  std::printf(
      "thinclient PgDn through %d records: ours (client and session) %.2f ms, reference "
      "(in-process desktop) %.2f ms, ratio %.2f; aim <= 3 ms\n",
      n, state.counters["ours_ms"].value, state.counters["reference_ms"].value,
      state.counters["ratio"].value);
}
BENCHMARK(BM_ThinClientPageDown)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnuvo::bench

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qt_argc = 1;
  char qt_name[] = "thinclient_bench";
  char* qt_argv[] = {qt_name, nullptr};
  QApplication app(qt_argc, qt_argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
