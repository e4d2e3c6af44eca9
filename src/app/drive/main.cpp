// tarnuvo-drive: runs the program with the headless presenter and plays scripts as a user would.
//
//   tarnuvo-drive [--data DIR] [--timeout SECONDS] [--through-server |
//                 --connect HOST:PORT --user USER --fingerprint SHA256] SCRIPT...
//
// --through-server plays each script as the client of a server session: a listener started in
// the data folder on 127.0.0.1, a test user, the fingerprint pinned. --connect plays it against
// a running server (the password is read from standard input).
//
// Each script runs in a process of its own, in DIR or in a fresh temporary folder that is
// removed afterwards. Prints one FAIL line per failing script, then "N passed, M failed"
// (counting scripts); exits 0 only when every script passed.
//
// The program's process ends with the tool (killed when its parent goes, however it goes), and
// one that makes no progress for a while (a start or a step that hangs beyond what --timeout
// allows a step) is killed and its script fails.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/drive/driver.h"
#include "app/drive/script.h"
#include "app/server/listener.h"

#ifdef TARNUVO_DRIVE_TEST_WINDOWS
namespace tarnuvo::e2e {
void register_test_windows();
}
#endif

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fputs(
      "usage: tarnuvo-drive [--data DIR] [--timeout SECONDS] [--through-server | --connect "
      "HOST:PORT --user USER --fingerprint SHA256] SCRIPT...\n",
      stderr);
  return 2;
}

// The folder a script plays in: `data_dir`, or a fresh temporary one (`temporary`); "" when none
// could be made, which is said.
std::string data_folder(const std::string& script_path, const std::string& data_dir,
                        bool& temporary) {
  temporary = data_dir.empty();
  if (!temporary) return data_dir;
  std::error_code ec;
  std::string pattern = (fs::temp_directory_path(ec) / "tarnuvo-drive-XXXXXX").string();
  if (ec || !mkdtemp(pattern.data())) {
    std::printf("FAIL %s: no temporary folder (%s): %s\n", script_path.c_str(), pattern.c_str(),
                ec ? ec.message().c_str() : std::strerror(errno));
    return {};
  }
  return pattern;
}

// The pipes from a script's child: its report (what `dump` printed, its FAIL line) and its
// heartbeat (a byte after each line).
struct ChildPipes {
  int report[2] = {-1, -1};
  int beat[2] = {-1, -1};
};

bool open_pipes(ChildPipes& pipes) {
  if (pipe(pipes.report) != 0) return false;
  if (pipe(pipes.beat) != 0) {
    close(pipes.report[0]);
    close(pipes.report[1]);
    return false;
  }
  return true;
}

// In the child: plays the script in `folder` and writes its report; never returns.
[[noreturn]] void play_in_child(const tarnuvo::drive::Script& script, const std::string& folder,
                                double timeout_s, pid_t parent, const ChildPipes& pipes) {
  // Ends with the tool: the kernel kills this process when its parent goes.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(4);  // the parent went before the line above
  close(pipes.report[0]);
  close(pipes.beat[0]);
  if (chdir(folder.c_str()) != 0) _exit(3);
  // Prints need fonts and QPdfWriter: a GUI application, on the offscreen platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qt_argc = 1;
  char qt_name[] = "tarnuvo-drive";
  char* qt_argv[] = {qt_name, nullptr};
  QGuiApplication qt_app(qt_argc, qt_argv);
  auto outcome = tarnuvo::drive::run_script(
      script, std::chrono::milliseconds(static_cast<long long>(timeout_s * 1000)), [&] {
        ssize_t ignored = write(pipes.beat[1], ".", 1);
        (void)ignored;
      });
  std::string report = outcome.output + (outcome.passed ? "" : outcome.failure + "\n");
  ssize_t ignored = write(pipes.report[1], report.data(), report.size());
  (void)ignored;
  close(pipes.report[1]);
  std::fflush(nullptr);
  _exit(outcome.passed ? 0 : 1);
}

// The child's report, read until it closes it; `hung` when neither the report nor a heartbeat
// came for `quiet_ms`, and the child is killed.
std::string collect_report(pid_t pid, const ChildPipes& pipes, int quiet_ms, bool& hung) {
  std::string report;
  char buf[4096];
  for (bool open_report = true, open_beat = true; open_report;) {
    pollfd fds[2] = {{pipes.report[0], POLLIN, 0}, {open_beat ? pipes.beat[0] : -1, POLLIN, 0}};
    int ready = poll(fds, 2, quiet_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      hung = true;
      kill(pid, SIGKILL);
      break;
    }
    if (fds[1].revents) {
      ssize_t n = read(pipes.beat[0], buf, sizeof buf);
      if (n <= 0) open_beat = false;
    }
    if (fds[0].revents) {
      ssize_t n = read(pipes.report[0], buf, sizeof buf);
      if (n > 0)
        report.append(buf, static_cast<size_t>(n));
      else
        open_report = false;
    }
  }
  return report;
}

