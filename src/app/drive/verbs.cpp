// The verbs a script says, one table row each: the set-up before the program starts, acting as a
// user would on the current window and the dialogs it shows, and the data files read directly.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/drive/canvas_points.h"
#include "app/drive/driver_impl.h"
#include "app/program.h"
#include "dictionary/thread_dictionary.h"
#include "import/convert_old_files.h"
#include "platform/core/datetime.h"
#include "platform/core/ini.h"
#include "platform/data/record_text.h"
#include "platform/thinclient/net_manager.h"
#include "platform/ui/events.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::drive {

namespace {

// "2025-03-01" as a day number; 0 when it is no date.
int32_t parse_date(const std::string& text) {
  // sscanf reads the three numbers and the two separators. For "2025-03-01" that gives y=2025,
  // a='-', m=3, b='-', d=1. Fewer than five fields or a separator other than '-' gives 0, so
  // "2025/03/01" is no date.
  int y = 0, m = 0, d = 0;
  char a = 0, b = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c%d", &y, &a, &m, &b, &d) != 5 || a != '-' || b != '-')
    return 0;
  return day_number(y, m, d);
}

}  // namespace

// The verbs, one row each: what takes the line, whether it runs before the program starts
// (without starting it) and whether it runs after the program has ended.
const Driver::VerbRow* Driver::find_verb(const std::string& name) {
  using enum Allowed;
  // The table is built once and searched in order; each row names the member that runs the line.
  // The verb is already lower case from parse_line, so "Press" in a script finds "press".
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
  // Names are compared exactly, so a verb that is not in the table gives nullptr, and run reports
  // it as unknown.
  for (const VerbRow& v : kVerbs)
    if (name == v.name) return &v;
  return nullptr;
}

// earlier_layout holds only when the first argument is a label import::Find_Layout knows. So `add
// OLD ...` for such a layout runs without starting the program and even after it has ended, while
// `add` for any other label starts the program first.
bool Driver::allowed(Allowed when, const Line& line) {
  if (when == Allowed::earlier_layout)
    return !line.args.empty() && import::Find_Layout(line.args[0].text) != nullptr;
  return when == Allowed::yes;
}

std::string Driver::run(const Line& line) {
  const VerbRow* row = find_verb(line.verb);
  // An unknown verb fails before anything starts, so a typing mistake on the first line never
  // launches the program.
  if (row == nullptr) return "unknown verb \"" + line.verb + "\"";
  // A verb that may not run before the start starts the program here, once. If the start fails,
  // its message fails this line.
  if (!allowed(row->before_start, line) && !started_) {
    if (std::string e = ensure_started(); !e.empty()) return e;
  }
  // After stop (or after a start that timed out), only rows whose after_stop allows it still run,
  // such as `expect` and `dump`.
  if (stopped_ && !allowed(row->after_stop, line)) return "the program has ended";
  return (this->*(row->act))(line);
}

// --- Set-up ------------------------------------------------------------------------------------

std::string Driver::v_today(const Line& line) {
  if (auto e = need(line, 1, "today YYYY-MM-DD"); !e.empty()) return e;
  int32_t day = parse_date(line.args[0].text);
  if (!day) return "not a date: " + line.args[0].text;
  // The text is kept as well as the clock, because a listener started later is given it as
  // --today. The clock is set to noon of that day.
  today_ = line.args[0].text;
  set_clock(day, time_number(12, 0, 0));
  return {};
}

std::string Driver::v_ini(const Line& line) {
  if (auto e = need(line, 3, "ini SECTION KEY \"value\""); !e.empty()) return e;
  // The settings file is read when the program starts, so a change made later would not be seen.
  // The line fails instead.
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
  // As a server's client, the procedure is started through the frame's entry for it, not through a
  // thread of this process.
  if (g_remote.active()) return start_through_frame(line.args[0].text);
  if (!ui::procedure_registered(line.args[0].text)) {
    std::string known;
    // The failure lists every registered name joined by ", ", so the script writer sees the
    // spelling the program uses.
    for (const auto& n : ui::registered_procedures()) known += (known.empty() ? "" : ", ") + n;
    return "no procedure \"" + line.args[0].text + "\" (known: " + known + ")";
  }
  int thread = ui::start(line.args[0].text, 25000);
  // ui::start returning 0 means no thread was started.
  if (thread == 0) return "the thread could not be started";
  // Wait for the new thread's first window or dialog (or its end), so that a following `window`
  // finds this window rather than an older one of the same title. A thread that shows nothing
  // within the timeout is left to the following lines.
  (void)presenter_->wait_thread_shows(thread, timeout_);
  return {};
}

