// The program for a script: started when a line first needs it (on a thread of this process with
// the headless presenter, the whole program with its frame, or as the client of a server session
// through a listener) and ended as the user would when the script stops or ends.
#include "app/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "app/drive/driver_impl.h"
#include "app/main_frame.h"
#include "app/server/credentials.h"
#include "app/server/listener.h"
#include "dictionary/globals.h"
#include "dictionary/thread_dictionary.h"
#include "platform/report/printer.h"
#include "platform/shell/shell.h"
#include "platform/thinclient/net_manager.h"
#include "platform/ui/events.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::drive {

void (*g_program_start_hook)() = nullptr;

Remote g_remote;

void set_remote(const Remote& remote) { g_remote = remote; }

namespace {

constexpr const char* kTestPrinter = "Tarnuvo Test Printer";

}  // namespace

Driver::~Driver() {
  finish();
  report::reset_printers();  // the tests' printer goes with the script
}

std::string Driver::ensure_started() {
  if (started_) return {};
  started_ = true;
  presenter_ = HeadlessPresenter::connect();
  // The tests' printer: its jobs go to a PDF in the data folder (no print server here).
  std::error_code ec;
  report::add_file_printer(kTestPrinter,
                           (std::filesystem::current_path(ec) / "printer.pdf").string());
  // Links the program opens on this machine are recorded, not opened.
  shell::set_opener([this](const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    shell_urls_.push_back(url);
    return true;
  });
  shell::set_file_opener([this](const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    shell_files_.push_back(path);
    return true;
  });
  if (g_remote.active()) return start_remote();
  if (main_) {
    start_main();
    return {};
  }
  program_ = std::thread([this] {
    if (g_program_start_hook) g_program_start_hook();
    char name[] = "tarnuvo";
    char* argv[] = {name, nullptr};
    app::run_program(1, argv, [this](thinclient::NetManager& net) {
      // In place of the frame: the run mode as the frame records it, then wait for `stop`.
      GLO.set_Mode(net.ACTIVE ? "SERVER" : "LOCAL");
      std::unique_lock<std::mutex> lock(mutex_);
      ready_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return stop_; });
    });
  });
  std::unique_lock<std::mutex> lock(mutex_);
  if (!cv_.wait_for(lock, timeout_, [this] { return ready_; })) {
    // A start that hangs: the script fails; the process ends without waiting for it.
    stopped_ = true;
    program_.detach();
    return "the program did not start within " + std::to_string(timeout_.count()) + " ms";
  }
  lock.unlock();
  // The script's own thread reads and writes data files through managers of its own.
  ui::begin_thread();
  return {};
}

// The whole program with its frame; returns once the frame's window shows.
void Driver::start_main() {
  program_ = std::thread([this] {
    if (g_program_start_hook) g_program_start_hook();
    char name[] = "tarnuvo";
    char* argv[] = {name, nullptr};
    app::run_program(1, argv);
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    cv_.notify_all();
  });
  // The frame, unless something comes before it (the conversion's window or a message), which
  // the script then answers; the frame is found when it opens.
  auto deadline = std::chrono::steady_clock::now() + timeout_;
  while (find_frame() == 0 && std::chrono::steady_clock::now() < deadline) {
    if (!presenter_->windows().empty() || !presenter_->dialogs().empty()) break;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ended_) break;
    }
    std::this_thread::sleep_for(Millis(5));
  }
  window_ = frame_;
  ui::begin_thread();
}

ui::WindowId Driver::find_frame() {
  if (frame_ == 0)
    for (const auto& w : presenter_->windows())
      if (w.frame) frame_ = w.id;
  return frame_;
}

