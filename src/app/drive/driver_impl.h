// The scripted user's inside: the Driver that plays a script's lines one by one. Its parts live in
// three files: program.cpp starts and ends the program for a script (in this process, or as the
// client of a server session through a listener), verbs.cpp holds the verbs (one table row each,
// with when a verb may run) and expectations.cpp the `expect` forms (one table row each).
// Private to the drive tool; driver.h is its public face.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/client/downloads.h"
#include "app/drive/driver.h"
#include "app/drive/script.h"
#include "platform/data/file_manager.h"
#include "platform/present/headless/headless_presenter.h"
#include "platform/present/net/net_client.h"
#include "platform/storage/filedef.h"

namespace tarnuvo::drive {

using present::HeadlessPresenter;
using present::Status;
using Millis = std::chrono::milliseconds;

// Where the program runs (set_remote); a listener of the tool's own fills in its test user.
extern Remote g_remote;

inline std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

inline bool is_number(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

class Driver {
 public:
  explicit Driver(Millis timeout) : timeout_(timeout) {}
  ~Driver();

  // "" when the line holds; otherwise what was seen.
  std::string run(const Line& line);
  // What a dialog still open says ("" when none): a script must not end, nor stop the program,
  // with a question unanswered, which would keep its thread from ever closing.
  std::string dialog_left_open() const;
  // Whether a thread shows a dialog now: it takes no close until that is answered.
  bool asking() const { return presenter_ && !presenter_->dialogs().empty(); }
  std::string output() const { return output_; }

 private:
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

  // --- program.cpp: the program for a script ---
  std::string ensure_started();  // what went wrong, "" when the program runs
  void finish();
  void start_main();
  ui::WindowId find_frame();
  std::string finish_main();
  // As a client of a session (g_remote).
  std::string start_remote();
  std::string start_listener(present::ClientOptions& options);
  std::string finish_remote();
  std::string client_folder();
  std::string start_through_frame(const std::string& procedure);

  // --- verbs.cpp: the verbs ---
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

  std::string v_today(const Line&);
  std::string v_ini(const Line&);
  std::string v_mode(const Line&);
  std::string v_main(const Line&);
  std::string v_start(const Line&);
  std::string v_add(const Line&);
  std::string v_stop(const Line&);
  std::string v_write(const Line&);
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
  std::string v_dump(const Line&);
  // VERB ?LIST N through one of the presenter's list actions (open, right_click, header, expand).
  using ListAct = Status (HeadlessPresenter::*)(ui::WindowId, std::string_view, int, Millis);
  std::string at_list_number(const Line& line, const char* form, const char* number, ListAct act);
  // The tree list's verbs.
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
  // The data files, through managers of this thread's own.
  data::FileManager* open_label(const std::string& label, std::string& error);
  void close_label(data::FileManager* fm);
  // Calls `each` on every record of the label's file (none when it does not exist).
  std::string for_each_record(
      const std::string& label,
      const std::function<void(const storage::FileDef&, const unsigned char*)>& each);

  // --- expectations.cpp: the `expect` forms ---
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
  std::string expect_records(const Line& line, bool wanted);
  // The tree list's expectations.
  std::string expect_selected(const Line&);
  std::string expect_widths(const Line&);
  std::string expect_popup(const Line&);
  std::string expect_filename(const Line&);
  std::string expect_dialog_text(const Line& line, const char* form, ui::DialogKind kind,
                                 const char* shows);
  std::string expect_client_download(const std::string& name);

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
  bool main_ = false;                     // the whole program runs, with the frame
  bool ended_ = false;                    // the program's thread has returned
  ui::WindowId frame_ = 0;                // the frame's window (main_)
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

}  // namespace tarnuvo::drive