std::string Driver::v_add(const Line& line) {
  if (auto e = need(line, 1, "add LABEL \"FIELD=value\" ..."); !e.empty()) return e;
  std::string error;
  // A layout known to import takes the FIELD=value pairs as they stand; import checks them and
  // writes the record itself, with no program running.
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
  // The record buffer is cleared first, so a field the line does not name is inserted with its
  // cleared value, not one left from an earlier record.
  data::clear_record(def, fm->buffer());
  for (size_t i = 1; i < line.args.size(); ++i) {
    const std::string& pair = line.args[i].text;
    size_t eq = pair.find('=');
    // Every failure closes the label before it returns, so one bad pair does not leave the data
    // file open for the next line.
    if (eq == std::string::npos) {
      close_label(fm);
      return "expected FIELD=value, not \"" + pair + "\"";
    }
    // The pair is split at its first '=', so a value may hold '=': "NOTE=a=b" sets NOTE to "a=b".
    int f = data::find_field(def, pair.substr(0, eq));
    if (f < 0) {
      close_label(fm);
      return "no field \"" + pair.substr(0, eq) + "\" in " + def.label;
    }
    auto rc =
        data::set_field_text(def.fields[static_cast<size_t>(f)], fm->buffer(), pair.substr(eq + 1));
    if (rc != data::FieldTextError::None) {
      close_label(fm);
      return pair + ": " + data::describe(rc);
    }
  }
  data::Level level = fm->Insert();
  close_label(fm);
  // Any level other than Benign fails the line, together with the manager's error code.
  if (level != data::Level::Benign)
    return "the record was refused (error " + std::to_string(fm->error_code()) + ")";
  return {};
}

std::string Driver::v_stop(const Line&) {
  // A dialog still open makes `stop` fail with its description. The program is still ended at
  // once, so the open dialog is cancelled rather than awaited.
  if (std::string open = dialog_left_open(); !open.empty()) {
    finish();  // at once: the open dialog is cancelled as the program ends
    return open;
  }
  // For a remote or whole-program run, the failure found while closing the frame becomes the
  // line's result. A plain in-process run ends through finish, which reports nothing. Before the
  // start, finish returns at once.
  if (g_remote.active() && started_ && !stopped_) return finish_remote();
  if (main_ && started_ && !stopped_) return finish_main();
  finish();
  return {};
}

// A file in the data folder with exactly this text (a CSV file to import).
// write "name" "text": a file of the data folder; write client "name" "text": a file of the
// client's machine (its own folder), for `file "name"` to upload.
std::string Driver::v_write(const Line& line) {
  // The client form needs exactly three arguments and an unquoted first word client. So `write
  // "client" "x"` writes a data-folder file named client.
  const bool client =
      line.args.size() == 3 && !line.args[0].quoted && line.args[0].text == "client";
  if (!client) {
    if (auto e = need(line, 2, "write [client] \"name\" \"text\""); !e.empty()) return e;
  }
  const Arg& name = line.args[client ? 1 : 0];
  std::filesystem::path file = name.text;
  if (client) {
    // The client's folder exists only as a server's client. It is made on first use under the
    // temporary folder and removed when the session finishes.
    if (!g_remote.active()) return "write client: only as a server's client";
    if (auto e = client_folder(); !e.empty()) return e;
    file = client_root_ / name.text;
  }
  // trunc replaces any earlier content, so the file holds exactly the quoted text, with \n and \r
  // escapes already turned into line breaks.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << line.args[client ? 2 : 1].text;
  out.close();
  // The stream is checked after close, so a failure to open, write or flush all fail the line.
  return out ? std::string() : "the file " + name.text + " could not be written";
}

// --- Acting ------------------------------------------------------------------------------------

std::string Driver::v_window(const Line& line) {
  if (auto e = need(line, 1, "window \"TITLE\""); !e.empty()) return e;
  ui::WindowId id = 0;
  Status s = presenter_->wait_window(line.args[0].text, timeout_, &id);
  // The current window changes only when one with this title shows in time; on failure the earlier
  // window stays current.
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
  // An unquoted number picks by row. A quoted argument is always text, so "3" picks the entry
  // whose text is 3.
  if (!what.quoted && is_number(what.text))
    return status(presenter_->pick(window_, line.args[0].text, std::stoi(what.text), timeout_));
  return status(
      presenter_->pick(window_, line.args[0].text, std::string_view(what.text), timeout_));
}