// Closes the frame as the user would and waits for the program's end; answers what went wrong.
std::string Driver::finish_main() {
  stopped_ = true;
  ui::end_thread();
  std::string failure;
  bool ended = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended = ended_;
  }
  find_frame();
  bool frame_open = false;
  for (const auto& w : presenter_->windows()) frame_open = frame_open || w.id == frame_;
  if (!frame_open) ended = true;
  // A dialog open: every loop is ended rather than waiting for a close it cannot take.
  const bool asking = !ended && this->asking();
  if (frame_ == 0) {
    failure = "the frame never opened";
  } else if (ended) {
    // The user closed the frame already.
  } else if (asking) {
    failure = "a dialog is still open\n" + presenter_->describe();
  } else if (Status s = presenter_->close(frame_, timeout_); !s.ok()) {
    failure = status(s);  // unless the frame was closing already (below)
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (!asking && cv_.wait_for(lock, timeout_ * 3, [this] { return ended_; })) {
    failure.clear();
  } else {
    if (failure.empty())
      failure = "the program did not end: a window refused to close\n" + presenter_->describe();
    lock.unlock();
    ui::end_all_procedures(timeout_);
    ui::close_down_all_windows();
    lock.lock();
    cv_.wait_for(lock, timeout_, [this] { return ended_; });
  }
  lock.unlock();
  if (program_.joinable()) {
    if (ended_) {
      program_.join();
    } else {
      program_.detach();  // never hang: the process ends with it
    }
  }
  presenter_.reset();
  return failure;
}

// Ends the program as the frame would: every window asked to close, the threads joined, then
// the end-of-program work on thread 1.
void Driver::finish() {
  if (!started_ || stopped_) return;
  if (g_remote.active()) {
    finish_remote();
    return;
  }
  if (main_) {
    finish_main();
    return;
  }
  stopped_ = true;
  // A dialog open: every loop is ended at once rather than waiting for a close it cannot take.
  const bool asking = this->asking();
  if (!asking) ui::close_down_all_windows();
  if (asking || !ui::join_procedure_threads(timeout_)) ui::end_all_procedures(timeout_);
  ui::end_thread();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  program_.join();
  presenter_.reset();
}

std::string Driver::dialog_left_open() const {
  if (!started_ || stopped_ || !presenter_) return {};
  const std::vector<ui::DialogRequest> open = presenter_->dialogs();
  if (open.empty()) return {};
  const ui::DialogRequest& d = open.front();
  static const char* const kinds[] = {
      "", "a message box",   "a popup menu", "a file dialog", "a calendar", "", "",
      "", "a printer dialog"};
  const auto k = static_cast<size_t>(d.kind);
  const char* kind = k < std::size(kinds) && *kinds[k] ? kinds[k] : "a dialog";
  return std::string(kind) + " is still open: \"" + d.caption + "\" \"" + d.text + "\"";
}

// --- As a client ---------------------------------------------------------------------------------

namespace {

// The private folder of the session the listener `listener` started ("" when none is found).
std::filesystem::path session_folder(pid_t listener) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;  // not a process
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
    const size_t close = stat.rfind(')');
    char state = 0;
    int parent = 0;
    if (close == std::string::npos ||
        std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != listener)
      continue;
    if (auto folder = server::session_upload_folder(std::atoi(name.c_str())); !folder.empty())
      return folder;
  }
  return {};
}

}  // namespace

// A listener of our own in the data folder, with a test user; fills in where to connect.
std::string Driver::start_listener(present::ClientOptions& o) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  server::Identity id;
  std::string error;
  if (!server::load_or_create_identity(folder, id, error)) return error;
  const std::string user = "drive", password = "drive-" + std::to_string(::getpid());
  if (!server::add_user(folder, user, password, error)) return error;
  g_remote.user = user;
  g_remote.password = password;
  o.fingerprint = id.fingerprint;
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  listener_ = ::fork();
  if (listener_ == 0) {
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<std::string> args = {"tarnuvo", "--port", "0"};
    if (!today_.empty()) args.insert(args.end(), {"--today", today_});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  listener_log_ = out[0];
  // Its port, from its log.
  const std::string mark = "listening on 127.0.0.1:";
  auto deadline = std::chrono::steady_clock::now() + timeout_ * 3;
  char buf[1024];
  while (listener_text_.find(mark) == std::string::npos ||
         listener_text_.find('\n', listener_text_.find(mark)) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return "the listener did not start";
    ssize_t n = ::read(listener_log_, buf, sizeof buf);
    if (n <= 0) return "the listener ended: " + listener_text_;
    listener_text_.append(buf, static_cast<size_t>(n));
  }
  o.port = static_cast<uint16_t>(
      std::atoi(listener_text_.c_str() + listener_text_.find(mark) + mark.size()));
  return {};
}

