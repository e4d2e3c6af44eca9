// tarnuvo-drive: runs the program with the headless presenter and plays scripts as a user would.
//
//   tarnuvo-drive [--data DIR] [--timeout SECONDS] SCRIPT...
//
// Each script runs in a process of its own, in DIR or in a fresh temporary folder that is
// removed afterwards. Prints one FAIL line per failing script, then "N passed, M failed"
// (counting scripts); exits 0 only when every script passed.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "app/drive/driver.h"
#include "app/drive/script.h"

#ifdef TARNUVO_DRIVE_TEST_WINDOWS
namespace tarnuvo::e2e {
void register_test_windows();
}
#endif

namespace {

namespace fs = std::filesystem;

int usage() {
  std::fputs("usage: tarnuvo-drive [--data DIR] [--timeout SECONDS] SCRIPT...\n", stderr);
  return 2;
}

// Runs one script in a child process; answers whether it passed.
bool run_one(const std::string& script_path, const std::string& data_dir, double timeout_s) {
  const tarnuvo::drive::Script script = tarnuvo::drive::load_script(script_path);
  std::string folder = data_dir;
  bool temporary = folder.empty();
  if (temporary) {
    char pattern[] = "/tmp/tarnuvo-drive-XXXXXX";
    if (!mkdtemp(pattern)) {
      std::printf("FAIL %s: no temporary folder\n", script_path.c_str());
      return false;
    }
    folder = pattern;
  }
  std::fflush(stdout);
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fd[0]);
    if (chdir(folder.c_str()) != 0) _exit(3);
    // Prints need fonts and QPdfWriter: a GUI application, on the offscreen platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qt_argc = 1;
    char qt_name[] = "tarnuvo-drive";
    char* qt_argv[] = {qt_name, nullptr};
    QGuiApplication qt_app(qt_argc, qt_argv);
    auto outcome = tarnuvo::drive::run_script(
        script, std::chrono::milliseconds(static_cast<long long>(timeout_s * 1000)));
    std::string report = outcome.output + (outcome.passed ? "" : outcome.failure + "\n");
    ssize_t ignored = write(pipe_fd[1], report.data(), report.size());
    (void)ignored;
    close(pipe_fd[1]);
    std::fflush(nullptr);
    _exit(outcome.passed ? 0 : 1);
  }
  close(pipe_fd[1]);
  std::string report;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipe_fd[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<size_t>(n));
  close(pipe_fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::fputs(report.c_str(), stdout);
  if (!passed && report.find("FAIL ") == std::string::npos) {
    std::printf("FAIL %s: the program ended abnormally (%s %d)\n", script_path.c_str(),
                WIFSIGNALED(status) ? "signal" : "status",
                WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  }
  if (temporary) {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  return passed;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data_dir;
  double timeout_s = 5;
  std::vector<std::string> scripts;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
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
#ifdef TARNUVO_DRIVE_TEST_WINDOWS
  tarnuvo::e2e::register_test_windows();
#endif
  int passed = 0, failed = 0;
  for (const auto& s : scripts) (run_one(s, data_dir, timeout_s) ? passed : failed)++;
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
