// The `expect` forms, one table row each by their first word: what a window, a list, a dialog,
// a data file, a written file or the client shows, each waited for within the timeout.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/drive/canvas_points.h"
#include "app/drive/driver_impl.h"
#include "app/drive/pdf_tools.h"
#include "app/program.h"
#include "dictionary/dictionary.h"
#include "platform/core/decimal.h"
#include "platform/core/ini.h"
#include "platform/data/record_text.h"

namespace tarnuvo::drive {

namespace {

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

}  // namespace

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
      line_seen +=
          (line_seen.empty() ? "" : " ") + def.fields[static_cast<size_t>(f)].name + "=" + stored;
    }
    found = found || all;
    if (shown++ < 5) seen += (seen.empty() ? "" : "; ") + line_seen;
  });
  if (!err.empty()) return err;
  if (found == wanted) return {};
  if (wanted) return "no such record; records: " + (seen.empty() ? std::string("none") : seen);
  return "such a record exists";
}

// expect shape ?CANVAS "text" BAND X Y: the first shape showing the text lies there (within the
// band, give or take a hundredth of a millimetre).
std::string Driver::e_shape(const std::string&, const Line& line) {
  if (auto e = need(line, 6, "expect shape ?CANVAS \"text\" BAND X Y"); !e.empty()) return e;
  const std::string& equate = line.args[1].text;
  const auto x = hundredths(line.args[4].text), y = hundredths(line.args[5].text);
  if (!x || !y)
    return "expected millimetres, not \"" + line.args[4].text + " " + line.args[5].text + "\"";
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

// The dialog of this kind now shown has exactly the text the line's second word gives;
// otherwise `shows` and the text it has.
std::string Driver::expect_dialog_text(const Line& line, const char* form, ui::DialogKind kind,
                                       const char* shows) {
  if (auto e = need(line, 2, form); !e.empty()) return e;
  ui::DialogRequest d;
  if (Status s = presenter_->wait_dialog(kind, timeout_, &d); !s.ok()) return s.message();
  return d.text == line.args[1].text ? std::string() : shows + (" \"" + d.text + "\"");
}

// expect popup "items": the popup menu now shown offers exactly these items ("~" greyed, "-" a
// separator, "|" between them).
std::string Driver::expect_popup(const Line& line) {
  return expect_dialog_text(line, "expect popup \"items\"", ui::DialogKind::Popup,
                            "the popup offers");
}

// expect filename "name": the file dialog now shown proposes this file name.
std::string Driver::expect_filename(const Line& line) {
  return expect_dialog_text(line, "expect filename \"name\"", ui::DialogKind::File,
                            "the file dialog proposes");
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
  if (auto e = need(
          line, info ? 4 : 3,
          info ? "expect pdfinfo \"path\" \"Key\" \"value\"" : "expect pdf \"path\" \"text\" ...");
      !e.empty())
    return e;
  const std::string& path = line.args[1].text;
  if (std::string e = poll_until(
          std::chrono::steady_clock::now() + timeout_,
          [&] { return std::filesystem::exists(path) ? holds() : not_yet("no file " + path); });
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
      if (item == line.args[1].text || std::filesystem::path(item).filename() == line.args[1].text)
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

}  // namespace tarnuvo::drive