std::string Driver::start_remote() {
  // Data-file verbs act here, on the data folder, through managers of our own.
  ui::RuntimeHooks hooks;
  hooks.thread_start = &app::Init_Thread_Dictionary;
  hooks.thread_end = &app::Kill_Thread_Dictionary;
  ui::install_runtime_hooks(hooks);
  ui::begin_thread();
  if (ui::thread_number() == 1) dictionary::Init_Dictionary();
  present::ClientOptions o;
  o.host = g_remote.host.empty() ? "127.0.0.1" : g_remote.host;
  o.port = g_remote.port;
  o.fingerprint = g_remote.fingerprint;
  o.timeout = timeout_ * 3;
  if (g_remote.through_server) {
    if (std::string e = start_listener(o); !e.empty()) return e;
  }
  std::string error;
  client_ = present::NetClient::open(o, error);
  if (!client_) return error;
  if (std::string e = client_->login(g_remote.user, g_remote.password); !e.empty())
    return "the login failed: " + e;
  present::NetClient* client = client_.get();
  if (listener_ > 0) session_folder_ = session_folder(listener_);
  if (auto e = client_folder(); !e.empty()) return e;
  presenter_ = HeadlessPresenter::connect_remote([this, client](const ui::FromPresenter& m) {
    const auto* answer = std::get_if<ui::DialogAnswer>(&m);
    std::optional<bool> save = answer ? file_dialogs_.answered(answer->dialog) : std::nullopt;
    const std::filesystem::path chosen = answer ? client_root_ / answer->path : "";
    std::error_code ec;
    if (!save || answer->path.empty() || !std::filesystem::is_regular_file(chosen, ec)) {
      // A name that is no file of the client's goes as it is, as a forged client would send it:
      // the session must not take it.
      client->send(present::to_message(m));
      return;
    }
    std::string error;
    ui::DialogAnswer sent = client::answer_file_dialog(
        *answer, *save, [&chosen](const std::string&) { return chosen; },
        [client](const present::FileChunk& c) { return client->send(c); }, error);
    client->send(present::to_message(ui::FromPresenter(sent)));
  });
  client_reader_ = std::thread([this, client] {
    client::Downloads files(client_downloads_);
    while (!client_stop_) {
      std::optional<present::Message> m = client->next(Millis(100));
      if (const auto* chunk = m ? std::get_if<present::FileChunk>(&*m) : nullptr) {
        client::Downloads::Result r = files.take(*chunk);
        std::lock_guard<std::mutex> lock(mutex_);
        if (!r.file.empty()) client_downloaded_.push_back(r.file.filename().string());
        if (r.done) client_said_.push_back(r.said);
      } else if (m) {
        if (auto to = present::to_presenter(*m)) {
          if (const auto* request = std::get_if<ui::DialogRequest>(&*to))
            file_dialogs_.asked(*request);
          presenter_->receive(*to);
        }
      } else if (client->closed()) {
        break;
      }
    }
  });
  auto deadline = std::chrono::steady_clock::now() + timeout_ * 3;
  // The frame once it takes input: found, and the top window of its thread (a window the
  // start-up showed before it may still be on top for a moment).
  while ((find_frame() == 0 || !presenter_->is_top(frame_)) &&
         std::chrono::steady_clock::now() < deadline) {
    if (client->closed()) return "the server closed the connection";
    presenter_->wait_window("", Millis(20));  // wakes on the next message
  }
  if (frame_ == 0)
    return "the frame did not open within " + std::to_string((timeout_ * 3).count()) + " ms";
  window_ = frame_;
  main_ = true;
  return {};
}