// Prints how the script went (its report, or why there is none); answers whether it passed.
bool tell_outcome(const std::string& script_path, std::string report, bool hung, int status,
                  int quiet_ms) {
  if (hung) {
    std::printf("FAIL %s: no progress for %.0f seconds (a start or a step hangs); stopped\n",
                script_path.c_str(), quiet_ms / 1000.0);
    report.clear();
  }
  bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::fputs(report.c_str(), stdout);
  if (!passed && !hung && report.find("FAIL ") == std::string::npos) {
    std::printf("FAIL %s: the program ended abnormally (%s %d)\n", script_path.c_str(),
                WIFSIGNALED(status) ? "signal" : "status",
                WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  }
  return passed;
}

// Runs one script in a child process; answers whether it passed.
bool run_one(const std::string& script_path, const std::string& data_dir, double timeout_s) {
  const tarnuvo::drive::Script script = tarnuvo::drive::load_script(script_path);
  bool temporary = false;
  const std::string folder = data_folder(script_path, data_dir, temporary);
  if (folder.empty()) return false;
  std::fflush(stdout);
  ChildPipes pipes;
  if (!open_pipes(pipes)) return false;
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) play_in_child(script, folder, timeout_s, parent, pipes);
  close(pipes.report[1]);
  close(pipes.beat[1]);
  // A step may wait up to a few timeouts (closing the program waits three); without any
  // progress for longer the program hangs.
  const int quiet_ms = static_cast<int>(timeout_s * 4000) + 2000;
  bool hung = false;
  const std::string report = collect_report(pid, pipes, quiet_ms, hung);
  close(pipes.report[0]);
  close(pipes.beat[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const bool passed = tell_outcome(script_path, report, hung, status, quiet_ms);
  if (temporary) {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  return passed;
}

}  // namespace

int main(int argc, char** argv) {
  // The listener started for --through-server (`--port 0 ...`) and its sessions
  // (`--session-fd ...`) run from this same program. Only they go to the server's commands: the
  // tool's own `--fingerprint` would otherwise print the local certificate's instead of pinning.
  if (argc > 1 && (std::string(argv[1]) == "--port" || std::string(argv[1]) == "--session-fd")) {
    if (int status = tarnuvo::server::server_command(argc, argv); status >= 0) return status;
  }
  std::string data_dir;
  double timeout_s = 5;
  std::vector<std::string> scripts;
  tarnuvo::drive::Remote remote;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--through-server") {
      remote.through_server = true;
    } else if (a == "--connect" && i + 1 < argc) {
      std::string hp = argv[++i];
      size_t colon = hp.rfind(':');
      if (colon == std::string::npos) return usage();
      remote.host = hp.substr(0, colon);
      remote.port = static_cast<uint16_t>(std::atoi(hp.c_str() + colon + 1));
      if (remote.port == 0) return usage();
    } else if (a == "--user" && i + 1 < argc) {
      remote.user = argv[++i];
    } else if (a == "--fingerprint" && i + 1 < argc) {
      remote.fingerprint = argv[++i];
    } else if (a == "--data" && i + 1 < argc) {
      data_dir = fs::absolute(argv[++i]).string();
      fs::create_directories(data_dir);
    } else if (a == "--timeout" && i + 1 < argc) {
      timeout_s = std::atof(argv[++i]);
      if (timeout_s <= 0) return usage();
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      scripts.push_back(fs::absolute(a).string());
    }
  }
  if (scripts.empty()) return usage();
  if (remote.port != 0) {
    if (remote.user.empty() || remote.fingerprint.empty() || remote.through_server) return usage();
    if (!std::getline(std::cin, remote.password)) return usage();
  }
  tarnuvo::drive::set_remote(remote);
#ifdef TARNUVO_DRIVE_TEST_WINDOWS
  tarnuvo::e2e::register_test_windows();
#endif
  int passed = 0, failed = 0;
  for (const auto& s : scripts) (run_one(s, data_dir, timeout_s) ? passed : failed)++;
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