std::string Driver::v_open(const Line& line) {
  return at_list_number(line, "open ?LIST N", "a row number", &HeadlessPresenter::open);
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
  // The wait is at most one second, or the timeout when that is shorter.
  Millis wait = std::min(timeout_, Millis(1000));
  // A message that does not show makes the line succeed with nothing done; this is what makes the
  // answer optional.
  if (!presenter_->wait_message(line.args[0].text, wait).ok()) return {};
  return status(presenter_->answer_message(line.args[1].text, timeout_));
}

std::string Driver::v_calendar(const Line& line) {
  if (auto e = need(line, 1, "calendar YYYY-MM-DD | calendar cancel"); !e.empty()) return e;
  // The check for cancel ignores quotes, and a date can never be cancel.
  if (lower(line.args[0].text) == "cancel")
    return status(presenter_->answer_calendar(std::nullopt, timeout_));
  int32_t day = parse_date(line.args[0].text);
  if (!day) return "not a date: " + line.args[0].text;
  return status(presenter_->answer_calendar(day, timeout_));
}

std::string Driver::v_file(const Line& line) {
  if (auto e = need(line, 1, "file \"path\" | file cancel"); !e.empty()) return e;
  // Only an unquoted cancel cancels the dialog; a quoted "cancel" chooses a file of that name. The
  // same holds for popup and printer below.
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

// --- The tree list -----------------------------------------------------------------------------

// VERB ?LIST N: `act` on the current window's list with the number, which must be one.
std::string Driver::at_list_number(const Line& line, const char* form, const char* number,
                                   ListAct act) {
  if (auto e = need(line, 2, form); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  // The number is checked before std::stoi, so non-digits give this message rather than an
  // exception.
  if (!is_number(line.args[1].text)) return std::string("expected ") + number;
  return status(
      (*presenter_.*act)(window_, line.args[0].text, std::stoi(line.args[1].text), timeout_));
}

std::string Driver::v_rightclick(const Line& line) {
  return at_list_number(line, "rightclick ?LIST N", "a row number",
                        &HeadlessPresenter::right_click);
}

std::string Driver::v_header(const Line& line) {
  return at_list_number(line, "header ?LIST N", "a column number", &HeadlessPresenter::header);
}

std::string Driver::v_width(const Line& line) {
  if (auto e = need(line, 3, "width ?LIST COLUMN UNITS"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  // Both numbers are checked before std::stoi is used on them.
  if (!is_number(line.args[1].text) || !is_number(line.args[2].text))
    return "expected a column number and a width";
  ui::ControlState c;
  // The control is looked up first because the action is addressed by the control's id, not by its
  // equate.
  if (Status s = presenter_->control(window_, line.args[0].text, c); !s.ok()) return s.message();
  ui::UserAction a;
  a.window = window_;
  a.control = c.id;
  a.kind = ui::ActionKind::ColumnWidth;
  // A ColumnWidth action carries the column in `number` and the width in `key`.
  a.number = std::stoi(line.args[1].text);
  a.key = std::stoi(line.args[2].text);
  return status(presenter_->act(a, timeout_));
}

std::string Driver::v_expand(const Line& line) {
  return at_list_number(line, "expand ?LIST N", "a row number", &HeadlessPresenter::expand);
}

// touch "file" YYYY-MM-DD HH:MM: the file's time of last change, in local time.
std::string Driver::v_touch(const Line& line) {
  if (auto e = need(line, 3, "touch \"file\" YYYY-MM-DD HH:MM"); !e.empty()) return e;
  const int32_t day = parse_date(line.args[1].text);
  int hour = -1, minute = -1;
  if (std::sscanf(line.args[2].text.c_str(), "%d:%d", &hour, &minute) != 2 || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || day == 0)
    return "expected a date YYYY-MM-DD and a time HH:MM";
  // The date is split back into year, month and day to fill std::tm, whose year counts from 1900
  // and whose month counts from 0.
  const Ymd d = ymd_of(day);
  std::tm tm{};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // -1 lets mktime decide whether daylight saving applies on that day, so the given wall-clock
  // time is the local time the file shows.
  tm.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  std::error_code ec;
  // The system-clock time is converted to file_clock, which last_write_time takes. The error code
  // makes a missing file a failed line rather than an exception.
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
  // The control must be a canvas, and the band must be found on it, before any coordinate is read.
  if (c.type != ui::ControlType::Canvas) return equate + " is not a canvas";
  std::string error;
  const ui::Shape* b = find_band(c, band, error);
  if (!b) return error;
  // Coordinates are read in X,Y pairs from `first`, at most two points. A trailing odd value is
  // ignored. X is kept as converted, while Y is offset by the band's top, so Y counts from the
  // band's top.
  for (size_t i = first; i + 1 < args.size() && out.size() < 4; i += 2) {
    const auto x = hundredths(args[i].text), y = hundredths(args[i + 1].text);
    if (!x || !y)
      return "expected millimetres, not "
             " + args[i].text + "
             " + args[i + 1].text + "
             "";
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
  // Every argument after the fourth must be Shift or Ctrl, in any case; their key bits are ORed
  // together.
  for (size_t i = 4; i < line.args.size(); ++i) {
    const std::string m = lower(line.args[i].text);
    if (m != "shift" && m != "ctrl")
      return "expected Shift or Ctrl, not "
             " + line.args[i].text + "
             "";
    modifiers |= m == "shift" ? ui::key::Shift : ui::key::Ctrl;
  }
  std::vector<int> p;
  if (auto e = canvas_points(line.args[0].text, line.args[1].text, line.args, 2, p); !e.empty())
    return e;
  // `need` asks for four arguments, so p holds at least one point here.
  return status(presenter_->click(window_, line.args[0].text, p[0], p[1], modifiers, timeout_));
}

// drag ?CANVAS BAND X1 Y1 X2 Y2
std::string Driver::v_drag(const Line& line) {
  if (auto e = need(line, 6, "drag ?CANVAS BAND X1 Y1 X2 Y2"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  std::vector<int> p;
  // Six arguments give two points in p: the start and the end of the drag.
  if (auto e = canvas_points(line.args[0].text, line.args[1].text, line.args, 2, p); !e.empty())
    return e;
  return status(presenter_->drag(window_, line.args[0].text, p[0], p[1], p[2], p[3], timeout_));
}

// drop ?LIST "row" ?CANVAS BAND X Y
std::string Driver::v_drop(const Line& line) {
  if (auto e = need(line, 6, "drop ?LIST \"row\" ?CANVAS BAND X Y"); !e.empty()) return e;
  if (auto e = window_needed(); !e.empty()) return e;
  std::vector<int> p;
  // The canvas equate and band come after the list and row here, so the point is read from the
  // fifth argument on.
  if (auto e = canvas_points(line.args[2].text, line.args[3].text, line.args, 4, p); !e.empty())
    return e;
  return status(presenter_->drop(window_, line.args[0].text, line.args[1].text, line.args[2].text,
                                 p[0], p[1], timeout_));
}

// --- The data files ----------------------------------------------------------------------------

data::FileManager* Driver::open_label(const std::string& label, std::string& error) {
  // The label's FileManager comes from the dictionary. A label the dictionary does not know is
  // reported rather than opened.
  data::FileManager* fm = dictionary::FileManager_of(label);
  if (!fm) {
    error = "no data file \"" + label + "\"";
    return nullptr;
  }
  // Only a Benign open counts. Any other level fails with the manager's error code and text.
  if (fm->Open() != data::Level::Benign) {
    error = "the data file of " + label + " could not be opened (error " +
            std::to_string(fm->error_code()) + " " + fm->error_text() + ")";
    return nullptr;
  }
  return fm;
}

void Driver::close_label(data::FileManager* fm) {
  // A null manager is accepted, so callers may close whatever open_label returned.
  if (fm) fm->Close();
}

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
  // The position is set to -1 before the loop; then next() is called until it returns anything
  // other than kNoError, and each record is passed with the file's definition and the record
  // buffer.
  file.set(-1);
  while (file.next() == storage::kNoError) each(fm->def(), fm->buffer());
  // Damaged records do not stop the walk. Each one adds a note such as "record 7 is damaged (12
  // bytes) and skipped", joined with "; ".
  for (const storage::DamagedRecord& d : file.damaged_records())
    error += (error.empty() ? "" : "; ") + std::string("record ") + std::to_string(d.row) +
             " is damaged (" + std::to_string(d.size) + " bytes) and skipped";
  close_label(fm);
  return error;
}

std::string Driver::v_dump(const Line& line) {
  if (auto e = need(line, 1, "dump LABEL"); !e.empty()) return e;
  // Dump writes a heading, then one indented line per record with each field as NAME=text,
  // separated by blanks.
  output_ += "dump " + line.args[0].text + ":\n";
  auto err = for_each_record(
      line.args[0].text, [&](const storage::FileDef& def, const unsigned char* rec) {
        std::string text;
        for (const auto& f : def.fields)
          text += (text.empty() ? "" : " ") + f.name + "=" + data::field_text(f, rec);
        output_ += "  " + text + "\n";
      });
  // An error goes into the output in parentheses rather than failing the line, so a dump never
  // stops a script.
  if (!err.empty()) output_ += "  (" + err + ")\n";
  return {};
}

}  // namespace tarnuvo::drive