std::string Driver::client_folder() {
  if (!client_root_.empty()) return {};
  std::error_code ec;
  std::string root =
      (std::filesystem::temp_directory_path(ec) / "tarnuvo-drive-client-XXXXXX").string();
  if (ec || !::mkdtemp(root.data())) return "no folder for the client: " + root;
  client_root_ = root;
  client_downloads_ = client_root_ / "Downloads";
  return {};
}

std::string Driver::start_through_frame(const std::string& procedure) {
  const std::string entry = app::frame_entry_for(procedure);
  if (entry.empty()) return "the frame has no entry for \"" + procedure + "\"";
  std::set<ui::WindowId> before;
  for (const auto& w : presenter_->windows()) before.insert(w.id);
  if (Status s = presenter_->press(frame_, entry, timeout_); !s.ok()) return status(s);
  // Its first window, so that a following `window` finds it rather than an older one.
  auto deadline = std::chrono::steady_clock::now() + std::min(timeout_, Millis(2000));
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& w : presenter_->windows())
      if (!before.count(w.id)) return {};
    presenter_->wait_window("", Millis(20));
  }
  return {};
}

// Closes the frame as the user would; the session ends, then our listener.
std::string Driver::finish_remote() {
  stopped_ = true;
  std::string failure;
  bool frame_open = false;
  for (const auto& w : presenter_ ? presenter_->windows() : std::vector<ui::WindowState>{})
    frame_open = frame_open || w.id == frame_;
  if (presenter_ && frame_open && client_ && !client_->closed()) {
    if (Status s = presenter_->close(frame_, timeout_); !s.ok()) failure = status(s);
  }
  // The session closes the connection once the program has ended; without a frame (a refused
  // login) there is no program to end, and the connection is closed at once.
  const bool program_ran = frame_ != 0 && client_reader_.joinable();
  auto deadline = std::chrono::steady_clock::now() + timeout_ * 3;
  while (program_ran && !client_->closed() && std::chrono::steady_clock::now() < deadline)
    presenter_->wait_window("", Millis(20));
  if (program_ran && !client_->closed() && failure.empty())
    failure = "the program did not end: a window refused to close\n" + presenter_->describe();
  client_stop_ = true;
  if (client_reader_.joinable()) client_reader_.join();
  if (client_) client_->close();
  if (!client_root_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(client_root_, ec);
  }
  if (listener_ > 0) {
    ::kill(listener_, SIGTERM);
    char buf[1024];
    for (ssize_t n; (n = ::read(listener_log_, buf, sizeof buf)) > 0;)
      listener_text_.append(buf, static_cast<size_t>(n));
    ::close(listener_log_);
    int st = 0;
    ::waitpid(listener_, &st, 0);
    listener_ = -1;
    if (failure.empty() && listener_text_.find("ended: exit status 0") == std::string::npos)
      failure = "the session did not end cleanly:\n" + listener_text_;
    std::error_code ec;
    if (failure.empty() && !session_folder_.empty() && std::filesystem::exists(session_folder_, ec))
      failure = "the session's private folder " + session_folder_.string() + " is still there";
  }
  ui::end_thread();
  presenter_.reset();
  return failure;
}

Outcome run_script(const Script& script, std::chrono::milliseconds timeout,
                   const std::function<void()>& progress) {
  Outcome out;
  if (!script.error.empty()) {
    out.passed = false;
    out.failure = "FAIL " + script.error;
    return out;
  }
  Driver driver(timeout);
  for (const Line& line : script.lines) {
    std::string seen = driver.run(line);
    if (progress) progress();
    if (!seen.empty()) {
      out.passed = false;
      out.failure = "FAIL " + script.file + ":" + std::to_string(line.number) + ": " + line.source +
                    " -- " + seen;
      break;
    }
  }
  if (out.passed) {
    if (std::string open = driver.dialog_left_open(); !open.empty()) {
      out.passed = false;
      out.failure = "FAIL " + script.file + ": the script ended while " + open;
    }
  }
  out.output = driver.output();
  return out;
}

}  // namespace tarnuvo::drive
