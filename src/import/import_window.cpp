// The import's windows: the assignment window "Assign fields for Import...", the picture dialog
// "Format Picture" and the progress window "Importing Records".
#include "import/import_window.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "catalogs/procedures.h"
#include "catalogs/window_buttons.h"
#include "import/csv_reader.h"
#include "import/import_lists.h"
#include "import/import_procedures.h"
#include "import/import_run.h"
#include "platform/core/picture.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/memory_list.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window_manager.h"

namespace tarnuvo::import {
namespace {

using data::Level;
using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "Assign fields for Import...";
// The progress title also heads the message that reports how a run ended.
constexpr const char* kProgressTitle = "Importing Records";
// Work per timer tick of the progress window: long enough that the ticks cost nothing, short
// enough that Cancel is taken at once.
constexpr auto kSlice = std::chrono::milliseconds(50);
// The picture dialog's entry holds up to 50 bytes, and both the picture given to it and the one it
// answers are cut to this length.
constexpr size_t kAskedPictureBytes = 50;

ui::Cell cell(std::string text) {
  ui::Cell c;
  c.text = std::move(text);
  return c;
}

// --- The picture dialog ------------------------------------------------------------------------

class PictureDialog : public ui::WindowManagerClass {
 public:
  // The picture is edited in place through the reference the entry is bound to, and `given` is
  // kept so it can be put back when the dialog ends without OK.
  PictureDialog(ui::Window& w, std::string& picture, std::string given)
      : WindowManagerClass(w, "SIE::AskPicture"), picture_(picture), given_(std::move(given)) {}

  // Control numbers, set by the caller after construction and before Run.
  int Entry = 0;
  int Ok = 0;

  Level HandleAccepted() override {
    const int c = event().control;
    if (c == Entry) {
      // A nonzero answer refuses the picture and keeps the focus in the entry. The flag lets an OK
      // pressed right after skip a second check.
      refused_ = Valid_Import_Picture(picture_) != 0;
      if (refused_) window().select(Entry);
      return Level::Benign;
    }
    if (c == Ok) {
      // A picture refused on leaving the entry is not asked about twice.
      const bool just_refused = refused_;
      refused_ = false;
      if (just_refused) return Level::Notify;
      if (Valid_Import_Picture(picture_) != 0) {
        window().select(Entry);
        return Level::Notify;
      }
      // Marking the request completed is what stops Kill from putting the given picture back.
      Response = ui::RequestCompleted;
      window().post(ui::EventCode::CloseWindow);
      return Level::Notify;
    }
    // Any other control clears the flag, so a later OK checks the picture again.
    refused_ = false;
    return Level::Benign;
  }

  Level Kill() override {
    // Cancel, the close box or any other way out leaves the picture as it was given, so
    // ask_picture answers the given text.
    if (Response != ui::RequestCompleted) picture_ = given_;
    return WindowManagerClass::Kill();
  }

 private:
  std::string& picture_;
  std::string given_;
  bool refused_ = false;
};

// --- The progress window -------------------------------------------------------------------------

class ProgressWindow : public ui::WindowManagerClass {
 public:
  // Drives the run in slices from the window's timer, so the window keeps taking events, and
  // Cancel, while records are imported.
  ProgressWindow(ui::Window& w, const std::string& procedure, ImportRun& run)
      : WindowManagerClass(w, procedure), run_(run) {}

  int Thermometer = 0;
  int PctText = 0;
  int UserString = 0;
  int Cancel = 0;

  void InitOpened() override {
    window().at(UserString).text.clear();
    window().at(PctText).text = "0% Completed";
  }

  Level HandleAccepted() override {
    if (event().control == Cancel) {
      run_.Cancel();
      window().post(ui::EventCode::CloseWindow);
      return Level::Notify;
    }
    return Level::Benign;
  }

  Level HandleWindowEvent() override {
    Level l = WindowManagerClass::HandleWindowEvent();
    // Only an event that the base handling left benign goes on to start or step the run.
    if (l != Level::Benign) return l;
    const ui::EventCode code = event().code;
    if (code == ui::EventCode::OpenWindow) {
      // When Start declines, the window finishes at once without ever setting a timer.
      if (run_.Start()) {
        window().set_timer(1);
      } else {
        Finish();
      }
      ShowPercent();
    } else if (code == ui::EventCode::Timer && run_.state() == ImportRun::State::Running) {
      // Step works until the slice's deadline. When it answers false, the window stops stepping
      // and finishes.
      if (!run_.Step(Clock::now() + kSlice)) Finish();
      ShowPercent();
    }
    return Level::Benign;
  }

