#include "app/drive/driver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/drive/canvas_points.h"
#include "app/drive/pdf_tools.h"
#include "app/main_frame.h"
#include "app/program.h"
#include "app/client/downloads.h"
#include "app/server/credentials.h"
#include "app/server/listener.h"
#include "dictionary/dictionary.h"
#include "dictionary/globals.h"
#include "dictionary/thread_dictionary.h"
#include "import/convert_old_files.h"
#include "platform/core/datetime.h"
#include "platform/core/decimal.h"
#include "platform/core/ini.h"
#include "platform/data/record_text.h"
#include "platform/present/headless/headless_presenter.h"
#include "platform/present/net/net_client.h"
#include "platform/thinclient/net_manager.h"
#include "platform/report/printer.h"
#include "platform/shell/shell.h"
#include "platform/ui/events.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::drive {

void (*g_program_start_hook)() = nullptr;

namespace {
Remote g_remote;
}  // namespace

void set_remote(const Remote& remote) { g_remote = remote; }

namespace {

using present::HeadlessPresenter;
using present::Status;
using Millis = std::chrono::milliseconds;

constexpr const char* kTestPrinter = "Tarnuvo Test Printer";

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "2025-03-01" as a day number; 0 when it is no date.
int32_t parse_date(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char a = 0, b = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c%d", &y, &a, &m, &b, &d) != 5 || a != '-' || b != '-')
    return 0;
  return day_number(y, m, d);
}

bool is_number(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A field value as written in a record against the text a script expects: numbers compare by
// value, everything else as text.
bool same_value(const std::string& stored, const std::string& expected) {
  if (stored == expected) return true;
  auto a = Dec::parse(stored), b = Dec::parse(expected);
  return a && b && *a == *b;
}

// Whether a row's cells match "a|b|*": "*" stands for any one cell.
bool cells_match(const std::vector<std::string>& cells, const std::string& want) {
  std::vector<std::string> wanted;
  size_t from = 0;
  for (;;) {
    const size_t bar = want.find('|', from);
    wanted.push_back(want.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  if (wanted.size() != cells.size()) return false;
  for (size_t i = 0; i < cells.size(); ++i)
    if (wanted[i] != "*" && wanted[i] != cells[i]) return false;
  return true;
}

class Driver {
 public:
  explicit Driver(Millis timeout) : timeout_(timeout) {}
  ~Driver() {
    finish();
    report::reset_printers();  // the tests' printer goes with the script
  }

  // "" when the line holds; otherwise what was seen.
  std::string run(const Line& line);
  // What a dialog still open says ("" when none): a script must not end, nor stop the program,
  // with a question unanswered, which would keep its thread from ever closing.
  std::string dialog_left_open() const;
  // Whether a thread shows a dialog now: it takes no close until that is answered.
  bool asking() const { return presenter_ && !presenter_->dialogs().empty(); }
  std::string output() const { return output_; }

 private:
  using Verb = std::string (Driver::*)(const Line&);
  // Whether a verb may run before the program starts (it does not start it) or after it ended.
  enum class Allowed { no, yes, earlier_layout };
  struct VerbRow {
    const char* name;
    Verb act;
    Allowed before_start;
    Allowed after_stop;
  };
  static const VerbRow* find_verb(const std::string& name);
  // Whether `when` lets `line` run (`earlier_layout`: its label names an earlier record layout).
  static bool allowed(Allowed when, const Line& line);

  std::string need(const Line& line, size_t count, const char* form) {
    if (line.args.size() < count) return std::string("expected: ") + form;
    return {};
  }
  std::string status(const Status& s) { return s.ok() ? std::string() : s.message(); }
  std::string window_needed() {
    if (!started_) return "no window: the program has not started";
    if (!window_) return "no current window: say `window \"TITLE\"` first";
    return {};
  }

  std::string ensure_started();  // what went wrong, "" when the program runs
  void finish();
  data::FileManager* open_label(const std::string& label, std::string& error);
  void close_label(data::FileManager* fm);
  // Calls `each` on every record of the label's file (none when it does not exist).
  std::string for_each_record(const std::string& label,
                              const std::function<void(const storage::FileDef&,
                                                       const unsigned char*)>& each);

  std::string v_today(const Line&);
  std::string v_ini(const Line&);
  std::string v_mode(const Line&);
  std::string v_main(const Line&);
  void start_main();
  ui::WindowId find_frame();
  std::string finish_main();
  std::string v_start(const Line&);
  std::string v_add(const Line&);
  std::string v_stop(const Line&);
  std::string v_window(const Line&);
  std::string v_menu(const Line&);
  std::string v_press(const Line&);
  std::string v_type(const Line&);
  std::string v_key(const Line&);
  std::string v_pick(const Line&);
  std::string v_open(const Line&);
  std::string v_check(const Line&);
  std::string v_tab(const Line&);
  std::string v_close(const Line&);
  std::string v_answer(const Line&);
  std::string v_if_message(const Line&);
  std::string v_calendar(const Line&);
  std::string v_file(const Line&);
  std::string v_popup(const Line&);
  std::string v_printer(const Line&);
  std::string v_message(const Line&);
  std::string v_expect(const Line&);
  // One kind of `expect`: its first word, what takes it (given the word in lower case), whether
  // it needs a current window, whether only an unquoted word names it.
  struct Expectation {
    const char* word;
    std::string (Driver::*take)(const std::string& what, const Line& line);
    bool needs_window;
    bool unquoted_only;
  };
  static const Expectation* expectation(const std::string& word, bool quoted);
  std::string e_count(const std::string& what, const Line& line);
  std::string e_noshell(const std::string& what, const Line& line);
  std::string e_tree(const std::string& what, const Line& line);
  std::string e_record(const std::string& what, const Line& line);
  std::string e_file(const std::string& what, const Line& line);
  std::string e_pdf(const std::string& what, const Line& line);
  std::string e_ini(const std::string& what, const Line& line);
  std::string e_closed(const std::string& what, const Line& line);
  std::string e_clipboard(const std::string& what, const Line& line);
  std::string e_opened(const std::string& what, const Line& line);
  std::string e_title(const std::string& what, const Line& line);
  std::string e_flag(const std::string& what, const Line& line);
  std::string e_row(const std::string& what, const Line& line);
  std::string e_shape(const std::string& what, const Line& line);
  std::string e_pdfat(const std::string& what, const Line& line);
  std::string v_dump(const Line&);
  std::string v_write(const Line&);

  std::string expect_records(const Line& line, bool wanted);
  // The tree list's verbs and expectations.
  std::string v_rightclick(const Line&);
  std::string v_header(const Line&);
  std::string v_width(const Line&);
  std::string v_expand(const Line&);
  std::string v_touch(const Line&);
  // The canvas's verbs: points in millimetres within a band named by its kind.
  std::string v_click(const Line&);
  std::string v_drag(const Line&);
  std::string v_drop(const Line&);
  // Points (x, y pairs) in hundredths from args[first...] within `band` of the canvas `equate`.
  std::string canvas_points(const std::string& equate, const std::string& band,
                            const std::vector<Arg>& args, size_t first, std::vector<int>& out);
  std::string expect_selected(const Line&);
  std::string expect_widths(const Line&);
  std::string expect_popup(const Line&);
  std::string expect_filename(const Line&);

  // As a client of a session (g_remote).
  std::string start_remote();
  std::string start_listener(present::ClientOptions& options);
  std::string finish_remote();
  std::string expect_client_download(const std::string& name);
  std::string client_folder();
  std::string start_through_frame(const std::string& procedure);

  Millis timeout_;
  bool started_ = false;
  bool stopped_ = false;
  std::shared_ptr<HeadlessPresenter> presenter_;
  ui::WindowId window_ = 0;
  std::string output_;

  std::thread program_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false;
  bool stop_ = false;
  bool main_ = false;       // the whole program runs, with the frame
  bool ended_ = false;      // the program's thread has returned
  ui::WindowId frame_ = 0;  // the frame's window (main_)
  std::vector<std::string> shell_urls_;   // links opened on this machine (under mutex_)
  std::vector<std::string> shell_files_;  // files opened on this machine (under mutex_)

  std::string today_;  // as `today` gave it, for the server's sessions
  std::unique_ptr<present::NetClient> client_;
  std::thread client_reader_;
  std::atomic<bool> client_stop_{false};
  std::filesystem::path client_root_;           // the client machine's folder (its own)
  std::filesystem::path client_downloads_;      // its download folder
  client::FileDialogs file_dialogs_;            // asked by the session, not answered yet
  std::vector<std::string> client_downloaded_;  // files written whole there (under mutex_)
  std::vector<std::string> client_said_;        // what the client said of downloads (under mutex_)
  pid_t listener_ = -1;
  int listener_log_ = -1;
  std::filesystem::path session_folder_;  // the session's private folder, gone after `stop`
  std::string listener_text_;
};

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

// --- As a client ---------------------------------------------------------------------------------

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
  o.port = static_cast<uint16_t>(std::atoi(listener_text_.c_str() + listener_text_.find(mark) + mark.size()));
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
          if (const auto* request = std::get_if<ui::DialogRequest>(&*to)) file_dialogs_.asked(*request);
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
  if (frame_ == 0) return "the frame did not open within " + std::to_string((timeout_ * 3).count()) + " ms";
  window_ = frame_;
  main_ = true;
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

// The verbs, one row each: what takes the line, whether it runs before the program starts
// (without starting it) and whether it runs after the program has ended.
const Driver::VerbRow* Driver::find_verb(const std::string& name) {
  using enum Allowed;
  static const VerbRow kVerbs[] = {
      {"today", &Driver::v_today, yes, yes},
      {"ini", &Driver::v_ini, yes, yes},
      {"mode", &Driver::v_mode, yes, yes},
      {"main", &Driver::v_main, yes, yes},
      {"write", &Driver::v_write, yes, yes},
      // `add` into an earlier record layout writes the file itself: no program runs for it.
      {"add", &Driver::v_add, earlier_layout, earlier_layout},
      {"start", &Driver::v_start, no, no},
      {"stop", &Driver::v_stop, yes, no},
      {"window", &Driver::v_window, no, no},
      {"menu", &Driver::v_menu, no, no},
      {"press", &Driver::v_press, no, no},
      {"type", &Driver::v_type, no, no},
      {"key", &Driver::v_key, no, no},
      {"pick", &Driver::v_pick, no, no},
      {"open", &Driver::v_open, no, no},
      {"check", &Driver::v_check, no, no},
      {"tab", &Driver::v_tab, no, no},
      {"close", &Driver::v_close, no, no},
      {"answer", &Driver::v_answer, no, no},
      {"if-message", &Driver::v_if_message, no, no},
      {"calendar", &Driver::v_calendar, no, no},
      {"file", &Driver::v_file, no, no},
      {"popup", &Driver::v_popup, no, no},
      {"printer", &Driver::v_printer, no, no},
      {"message", &Driver::v_message, no, no},
      {"expect", &Driver::v_expect, no, yes},
      {"dump", &Driver::v_dump, no, yes},
      {"rightclick", &Driver::v_rightclick, no, no},
      {"header", &Driver::v_header, no, no},
      {"width", &Driver::v_width, no, no},
      {"expand", &Driver::v_expand, no, no},
      {"touch", &Driver::v_touch, no, no},
      {"click", &Driver::v_click, no, no},
      {"drag", &Driver::v_drag, no, no},
      {"drop", &Driver::v_drop, no, no},
  };
  for (const VerbRow& v : kVerbs)
    if (name == v.name) return &v;
  return nullptr;
}

bool Driver::allowed(Allowed when, const Line& line) {
  if (when == Allowed::earlier_layout)
    return !line.args.empty() && import::Find_Layout(line.args[0].text) != nullptr;
  return when == Allowed::yes;
}

std::string Driver::run(const Line& line) {
  const VerbRow* row = find_verb(line.verb);
  if (row == nullptr) return "unknown verb \"" + line.verb + "\"";
  if (!allowed(row->before_start, line) && !started_) {
    if (std::string e = ensure_started(); !e.empty()) return e;
  }
  if (stopped_ && !allowed(row->after_stop, line)) return "the program has ended";
  return (this->*(row->act))(line);
}

// --- Set-up ------------------------------------------------------------------------------------

std::string Driver::v_today(const Line& line) {
  if (auto e = need(line, 1, "today YYYY-MM-DD"); !e.empty()) return e;
  int32_t day = parse_date(line.args[0].text);
  if (!day) return "not a date: " + line.args[0].text;
  today_ = line.args[0].text;
  set_clock(day, time_number(12, 0, 0));
  return {};
}

std::string Driver::v_ini(const Line& line) {
  if (auto e = need(line, 3, "ini SECTION KEY \"value\""); !e.empty()) return e;
  if (started_) return "settings are read at start: put `ini` before the program starts";
  IniFile ini(app::kSettingsFile);
  if (ini.update(line.args[0].text, line.args[1].text, line.args[2].text) != IniStatus::ok)
    return "the settings file could not be written";
  return {};
}

std::string Driver::v_mode(const Line& line) {
  if (auto e = need(line, 1, "mode server"); !e.empty()) return e;
  if (lower(line.args[0].text) != "server") return "expected: mode server";
  if (started_) return "`mode` comes before the program starts";
  // In this process, as a session would run it: ACTIVE, the client being this tool.
  thinclient::NetManager::set_forced_active(true);
  return {};
}

std::string Driver::v_main(const Line&) {
  if (started_) return "`main` comes before the program starts";
  main_ = true;
  return {};
}

std::string Driver::v_start(const Line& line) {
  if (auto e = need(line, 1, "start PROCEDURE"); !e.empty()) return e;
  if (g_remote.active()) return start_through_frame(line.args[0].text);
  if (!ui::procedure_registered(line.args[0].text)) {
    std::string known;
    for (const auto& n : ui::registered_procedures()) known += (known.empty() ? "" : ", ") + n;
    return "no procedure \"" + line.args[0].text + "\" (known: " + known + ")";
  }
  int thread = ui::start(line.args[0].text, 25000);
  if (thread == 0) return "the thread could not be started";
  // Wait for the new thread's first window or dialog (or its end), so that a following `window`
  // finds this window rather than an older one of the same title. A thread that shows nothing
  // within the timeout is left to the following lines.
  (void)presenter_->wait_thread_shows(thread, timeout_);
  return {};
}

data::FileManager* Driver::open_label(const std::string& label, std::string& error) {
  data::FileManager* fm = dictionary::FileManager_of(label);
  if (!fm) {
    error = "no data file \"" + label + "\"";
    return nullptr;
  }
  if (fm->Open() != data::Level::Benign) {
    error = "the data file of " + label + " could not be opened (error " +
            std::to_string(fm->error_code()) + " " + fm->error_text() + ")";
    return nullptr;
  }
  return fm;
}

void Driver::close_label(data::FileManager* fm) {
  if (fm) fm->Close();
}

std::string Driver::v_add(const Line& line) {
  if (auto e = need(line, 1, "add LABEL \"FIELD=value\" ..."); !e.empty()) return e;
  std::string error;
  if (const storage::FileDef* layout = import::Find_Layout(line.args[0].text)) {
    std::vector<std::string> pairs;
    for (size_t i = 1; i < line.args.size(); ++i) pairs.push_back(line.args[i].text);
    if (import::Add_Layout_Record(*layout, {}, pairs, error) != storage::kNoError)
      return "the record was refused: " + error;
    return {};
  }
  data::FileManager* fm = open_label(line.args[0].text, error);
  if (!fm) return error;
  const storage::FileDef& def = fm->def();
  data::clear_record(def, fm->buffer());
  for (size_t i = 1; i < line.args.size(); ++i) {
    const std::string& pair = line.args[i].text;
    size_t eq = pair.find('=');
    if (eq == std::string::npos) {
      close_label(fm);
      return "expected FIELD=value, not \"" + pair + "\"";
    }
    int f = data::find_field(def, pair.substr(0, eq));
    if (f < 0) {
      close_label(fm);
      return "no field \"" + pair.substr(0, eq) + "\" in " + def.label;
    }
    auto rc = data::set_field_text(def.fields[static_cast<size_t>(f)], fm->buffer(), pair.substr(eq + 1));
    if (rc != data::FieldTextError::None) {
      close_label(fm);
      return pair + ": " + data::describe(rc);
    }
  }
  data::Level level = fm->Insert();
  close_label(fm);
  if (level != data::Level::Benign) return "the record was refused (error " + std::to_string(fm->error_code()) + ")";
  return {};
}

std::string Driver::dialog_left_open() const {
  if (!started_ || stopped_ || !presenter_) return {};
  const std::vector<ui::DialogRequest> open = presenter_->dialogs();
  if (open.empty()) return {};
  const ui::DialogRequest& d = open.front();
  static const char* const kinds[] = {"", "a message box", "a popup menu", "a file dialog",
                                      "a calendar", "", "", "", "a printer dialog"};
  const auto k = static_cast<size_t>(d.kind);
  const char* kind = k < std::size(kinds) && *kinds[k] ? kinds[k] : "a dialog";
  return std::string(kind) + " is still open: \"" + d.caption + "\" \"" + d.text + "\"";
}

std::string Driver::v_stop(const Line&) {
  if (std::string open = dialog_left_open(); !open.empty()) {
    finish();  // at once: the open dialog is cancelled as the program ends
    return open;
  }
  if (g_remote.active() && started_ && !stopped_) return finish_remote();
  if (main_ && started_ && !stopped_) return finish_main();
  finish();
  return {};
}

// A file in the data folder with exactly this text (a CSV file to import).
// write "name" "text": a file of the data folder; write client "name" "text": a file of the
// client's machine (its own folder), for `file "name"` to upload.
std::string Driver::v_write(const Line& line) {
  const bool client = line.args.size() == 3 && !line.args[0].quoted && line.args[0].text == "client";
  if (!client) {
    if (auto e = need(line, 2, "write [client] \"name\" \"text\""); !e.empty()) return e;
  }
  const Arg& name = line.args[client ? 1 : 0];
  std::filesystem::path file = name.text;
  if (client) {
    if (!g_remote.active()) return "write client: only as a server's client";
    if (auto e = client_folder(); !e.empty()) return e;
    file = client_root_ / name.text;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << line.args[client ? 2 : 1].text;
  out.close();
  return out ? std::string() : "the file " + name.text + " could not be written";
}

std::string Driver::client_folder() {
  if (!client_root_.empty()) return {};
  std::error_code ec;
  std::string root = (std::filesystem::temp_directory_path(ec) / "tarnuvo-drive-client-XXXXXX").string();
  if (ec || !::mkdtemp(root.data())) return "no folder for the client: " + root;
  client_root_ = root;
  client_downloads_ = client_root_ / "Downloads";
  return {};
}

// --- Acting ------------------------------------------------------------------------------------

std::string Driver::v_window(const Line& line) {
  if (auto e = need(line, 1, "window \"TITLE\""); !e.empty()) return e;
  ui::WindowId id = 0;
  Status s = presenter_->wait_window(line.args[0].text, timeout_, &id);
  if (s.ok()) window_ = id;
  return status(s);
}

std::string Driver::v_menu(const Line& line) {
  if (auto e = need(line, 1, "menu \"A|B|C\""); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  return status(presenter_->menu(window_, line.args[0].text, timeout_));
}

std::string Driver::v_press(const Line& line) {
  if (auto e = need(line, 1, "press ?EQUATE"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  return status(presenter_->press(window_, line.args[0].text, timeout_));
}

std::string Driver::v_type(const Line& line) {
  if (auto e = need(line, 2, "type ?EQUATE \"text\""); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  return status(presenter_->type(window_, line.args[0].text, line.args[1].text, timeout_));
}

std::string Driver::v_key(const Line& line) {
  if (auto e = need(line, 2, "key ?EQUATE KEY"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  return status(presenter_->key(window_, line.args[0].text, line.args[1].text, timeout_));
}

std::string Driver::v_pick(const Line& line) {
  if (auto e = need(line, 2, "pick ?LIST N | pick ?DROP \"text\" | pick ?OPTION \"text\"");
      !e.empty())
    return e;
  if (auto e = window_needed(); !e.empty()) return e;
  const Arg& what = line.args[1];
  if (!what.quoted && is_number(what.text))
    return status(presenter_->pick(window_, line.args[0].text, std::stoi(what.text), timeout_));
  return status(presenter_->pick(window_, line.args[0].text, std::string_view(what.text), timeout_));
}

std::string Driver::v_open(const Line& line) {
  if (auto e = need(line, 2, "open ?LIST N"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  if (!is_number(line.args[1].text)) return "expected a row number";
  return status(presenter_->open(window_, line.args[0].text, std::stoi(line.args[1].text), timeout_));
}

std::string Driver::v_check(const Line& line) {
  if (auto e = need(line, 2, "check ?EQUATE on|off"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  std::string v = lower(line.args[1].text);
  if (v != "on" && v != "off") return "expected on or off";
  return status(presenter_->check(window_, line.args[0].text, v == "on", timeout_));
}

std::string Driver::v_tab(const Line& line) {
  if (auto e = need(line, 1, "tab ?EQUATE"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  return status(presenter_->tab(window_, line.args[0].text, timeout_));
}

std::string Driver::v_close(const Line&) {
  if (auto e = window_needed(); !e.empty()) return e;
  return status(presenter_->close(window_, timeout_));
}

std::string Driver::v_answer(const Line& line) {
  if (auto e = need(line, 1, "answer \"Button\""); !e.empty()) return e;
  return status(presenter_->answer_message(line.args[0].text, timeout_));
}

std::string Driver::v_if_message(const Line& line) {
  if (auto e = need(line, 2, "if-message \"text\" \"Button\""); !e.empty()) return e;
  Millis wait = std::min(timeout_, Millis(1000));
  if (!presenter_->wait_message(line.args[0].text, wait).ok()) return {};
  return status(presenter_->answer_message(line.args[1].text, timeout_));
}

std::string Driver::v_calendar(const Line& line) {
  if (auto e = need(line, 1, "calendar YYYY-MM-DD | calendar cancel"); !e.empty()) return e;
  if (lower(line.args[0].text) == "cancel")
    return status(presenter_->answer_calendar(std::nullopt, timeout_));
  int32_t day = parse_date(line.args[0].text);
  if (!day) return "not a date: " + line.args[0].text;
  return status(presenter_->answer_calendar(day, timeout_));
}

std::string Driver::v_file(const Line& line) {
  if (auto e = need(line, 1, "file \"path\" | file cancel"); !e.empty()) return e;
  if (!line.args[0].quoted && lower(line.args[0].text) == "cancel")
    return status(presenter_->answer_file(std::nullopt, timeout_));
  return status(presenter_->answer_file(std::string_view(line.args[0].text), timeout_));
}

std::string Driver::v_popup(const Line& line) {
  if (auto e = need(line, 1, "popup \"item\" | popup cancel"); !e.empty()) return e;
  if (!line.args[0].quoted && lower(line.args[0].text) == "cancel")
    return status(presenter_->answer_popup(std::nullopt, timeout_));
  return status(presenter_->answer_popup(std::string_view(line.args[0].text), timeout_));
}

std::string Driver::v_printer(const Line& line) {
  if (auto e = need(line, 1, "printer \"name\" | printer cancel"); !e.empty()) return e;
  if (!line.args[0].quoted && lower(line.args[0].text) == "cancel")
    return status(presenter_->answer_printer(std::nullopt, timeout_));
  return status(presenter_->answer_printer(std::string_view(line.args[0].text), timeout_));
}

std::string Driver::v_message(const Line& line) {
  if (auto e = need(line, 1, "message \"text\""); !e.empty()) return e;
  return status(presenter_->wait_message(line.args[0].text, timeout_));
}

// --- Expecting ---------------------------------------------------------------------------------

std::string Driver::for_each_record(
    const std::string& label,
    const std::function<void(const storage::FileDef&, const unsigned char*)>& each) {
  data::FileManager* fm = dictionary::FileManager_of(label);
  if (!fm) return "no data file \"" + label + "\"";
  // A file that does not exist holds no record; looking must not create it.
  if (!std::filesystem::exists(fm->def().physical_name + ".isam")) return {};
  std::string error;
  if (!open_label(label, error)) return error;
  storage::File& file = fm->file();
  file.set(-1);
  while (file.next() == storage::kNoError) each(fm->def(), fm->buffer());
  for (const storage::DamagedRecord& d : file.damaged_records())
    error += (error.empty() ? "" : "; ") + std::string("record ") + std::to_string(d.row) +
             " is damaged (" + std::to_string(d.size) + " bytes) and skipped";
  close_label(fm);
  return error;
}

std::string Driver::expect_records(const Line& line, bool wanted) {
  if (auto e = need(line, 2, "expect record LABEL \"FIELD=value\" ..."); !e.empty()) return e;
  const std::string& label = line.args[1].text;
  const data::LabelDef* ldef = dictionary::find_label(label);
  if (!ldef) return "no data file \"" + label + "\"";
  std::vector<std::pair<int, std::string>> want;
  for (size_t i = 2; i < line.args.size(); ++i) {
    const std::string& pair = line.args[i].text;
    size_t eq = pair.find('=');
    int f = eq == std::string::npos ? -1 : data::find_field(*ldef->file, pair.substr(0, eq));
    if (f < 0) return "expected FIELD=value with a field of " + label + ", not \"" + pair + "\"";
    want.emplace_back(f, pair.substr(eq + 1));
  }
  bool found = false;
  std::string seen;
  int shown = 0;
  auto err = for_each_record(label, [&](const storage::FileDef& def, const unsigned char* rec) {
    bool all = true;
    std::string line_seen;
    for (const auto& [f, value] : want) {
      std::string stored = data::field_text(def.fields[static_cast<size_t>(f)], rec);
      all = all && same_value(stored, value);
      line_seen += (line_seen.empty() ? "" : " ") + def.fields[static_cast<size_t>(f)].name + "=" + stored;
    }
    found = found || all;
    if (shown++ < 5) seen += (seen.empty() ? "" : "; ") + line_seen;
  });
  if (!err.empty()) return err;
  if (found == wanted) return {};
  if (wanted) return "no such record; records: " + (seen.empty() ? std::string("none") : seen);
  return "such a record exists";
}

// The answer of one look at what an `expect` waits for: done (it holds, "", or it failed for
// good) or not yet, with what is seen so far.
struct Look {
  bool done;
  std::string answer;
};
Look holds() { return {true, {}}; }
Look not_yet(std::string seen) { return {false, std::move(seen)}; }
Look failed(std::string why) { return {true, std::move(why)}; }

// Looks until `probe` is done or `deadline` has passed: its answer, or what it saw last.
std::string poll_until(std::chrono::steady_clock::time_point deadline,
                       const std::function<Look()>& probe) {
  for (;;) {
    Look look = probe();
    if (look.done || std::chrono::steady_clock::now() > deadline) return look.answer;
    std::this_thread::sleep_for(Millis(20));
  }
}

// The expectations, by their first word: `expect WORD ...`. A window-bound one needs a current
// window; `expect ?EQUATE "text"` is the default.
const Driver::Expectation* Driver::expectation(const std::string& word, bool quoted) {
  static const Expectation kExpectations[] = {
      {"count", &Driver::e_count, false, false},
      {"selected", &Driver::e_tree, false, true},
      {"widths", &Driver::e_tree, false, true},
      {"popup", &Driver::e_tree, false, true},
      {"filename", &Driver::e_tree, false, true},
      {"record", &Driver::e_record, false, true},
      {"norecord", &Driver::e_record, false, true},
      {"file", &Driver::e_file, false, false},
      {"nofile", &Driver::e_file, false, false},
      {"pdf", &Driver::e_pdf, false, false},
      {"pdfinfo", &Driver::e_pdf, false, false},
      {"ini", &Driver::e_ini, false, false},
      {"closed", &Driver::e_closed, false, false},
      {"clipboard", &Driver::e_clipboard, false, false},
      {"download", &Driver::e_opened, false, false},
      {"openurl", &Driver::e_opened, false, false},
      {"openfile", &Driver::e_opened, false, false},
      {"noshell", &Driver::e_noshell, false, true},
      {"title", &Driver::e_title, true, false},
      {"hidden", &Driver::e_flag, true, false},
      {"visible", &Driver::e_flag, true, false},
      {"disabled", &Driver::e_flag, true, false},
      {"enabled", &Driver::e_flag, true, false},
      {"readonly", &Driver::e_flag, true, false},
      {"row", &Driver::e_row, true, false},
      {"norow", &Driver::e_row, true, false},
      {"shape", &Driver::e_shape, true, true},
      {"pdfat", &Driver::e_pdfat, false, true},
  };
  for (const Expectation& e : kExpectations)
    if (word == e.word && !(quoted && e.unquoted_only)) return &e;
  return nullptr;
}

std::string Driver::v_expect(const Line& line) {
  if (line.args.empty()) return "expect what?";
  const std::string what = lower(line.args[0].text);
  const Arg& first = line.args[0];
  const Expectation* e = expectation(what, first.quoted);
  if (e == nullptr || e->needs_window) {
    if (auto err = window_needed(); !err.empty()) return err;
  }
  if (e != nullptr) return (this->*(e->take))(what, line);
  // expect ?EQUATE "text"
  if (line.args.size() >= 2 && !first.quoted && !first.text.empty() && first.text[0] == '?')
    return status(presenter_->wait_text(window_, first.text, line.args[1].text, timeout_));
  return "unknown expectation \"" + first.text + "\"";
}

// --- The tree list -----------------------------------------------------------------------------

std::string Driver::v_rightclick(const Line& line) {
  if (auto e = need(line, 2, "rightclick ?LIST N"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  if (!is_number(line.args[1].text)) return "expected a row number";
  return status(
      presenter_->right_click(window_, line.args[0].text, std::stoi(line.args[1].text), timeout_));
}

std::string Driver::v_header(const Line& line) {
  if (auto e = need(line, 2, "header ?LIST N"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  if (!is_number(line.args[1].text)) return "expected a column number";
  return status(
      presenter_->header(window_, line.args[0].text, std::stoi(line.args[1].text), timeout_));
}

std::string Driver::v_width(const Line& line) {
  if (auto e = need(line, 3, "width ?LIST COLUMN UNITS"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  if (!is_number(line.args[1].text) || !is_number(line.args[2].text))
    return "expected a column number and a width";
  ui::ControlState c;
  if (Status s = presenter_->control(window_, line.args[0].text, c); !s.ok()) return s.message();
  ui::UserAction a;
  a.window = window_;
  a.control = c.id;
  a.kind = ui::ActionKind::ColumnWidth;
  a.number = std::stoi(line.args[1].text);
  a.key = std::stoi(line.args[2].text);
  return status(presenter_->act(a, timeout_));
}

std::string Driver::v_expand(const Line& line) {
  if (auto e = need(line, 2, "expand ?LIST N"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  if (!is_number(line.args[1].text)) return "expected a row number";
  return status(
      presenter_->expand(window_, line.args[0].text, std::stoi(line.args[1].text), timeout_));
}

// touch "file" YYYY-MM-DD HH:MM: the file's time of last change, in local time.
std::string Driver::v_touch(const Line& line) {
  if (auto e = need(line, 3, "touch \"file\" YYYY-MM-DD HH:MM"); !e.empty()) return e;
  const int32_t day = parse_date(line.args[1].text);
  int hour = -1, minute = -1;
  if (std::sscanf(line.args[2].text.c_str(), "%d:%d", &hour, &minute) != 2 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || day == 0)
    return "expected a date YYYY-MM-DD and a time HH:MM";
  const Ymd d = ymd_of(day);
  std::tm tm{};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  std::error_code ec;
  std::filesystem::last_write_time(line.args[0].text, std::chrono::file_clock::from_sys(when), ec);
  return ec ? "the file " + line.args[0].text + " could not be touched: " + ec.message()
            : std::string();
}

// --- The canvas --------------------------------------------------------------------------------

std::string Driver::canvas_points(const std::string& equate, const std::string& band,
                                  const std::vector<Arg>& args, size_t first,
                                  std::vector<int>& out) {
  ui::ControlState c;
  if (Status s = presenter_->control(window_, equate, c); !s.ok()) return s.message();
  if (c.type != ui::ControlType::Canvas) return equate + " is not a canvas";
  std::string error;
  const ui::Shape* b = find_band(c, band, error);
  if (!b) return error;
  for (size_t i = first; i + 1 < args.size() && out.size() < 4; i += 2) {
    const auto x = hundredths(args[i].text), y = hundredths(args[i + 1].text);
    if (!x || !y) return "expected millimetres, not "" + args[i].text + " " + args[i + 1].text + """;
    out.push_back(*x);
    out.push_back(b->y + *y);
  }
  return {};
}

// click ?CANVAS BAND X Y [Shift|Ctrl ...]
std::string Driver::v_click(const Line& line) {
  if (auto e = need(line, 4, "click ?CANVAS BAND X Y [Shift|Ctrl]"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  int modifiers = 0;
  for (size_t i = 4; i < line.args.size(); ++i) {
    const std::string m = lower(line.args[i].text);
    if (m != "shift" && m != "ctrl") return "expected Shift or Ctrl, not "" + line.args[i].text + """;
    modifiers |= m == "shift" ? ui::key::Shift : ui::key::Ctrl;
  }
  std::vector<int> p;
  if (auto e = canvas_points(line.args[0].text, line.args[1].text, line.args, 2, p); !e.empty())
    return e;
  return status(presenter_->click(window_, line.args[0].text, p[0], p[1], modifiers, timeout_));
}

// drag ?CANVAS BAND X1 Y1 X2 Y2
std::string Driver::v_drag(const Line& line) {
  if (auto e = need(line, 6, "drag ?CANVAS BAND X1 Y1 X2 Y2"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  std::vector<int> p;
  if (auto e = canvas_points(line.args[0].text, line.args[1].text, line.args, 2, p); !e.empty())
    return e;
  return status(presenter_->drag(window_, line.args[0].text, p[0], p[1], p[2], p[3], timeout_));
}

// drop ?LIST "row" ?CANVAS BAND X Y
std::string Driver::v_drop(const Line& line) {
  if (auto e = need(line, 6, "drop ?LIST \"row\" ?CANVAS BAND X Y"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  std::vector<int> p;
  if (auto e = canvas_points(line.args[2].text, line.args[3].text, line.args, 4, p); !e.empty())
    return e;
  return status(presenter_->drop(window_, line.args[0].text, line.args[1].text, line.args[2].text,
                                 p[0], p[1], timeout_));
}

// expect shape ?CANVAS "text" BAND X Y: the first shape showing the text lies there (within the
// band, give or take a hundredth of a millimetre).
std::string Driver::e_shape(const std::string&, const Line& line) {
  if (auto e = need(line, 6, "expect shape ?CANVAS \"text\" BAND X Y"); !e.empty()) return e;
  const std::string& equate = line.args[1].text;
  const auto x = hundredths(line.args[4].text), y = hundredths(line.args[5].text);
  if (!x || !y) return "expected millimetres, not \"" + line.args[4].text + " " + line.args[5].text + "\"";
  return poll_until(std::chrono::steady_clock::now() + timeout_, [&] {
    ui::ControlState c;
    if (Status s = presenter_->control(window_, equate, c); !s.ok()) return failed(s.message());
    std::string error;
    const ui::Shape* band = find_band(c, line.args[3].text, error);
    if (!band) return not_yet(error);
    std::string seen = shape_misplaced(c, line.args[2].text, *band, *x, *y);
    return seen.empty() ? holds() : not_yet(seen);
  });
}

// expect pdfat "path" "word" X Y: the word's box starts at (X, Y) points from the page's top left
// (pdftotext -bbox), give or take half a point. Waits (bounded) for the file, as `expect pdf`.
std::string Driver::e_pdfat(const std::string&, const Line& line) {
  if (auto e = need(line, 5, "expect pdfat \"path\" \"word\" X Y"); !e.empty()) return e;
  const std::string& path = line.args[1].text;
  char* end_x = nullptr;
  char* end_y = nullptr;
  const double x = std::strtod(line.args[3].text.c_str(), &end_x);
  const double y = std::strtod(line.args[4].text.c_str(), &end_y);
  if (*end_x != '\0' || *end_y != '\0' || line.args[3].text.empty() || line.args[4].text.empty())
    return "expected points, not \"" + line.args[3].text + " " + line.args[4].text + "\"";
  return poll_until(std::chrono::steady_clock::now() + timeout_, [&] {
    if (!std::filesystem::exists(path)) return not_yet("no file " + path);
    std::string seen = word_misplaced(pdf_words(path), line.args[2].text, x, y, 0.5);
    return seen.empty() ? holds() : not_yet(seen);
  });
}

// expect selected ?LIST N: the list's selected row on its page (0: none).
std::string Driver::expect_selected(const Line& line) {
  if (auto e = need(line, 3, "expect selected ?LIST N"); !e.empty()) return e;
  if (!is_number(line.args[2].text)) return "expected a row number";
  const int want = std::stoi(line.args[2].text);
  int seen = 0;
  Status s = presenter_->wait_control(
      window_, line.args[1].text,
      [&](const ui::ControlState& c) {
        seen = c.choice;
        return c.choice == want;
      },
      "row " + line.args[2].text + " selected", timeout_);
  return s.ok() ? std::string() : "row " + std::to_string(seen) + " is selected";
}

// expect widths ?LIST "a|b|...": the list's column widths, in dialog units.
std::string Driver::expect_widths(const Line& line) {
  if (auto e = need(line, 3, "expect widths ?LIST \"a|b\""); !e.empty()) return e;
  std::string seen;
  Status s = presenter_->wait_control(
      window_, line.args[1].text,
      [&](const ui::ControlState& c) {
        seen.clear();
        for (size_t i = 0; i < c.columns.size(); ++i)
          seen += (i ? "|" : "") + std::to_string(c.columns[i].width);
        return seen == line.args[2].text;
      },
      "widths " + line.args[2].text, timeout_);
  return s.ok() ? std::string() : "the widths are \"" + seen + "\"";
}

// expect popup "items": the popup menu now shown offers exactly these items ("~" greyed, "-" a
// separator, "|" between them).
std::string Driver::expect_popup(const Line& line) {
  if (auto e = need(line, 2, "expect popup \"items\""); !e.empty()) return e;
  ui::DialogRequest d;
  if (Status s = presenter_->wait_dialog(ui::DialogKind::Popup, timeout_, &d); !s.ok())
    return s.message();
  return d.text == line.args[1].text ? std::string() : "the popup offers \"" + d.text + "\"";
}

// expect filename "name": the file dialog now shown proposes this file name.
std::string Driver::expect_filename(const Line& line) {
  if (auto e = need(line, 2, "expect filename \"name\""); !e.empty()) return e;
  ui::DialogRequest d;
  if (Status s = presenter_->wait_dialog(ui::DialogKind::File, timeout_, &d); !s.ok())
    return s.message();
  return d.text == line.args[1].text ? std::string() : "the file dialog proposes \"" + d.text + "\"";
}

std::string Driver::e_count(const std::string&, const Line& line) {
  if (auto e = need(line, 3, "expect count LABEL N"); !e.empty()) return e;
  int64_t n = 0;
  auto err = for_each_record(line.args[1].text,
                             [&](const storage::FileDef&, const unsigned char*) { ++n; });
  if (!err.empty()) return err;
  if (std::to_string(n) != line.args[2].text)
    return "the file holds " + std::to_string(n) + " records";
  return {};
}

// The tree list's expectations: expect selected|widths|popup|filename ...
std::string Driver::e_tree(const std::string& what, const Line& line) {
  if (what == "selected") return expect_selected(line);
  if (what == "widths") return expect_widths(line);
  if (what == "popup") return expect_popup(line);
  return expect_filename(line);
}

std::string Driver::e_record(const std::string& what, const Line& line) {
  return expect_records(line, what == "record");
}

std::string Driver::e_file(const std::string& what, const Line& line) {
  if (what == "file") {
    if (auto e = need(line, 2, "expect file \"path\""); !e.empty()) return e;
    return std::filesystem::exists(line.args[1].text) ? std::string()
                                                      : "no file " + line.args[1].text;
  }
  if (auto e = need(line, 2, "expect nofile \"path\""); !e.empty()) return e;
  return std::filesystem::exists(line.args[1].text) ? "the file " + line.args[1].text + " exists"
                                                    : std::string();
}

// expect pdf "path" "text" ...: the PDF's text (pdftotext -layout) holds the texts, in this
// order; expect pdfinfo "path" "Key" "value": pdfinfo shows this value for the key. Both wait
// (bounded) for the file, which a print writes on its list's thread.
std::string Driver::e_pdf(const std::string& what, const Line& line) {
  const bool info = what == "pdfinfo";
  if (auto e = need(line, info ? 4 : 3,
                    info ? "expect pdfinfo \"path\" \"Key\" \"value\""
                         : "expect pdf \"path\" \"text\" ...");
      !e.empty())
    return e;
  const std::string& path = line.args[1].text;
  if (std::string e = poll_until(std::chrono::steady_clock::now() + timeout_,
                                 [&] {
                                   return std::filesystem::exists(path) ? holds()
                                                                        : not_yet("no file " + path);
                                 });
      !e.empty())
    return e;
  if (info) {
    const std::string& key = line.args[2].text;
    const std::string value = pdf_info(path, key);
    if (value == "(no " + key + ")") return "pdfinfo shows no " + key;
    if (value == line.args[3].text) return {};
    return key + " is \"" + value + "\"";
  }
  const std::string text = pdf_text(path);
  size_t at = 0;
  for (size_t i = 2; i < line.args.size(); ++i) {
    at = text.find(line.args[i].text, at);
    if (at == std::string::npos)
      return "\"" + line.args[i].text + "\" is not there (in this order); the PDF's text is:\n" +
             text;
    at += line.args[i].text.size();
  }
  return {};
}

std::string Driver::e_ini(const std::string&, const Line& line) {
  if (auto e = need(line, 4, "expect ini SECTION KEY \"value\""); !e.empty()) return e;
  std::string v = IniFile(app::kSettingsFile).fetch(line.args[1].text, line.args[2].text);
  return v == line.args[3].text ? std::string() : "the settings file holds \"" + v + "\"";
}

// expect noshell: the program's own shell layer opened nothing (in-process: the links and files
// this tool's opener was handed; as a server's client: the session's refusals in its log).
std::string Driver::e_noshell(const std::string&, const Line& line) {
  if (auto e = need(line, 1, "expect noshell"); !e.empty()) return e;
  std::string opened;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& u : shell_urls_) opened += (opened.empty() ? "" : ", ") + u;
    for (const auto& f : shell_files_) opened += (opened.empty() ? "" : ", ") + f;
  }
  if (listener_log_ >= 0) {
    ::fcntl(listener_log_, F_SETFL, ::fcntl(listener_log_, F_GETFL) | O_NONBLOCK);
    char buf[1024];
    for (ssize_t n; (n = ::read(listener_log_, buf, sizeof buf)) > 0;)
      listener_text_.append(buf, static_cast<size_t>(n));
    ::fcntl(listener_log_, F_SETFL, ::fcntl(listener_log_, F_GETFL) & ~O_NONBLOCK);
    if (size_t at = listener_text_.find("not opened on the server: "); at != std::string::npos)
      opened += (opened.empty() ? "" : ", ") +
                listener_text_.substr(at, listener_text_.find('\n', at) - at);
  }
  return opened.empty() ? std::string() : "the program's shell layer was asked to open " + opened;
}

std::string Driver::e_closed(const std::string&, const Line& line) {
  if (auto e = need(line, 2, "expect closed \"TITLE\""); !e.empty()) return e;
  if (!started_) return {};
  return status(presenter_->wait_closed(line.args[1].text, timeout_));
}

// Line breaks of the clipboard's text are written "|".
std::string Driver::e_clipboard(const std::string&, const Line& line) {
  if (auto e = need(line, 2, "expect clipboard \"text\""); !e.empty()) return e;
  const std::string& want = line.args[1].text;
  return poll_until(std::chrono::steady_clock::now() + timeout_, [&] {
    std::string seen;
    for (char c : presenter_->clipboard()) {
      if (c == '\n') {
        seen += '|';
      } else if (c != '\r') {
        seen += c;
      }
    }
    if (seen == want) return holds();
    return not_yet("the clipboard holds \"" + seen + "\"");
  });
}

// A file offered for download, a link or a file opened, by its whole name or its file name.
// As a client: the file arrived whole in the client's download folder, byte-equal to the data
// folder's file of that name (a second download "x (1).pdf" to the data folder's "x.pdf").
std::string Driver::expect_client_download(const std::string& name) {
  std::string server_name = name;
  if (size_t open = name.rfind(" ("); open != std::string::npos) {
    size_t close = name.find(')', open);
    if (close != std::string::npos && name.find_first_not_of("0123456789", open + 2) == close)
      server_name = name.substr(0, open) + name.substr(close + 1);
  }
  auto read = [](const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  return poll_until(std::chrono::steady_clock::now() + timeout_, [&]() -> Look {
    std::vector<std::string> got, said;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      got = client_downloaded_;
      said = client_said_;
    }
    if (std::find(got.begin(), got.end(), name) == got.end()) {
      std::string seen;
      for (const auto& s : said) seen += (seen.empty() ? "" : "; ") + s;
      return not_yet("the client said: " + (seen.empty() ? std::string("nothing") : seen));
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(".", ec)) {
      if (e.path().filename() != server_name || !e.is_regular_file()) continue;
      if (read(e.path()) == read(client_downloads_ / name)) return holds();
      return failed("differs from the server's " + e.path().string());
    }
    return failed("the server has no file " + server_name);
  });
}

std::string Driver::e_opened(const std::string& what, const Line& line) {
  if (auto e = need(line, 2, "expect download|openurl|openfile \"name\""); !e.empty()) return e;
  if (what == "download" && client_) return expect_client_download(line.args[1].text);
  return poll_until(std::chrono::steady_clock::now() + timeout_, [&] {
    std::vector<std::string> list;
    if (what == "download") list = presenter_->downloads();
    if (what == "openurl") list = presenter_->opened_urls();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto& own = what == "openfile" ? shell_files_ : shell_urls_;
      if (what != "download") list.insert(list.end(), own.begin(), own.end());
    }
    for (const auto& item : list)
      if (item == line.args[1].text ||
          std::filesystem::path(item).filename() == line.args[1].text)
        return holds();
    std::string seen;
    for (const auto& item : list) seen += (seen.empty() ? "" : ", ") + item;
    return not_yet("seen: " + (seen.empty() ? std::string("nothing") : seen));
  });
}

std::string Driver::e_title(const std::string&, const Line& line) {
  if (auto e = need(line, 2, "expect title \"TITLE\""); !e.empty()) return e;
  ui::WindowState w;
  if (Status s = presenter_->window(window_, w); !s.ok()) return s.message();
  return w.title == line.args[1].text ? std::string() : "the title is \"" + w.title + "\"";
}

// expect hidden|visible|disabled|enabled|readonly ?EQUATE
std::string Driver::e_flag(const std::string& what, const Line& line) {
  if (auto e = need(line, 2, "expect hidden ?EQUATE"); !e.empty()) return e;
  const std::string equate = line.args[1].text;
  auto wanted = [&](const present::ControlFlags& f) {
    if (what == "hidden") return f.hidden;
    if (what == "visible") return !f.hidden;
    if (what == "disabled") return f.disabled;
    if (what == "enabled") return !f.disabled;
    return f.read_only;
  };
  return poll_until(std::chrono::steady_clock::now() + timeout_, [&] {
    present::ControlFlags f;
    if (Status s = presenter_->flags(window_, equate, f); !s.ok()) return failed(s.message());
    if (wanted(f)) return holds();
    return not_yet(equate + " is" + (f.hidden ? " hidden" : " visible") +
                   (f.disabled ? " disabled" : " enabled") + (f.read_only ? " read-only" : ""));
  });
}

// expect row ?LIST N "cell|cell"; expect norow ?LIST N
std::string Driver::e_row(const std::string& what, const Line& line) {
  if (auto e = need(line, what == "row" ? 4 : 3, "expect row ?LIST N \"cell|cell\""); !e.empty())
    return e;
  if (!is_number(line.args[2].text)) return "expected a row number";
  int n = std::stoi(line.args[2].text);
  return poll_until(std::chrono::steady_clock::now() + timeout_, [&] {
    std::vector<std::string> cells;
    Status s = presenter_->row(window_, line.args[1].text, n, cells);
    std::string joined;
    for (size_t i = 0; i < cells.size(); ++i) joined += (i ? "|" : "") + cells[i];
    if (what == "row" && s.ok() && cells_match(cells, line.args[3].text)) return holds();
    if (what == "norow" && !s.ok()) return holds();
    return not_yet(s.ok() ? "row " + std::to_string(n) + " shows \"" + joined + "\"" : s.message());
  });
}

std::string Driver::v_dump(const Line& line) {
  if (auto e = need(line, 1, "dump LABEL"); !e.empty()) return e;
  output_ += "dump " + line.args[0].text + ":\n";
  auto err = for_each_record(line.args[0].text, [&](const storage::FileDef& def, const unsigned char* rec) {
    std::string text;
    for (const auto& f : def.fields) text += (text.empty() ? "" : " ") + f.name + "=" + data::field_text(f, rec);
    output_ += "  " + text + "\n";
  });
  if (!err.empty()) output_ += "  (" + err + ")\n";
  return {};
}

}  // namespace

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
