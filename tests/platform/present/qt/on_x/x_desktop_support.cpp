#include "x_desktop_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Qt's X platform opens the session bus once and keeps what libdbus allocates for it to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace tarnuvo::present::xdesk {
namespace {

constexpr int kStartMs = 15000;  // for the server and the window manager to come up

pid_t spawn(std::vector<std::string> args, const posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return 0;
  return pid;
}

// Runs a short helper program to its end; its output.
bool run(const QString& program, const QStringList& args, QString* output = nullptr) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(kStartMs)) return false;
  // The event loop keeps running meanwhile: the helper may wait on us (xdotool --sync).
  bool ended = QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, kStartMs);
  if (!ended) {
    p.kill();
    p.waitForFinished();
    return false;
  }
  if (output) *output = QString::fromUtf8(p.readAllStandardOutput());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Xvfb on a display of its choosing, then openbox on it; the QApplication is made on it. A
// server or window manager that does not come up fails every test with the reason.
class XDesktop : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string reason = start();
    if (!reason.empty()) GTEST_FAIL() << reason;
  }
  void TearDown() override {
    app_.reset();
    for (pid_t pid : {wm_, server_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }

 private:
  std::string start() {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe for Xvfb's display number";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1000x24",
                     "-nolisten", "tcp"},
                    &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (server_ == 0) {
      close(fds[0]);
      return "Xvfb could not be started (is it installed? scripts/setup installs it)";
    }
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kStartMs && number.find('\n') == std::string::npos) {
      if (poll(&pfd, 1, 100) <= 0) continue;
      char buf[16];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      return "Xvfb gave no display within " + std::to_string(kStartMs) + " ms";
    }
    number.resize(number.find('\n'));
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("XAUTHORITY");
    wm_ = spawn({"openbox", "--sm-disable"});
    if (wm_ == 0)
      return "openbox could not be started (is it installed? scripts/setup installs it)";
    // The window manager is up once it names itself on the root window.
    bool up = false;
    clock.restart();
    while (!up && clock.elapsed() < kStartMs) {
      QProcess p;
      p.start("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
      if (!p.waitForFinished(kStartMs)) return "xprop did not answer";
      up = p.exitCode() == 0 && p.readAllStandardOutput().contains("window id");
      if (!up) {
        int status = 0;
        if (waitpid(wm_, &status, WNOHANG) == wm_) {
          wm_ = 0;
          return "openbox ended at start (status " + std::to_string(status) + ")";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // polling a process
      }
    }
    if (!up) return "openbox did not take the display within " + std::to_string(kStartMs) + " ms";
    app_ = std::make_unique<QApplication>(argc_, argv_);
    return {};
  }

  pid_t server_ = 0, wm_ = 0;
  int argc_ = 1;
  char name_[16] = "present_x";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kXDesktop =
    ::testing::AddGlobalTestEnvironment(new XDesktop);

}  // namespace

void user_pause() { QTest::qWait(static_cast<int>(QRandomGenerator::global()->bounded(51))); }

bool click_at(QWidget* w, QPoint at, int clicks) {
  if (!w) return false;
  // The server takes the move before the click (one connection keeps its order).
  const QPoint p = w->mapToGlobal(at);
  return run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y()), "click",
                         "--repeat", QString::number(clicks), "--delay", "30", "1"});
}

bool click(QWidget* w) { return w && click_at(w, w->rect().center()); }

bool wheel(QWidget* w, int notches) {
  if (!w || notches == 0) return false;
  // Buttons 4 and 5 are the wheel's turns up and down.
  const QPoint p = w->mapToGlobal(w->rect().center());
  return run("xdotool",
             {"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "--repeat",
              QString::number(std::abs(notches)), "--delay", "30", notches > 0 ? "4" : "5"});
}

bool type(const QString& text) { return run("xdotool", {"type", "--delay", "0", text}); }

bool key(const QString& keys) { return run("xdotool", {"key", keys}); }

QWidget* in_front_at(QWidget* w) {
  return w ? QApplication::widgetAt(w->mapToGlobal(w->rect().center())) : nullptr;
}

QString property(QWidget* window, const QString& name) {
  QString out;
  if (!window || !run("xprop", {"-id", QString::number(window->winId()), name}, &out)) return {};
  // "NAME(TYPE) = value", "NAME(WINDOW): window id # 0x...", or "NAME:  not found."
  const qsizetype typed = out.indexOf(")");
  if (typed < 0) return {};
  const QString rest = out.mid(typed + 1);
  if (rest.startsWith(" = ")) return rest.mid(3).trimmed();
  if (rest.startsWith(": ")) return rest.mid(2).trimmed();
  return {};
}

unsigned long transient_for(QWidget* window) {
  // "window id # 0x1e00004"
  const QString value = property(window, "WM_TRANSIENT_FOR");
  const qsizetype at = value.indexOf("0x");
  return at < 0 ? 0 : value.mid(at + 2).toULong(nullptr, 16);
}

}  // namespace tarnuvo::present::xdesk