  // Closing the window otherwise than by Cancel stops the run as Cancel does.
  Level Kill() override {
    run_.Cancel();
    return WindowManagerClass::Kill();
  }

 private:
  void ShowPercent() {
    const int pct = run_.percent();
    // Redraws only when the percent changed. Once the run is Completed it returns at once, because
    // Finish runs just before it and has already shown 100% and "Process Completed", which this
    // would overwrite. shown_ starts at 0 to match the text InitOpened sets.
    if (pct == shown_ || run_.state() == ImportRun::State::Completed) return;
    shown_ = pct;
    window().at(Thermometer).progress = pct;
    window().at(PctText).text = format_picture("@N3", Value(pct)) + "% Completed";
  }

  void Finish() {
    // The timer stops first so that no tick steps the run while the close is pending. A run that
    // did not complete keeps the last percent shown.
    window().set_timer(0);
    if (run_.state() == ImportRun::State::Completed) {
      window().at(Thermometer).progress = 100;
      window().at(PctText).text = "Process Completed";
    }
    window().post(ui::EventCode::CloseWindow);
  }

  ImportRun& run_;
  int shown_ = 0;
};

// Runs the import under the progress window, then says how it ended.
void run_with_progress(const ImportKind& kind, data::FileManager& file,
                       const std::vector<ImportColumn>& columns,
                       const std::vector<TargetRow>& targets, int64_t size, bool strip_header) {
  // The run outlives the window's block, so its state and Summary can still be read after the
  // window is gone.
  ImportRun run(kind, file, columns, targets, size, strip_header);
  {
    // The window and its manager are destroyed at the end of this block, before the import file is
    // closed and the outcome shown.
    ui::Window w(kind.procedure, kProgressTitle);
    const int thermometer = w.progress("?PROGRESS:THERMOMETER", 0, 100);
    const int user = w.string("?PROGRESS:USERSTRING", "");
    const int pct = w.string("?PROGRESS:PCTTEXT", "");
    const int cancel = w.button("?PROGRESS:CANCEL", "Cancel");
    ProgressWindow progress(w, kind.procedure, run);
    progress.Thermometer = thermometer;
    progress.UserString = user;
    progress.PctText = pct;
    progress.Cancel = cancel;
    progress.Run();
  }
  Close_Import_File();
  const bool completed = run.state() == ImportRun::State::Completed;
  // Only a completed run is reported with the information icon; a run in any other state gets the
  // exclamation icon.
  ui::message(run.Summary(), kProgressTitle,
              completed ? data::Icon::Information : data::Icon::Exclamation, data::Button_Ok);
}

// --- The assignment window -----------------------------------------------------------------------

struct Controls {
  int columns = 0, targets = 0, next = 0, prev = 0, record = 0, assign = 0, auto_assign = 0,
      unassign = 0, picture = 0, strip = 0, ok = 0, cancel = 0;
};

class AssignWindow : public ui::WindowManagerClass {
 public:
  AssignWindow(ui::Window& w, const ImportKind& kind, data::FileManager& file, const Controls& c)
      : WindowManagerClass(w, kind.procedure),
        kind_(kind),
        file_(file),
        c_(c),
        column_list_(w, c.columns),
        target_list_(w, c.targets) {
    AddItem(column_list_);
    AddItem(target_list_);
    CancelControl = c.cancel;
    // Choosing an import field selects the target it is assigned to, and choosing a target selects
    // its import field, so each list follows the other. A negative index means there is no
    // selection or no assignment.
    column_list_.OnSelect([this] {
      const int col = column_list_.Selected();
      if (col < 0) return;
      const int t = target_of(targets_, columns_[static_cast<size_t>(col)]);
      if (t >= 0) target_list_.Select(t);
    });
    target_list_.OnSelect([this] {
      const int t = target_list_.Selected();
      if (t < 0) return;
      const int col = column_of(columns_, targets_[static_cast<size_t>(t)]);
      if (col >= 0) column_list_.Select(col);
    });
    // The checkbox is read and written through strip_header_, which holds only 0 or 1 whatever
    // integer the box gives.
    w.bind(c.strip, ui::Binding{[this] { return Value(strip_header_); },
                                [this](const Value& v) {
                                  strip_header_ = v.integer() != 0 ? 1 : 0;
                                  return true;
                                }});
  }

  // The file is chosen and read before the window opens: no file, or no field in its first line,
  // and the procedure ends without a window.
  Level InitLists() override {
    size_ = Open_Import_File("");
    if (size_ == 0) return Level::Notify;
    columns_ = build_columns();
    // The file opened just above is closed again before ending, since no column could be assigned.
    if (columns_.empty()) {
      Close_Import_File();
      return Level::Notify;
    }
    targets_ = target_rows(kind_);
    // The window starts on the file's first line, numbered 1, which Next and Prev count from.
    line_ = 1;
    ShowColumns();
    ShowTargets();
    ShowLine();
    return Level::Benign;
  }

  Level Kill() override {
    // The import file is closed whichever way the window ends.
    Close_Import_File();
    columns_.clear();
    targets_.clear();
    return WindowManagerClass::Kill();
  }

  // Each control handled here answers Notify. Any other control is left to the base handling as
  // Benign.
  Level HandleAccepted() override {
    const int c = event().control;
    if (c == c_.next) {
      Next();
    } else if (c == c_.prev) {
      Prev();
    } else if (c == c_.assign) {
      const int col = column_list_.Selected(), t = target_list_.Selected();
      // Assigning needs a selection in both lists, and the focus returns to the target list either
      // way.
      if (col >= 0 && t >= 0) {
        assign(targets_[static_cast<size_t>(t)], columns_[static_cast<size_t>(col)]);
        ShowTargets();
      }
      window().select(c_.targets);
    } else if (c == c_.unassign) {
      const int t = target_list_.Selected();
      if (t >= 0) {
        unassign(targets_[static_cast<size_t>(t)]);
        ShowTargets();
      }
      window().select(c_.targets);
    } else if (c == c_.auto_assign) {
      // A match by name means the first line holds field names, so the header is then set to be
      // stripped. The checkbox is redisplayed to show this.
      if (auto_assign(columns_, targets_) > 0) strip_header_ = 1;
      ShowTargets();
      window().display(c_.strip);
    } else if (c == c_.picture) {
      const int col = column_list_.Selected();
      if (col >= 0) {
        ImportColumn& column = columns_[static_cast<size_t>(col)];
        std::string answer = SIE::AskPicture(column.PICTURE, column.FIELD);
        // An empty answer leaves the column's picture as it was.
        if (!answer.empty()) set_picture(column, answer);
        ShowColumns();
      }
      window().select(c_.columns);
    } else if (c == c_.ok) {
      Ok();
    } else {
      return Level::Benign;
    }
    return Level::Notify;
  }

 private:
  void Next() {
    // Zero means there is no further line: Next is disabled and the shown line stays.
    if (Next_Import_Line() == 0) {
      window().at(c_.next).disabled = true;
      return;
    }
    window().at(c_.prev).disabled = false;
    refresh_values(columns_);
    ++line_;
    // Automatic assignment reads the first line's values, so it is turned off once another line is
    // shown.
    window().at(c_.auto_assign).disabled = true;
    ShowColumns();
    ShowLine();
    window().select(c_.columns);
  }

  void Prev() {
    // Zero means there is no line before: Prev is disabled and the shown line stays.
    if (Previous_Import_Line() == 0) {
      window().at(c_.prev).disabled = true;
      return;
    }
    window().at(c_.next).disabled = false;
    refresh_values(columns_);
    --line_;
    ShowColumns();
    ShowLine();
    window().select(c_.columns);
  }

  void Ok() {
    if (!any_assigned(targets_)) {
      ui::message("You must select one or more fields to export.", "No Fields Selected for Export!",
                  data::Icon::Information, data::Button_Ok);
      window().select(c_.columns);
      return;
    }
    // The checkbox is read into strip_header_ through its binding, so the run gets the box's
    // current state.
    window().update(c_.strip);
    // The whole run and its report finish inside this call. The window then closes as completed,
    // whatever the run's outcome.
    run_with_progress(kind_, file_, columns_, targets_, size_, strip_header_ != 0);
    Response = ui::RequestCompleted;
    window().post(ui::EventCode::CloseWindow);
  }

  void ShowColumns() {
    std::vector<ui::Row> rows;
    for (const ImportColumn& c : columns_)
      rows.push_back(ui::Row{{cell(c.FIELD), cell(c.DISPLAYPICTURE), cell(c.VALUE)}});
    column_list_.SetRows(std::move(rows));
  }

  void ShowTargets() {
    std::vector<ui::Row> rows;
    for (const TargetRow& t : targets_)
      rows.push_back(ui::Row{{cell(t.FIELD), cell(t.EQUALS), cell(t.SOURCEFIELD)}});
    target_list_.SetRows(std::move(rows));
  }

  void ShowLine() { window().at(c_.record).text = std::to_string(line_); }

  // kind_ and file_ are held by reference and must outlive the window.
  const ImportKind& kind_;
  data::FileManager& file_;
  Controls c_;
  ui::MemoryList column_list_;
  ui::MemoryList target_list_;
  std::vector<ImportColumn> columns_;
  std::vector<TargetRow> targets_;
  // The size Open_Import_File answered. Zero ended the window in InitLists; otherwise it is passed
  // on to the run.
  int64_t size_ = 0;
  int32_t line_ = 0;
  uint8_t strip_header_ = 0;
};

// Declares the window's controls and answers their numbers for AssignWindow. The column widths and
// pictures of both lists are set here.
Controls declare_assign_window(ui::Window& w) {
  Controls c;
  c.columns = w.list("?IMPORTFIELDSLIST", {{"Import Field", 42, ui::Align::Left, "@s50"},
                                           {"Picture", 40, ui::Align::Left, "@s30"},
                                           {"Value", 150, ui::Align::Left, "@s255"}})
                  .lines(10);
  c.targets = w.list("?TARGETFIELDSLIST", {{"Target Field", 65, ui::Align::Left, "@s50"},
                                           {"=", 8, ui::Align::Center, "@s1"},
                                           {"Import Field", 65, ui::Align::Left, "@s50"}})
                  .lines(10);
  c.next = w.button("?NEXTBUTTON", "&Next").tooltip("Show the next line of the file");
  c.prev = w.button("?PREVBUTTON", "&Prev").tooltip("Show the line before");
  w.prompt("?RECORDNUMBER:Prompt", "Rec#");
  c.record = w.string("?RECORDNUMBER", "");
  c.assign = catalogs::icon_button(w, "?ASSIGNBUTTON", "assign.png",
                                   "Assign the import field to the target field");
  c.auto_assign = w.button("?AUTOASSIGNBUTTON", "A&uto")
                      .tooltip("Assign the import fields whose first value names a target");
  c.unassign = catalogs::icon_button(w, "?UNASSIGNBUTTON", "unassign.png",
                                     "Take the import field off the target field");
  c.picture = w.button("?PICTUREBUTTON", "&Picture").tooltip("Set the import field's picture");
  c.strip = w.check("?STRIPHEADERRECORD", "Strip &header record (field names)");
  c.ok = catalogs::icon_button(w, "?OKBUTTON", "ob.png", "Import the records");
  c.cancel = catalogs::icon_button(w, "?CANCELBUTTON", "canb.png", "Close without importing");
  return c;
}

}  // namespace

void run_import(const ImportKind& kind) {
  const auto files = catalogs::files_or_cancel(kind.label);
  // When no file is found for the kind's label, the import ends before any window opens.
  if (!files) return;
  const auto& [target] = *files;
  ui::Window w(kind.procedure, kTitle);
  const Controls controls = declare_assign_window(w);
  AssignWindow manager(w, kind, *target.file, controls);
  manager.AddFile(*target.relation);
  manager.Run();
}

std::string ask_picture(std::string_view picture, std::string_view field) {
  // The given picture is cut to 50 bytes before it is shown, so both the restored and the accepted
  // picture stay within the entry's length.
  std::string given(picture.substr(0, utf8_fit(picture, kAskedPictureBytes)));
  std::string LOC_PICTURE = given;
  ui::Window w("SIE::AskPicture", "Format Picture");
  w.prompt("?FIELD:Prompt", "Field:");
  w.string("?FIELDNAME", field);
  w.prompt("?LOC:PICTURE:Prompt", "Picture:");
  const int entry = w.entry("?LOC:PICTURE", "@s50");
  const int ok = w.button("?OK", "&OK");
  const int cancel = w.button("?CANCEL", "Cancel");
  // The entry reads and writes LOC_PICTURE, the same string the dialog holds by reference, so the
  // dialog checks and restores exactly what the entry shows.
  w.bind(entry, ui::Binding{[&] { return Value(LOC_PICTURE); },
                            [&](const Value& v) {
                              LOC_PICTURE = v.text();
                              return true;
                            }});
  PictureDialog dialog(w, LOC_PICTURE, given);
  dialog.Entry = entry;
  dialog.Ok = ok;
  dialog.CancelControl = cancel;
  dialog.FirstField = entry;
  dialog.Run();
  // Cut again on the way out, so the answer never exceeds 50 bytes.
  return LOC_PICTURE.substr(0, utf8_fit(LOC_PICTURE, kAskedPictureBytes));
}

}  // namespace tarnuvo::import
