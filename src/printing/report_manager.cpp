/*
 * Runs the report manager window: a tree of report layouts from which a layout is printed,
 * designed, created, removed, or given or cleared a saved printer. Run reads the column widths,
 * selected row and sort from the data folder's settings file, sets up the tree and declares the
 * controls; in local (non-server) mode InitOpened fills the list. Take handles every event. Print
 * and design run on a new thread holding a copy of the last hand-off, with its engine part set for
 * the chosen row. A design's end returns as a GainFocus event numbered kDesignEnded, which rereads
 * the tree. Close writes back only the changed settings.
 */
#include "printing/report_manager.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "dictionary/globals.h"
#include "platform/core/ini.h"
#include "platform/core/picture.h"
#include "platform/report/engine_globals.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/memory_list.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "printing/print_procedures.h"
#include "printing/report_data.h"
#include "printing/report_themes.h"

namespace tarnuvo::printing {
namespace {

using report::FRB;
using report::ReportTreeRow;

// Stack sizes given to ui::start for a print thread and for a design thread.
constexpr size_t kPrintStack = 25000;
constexpr size_t kDesignStack = 50000;
// The settings file section holding the manager's keys; kTitle is the caption of the window and of
// its messages.
constexpr const char* kSection = "Tarnuvo";
constexpr const char* kTitle = "Report manager";

ui::Cell cell(std::string text, std::string icon = {}) {
  ui::Cell c;
  c.text = std::move(text);
  c.icon = std::move(icon);
  return c;
}

// Any icon code other than root or folder shows the report icon.
const char* icon_file(int16_t icon) {
  switch (icon) {
    case report::kIconRoot:
      return "~RMROOT.ICO";
    case report::kIconFolder:
      return "~RMFOLDER.ICO";
    default:
      return "~RMREPORT.ICO";
  }
}

// A report row that may be designed or removed: it loads and lies in a folder.
bool changeable(const ReportTreeRow& r) {
  // A negative LEVEL marks a contracted row (see Show), so depth is compared by magnitude: LEVEL
  // -3 is depth 3 and passes.
  return !r.FILENAME.empty() && r.READONLY == 0 && std::abs(r.LEVEL) >= 2;
}

// The fallback applies only when the key is absent; a stored 0 is returned as 0.
int64_t setting(const IniFile& ini, const char* key, int64_t fallback) {
  return ini.contains(kSection, key) ? ini.fetch_int(kSection, key) : fallback;
}

// The window follows the window pattern: a window manager of its own, so it has the focus
// highlight and the mouse wheel every window has; its events are taken in HandleWindowEvent.
class ManagerWindow : public ui::WindowManagerClass {
 public:
  // folder_ is declared before ini_, so it is already set when ini_ is built from it.
  explicit ManagerWindow(ui::Window& w)
      : WindowManagerClass(w, "Report_Manager"),
        w_(w),
        folder_(data_folder()),
        ini_(std::filesystem::path(folder_) / kSettingsFile) {}

  uint8_t Run() override {
    // Opening, steps 1 and 2: the engine's texts and the tree's set-up.
    {
      // FRB is shared with the print and design threads, so its texts are written under its mutex.
      std::lock_guard<std::mutex> lock(FRB.mutex);
      FRB.USERNAME = kReportUserName;
      FRB.COMPANYNAME = kReportCompanyName;
      FRB.LIBLANGUAGE = "Other";
    }
    tree_.ROOTLEVELNAME = "Reports";
    // These type strings are the ones known_type and Start compare against.
    tree_.REPORTTYPES = {
        {"Quotations.rpt", "Quotations"}, {"Invoice", "Invoice"}, {"Project", "Project"}};
    // Each width is clamped to 1..2000: a stored 0 becomes 1, and a missing key falls back to
    // kReportManagerWidths[k].
    for (int k = 0; k < 5; ++k)
      widths_[k] = static_cast<int>(std::clamp<int64_t>(
          setting(ini_, kReportManagerWidthKeys[k], kReportManagerWidths[k]), 1, 2000));
    stored_row_ = static_cast<int>(setting(ini_, kReportManagerSelectedKey, 1));
    sort_order_ = static_cast<int32_t>(setting(ini_, kReportManagerSortOrderKey, 0));
    sort_direction_ = static_cast<int32_t>(setting(ini_, kReportManagerSortDirectionKey, 0));
    tree_.SORTORDER = sort_order_;
    tree_.SORTDIRECTION = sort_direction_;
    // Layout names are searched under a relative path, with the data folder as the tree's base
    // folder.
    tree_.FINDPATH = ".\\";
    tree_.BASEFOLDER = folder_;
    Declare();
    return WindowManagerClass::Run();
  }

  void InitOpened() override {
    local_ = !server_mode();
    if (!local_) return;
    // Start overwrites the global flag for every print, so the value found at opening is kept here
    // and restored in Close.
    saved_devmode_ = FRB.USESAVEDDEVMODE.load();
    // Enter is delivered as an AlertKey event, which Take turns into print, press or next control.
    w_.alert(ui::key::Enter);
    tree_.REFRESHTREE();
    tree_.CONTRACTALL();
    Show();
    ShowSort();
    const int rows = static_cast<int>(tree_.REPORTTREEQUEUE.size());
    // A stored row of 7 in a tree of 5 rows selects nothing.
    if (stored_row_ >= 1 && stored_row_ <= rows) {
      Select(stored_row_);
    } else {
      // A stored row beyond the tree is ignored: nothing selected, the buttons as declared.
      rows_->Unselect();
    }
  }

  // The manager's own Enter (print, press, next control) in place of Enter acting as Tab.
  data::Level HandleWindowEvent() override { return Take(event()); }

  data::Level Kill() override {
    // The settings are written before the base window manager's Kill runs.
    Close();
    return WindowManagerClass::Kill();
  }

 private:
  void Declare() {
    std::vector<ui::Column> columns = {{"Report", widths_[0], ui::Align::Left, "@s64"},
                                       {"File", widths_[1], ui::Align::Left, "@s120"},
                                       {"Date", widths_[2], ui::Align::Center, "@D17b"},
                                       {"Time", widths_[3], ui::Align::Center, "@T1b"},
                                       {"Printer", widths_[4], ui::Align::Left, "@S128"}};
    list_ = w_.list("?TREECONTROL", columns).lines(15);
    w_.button("?RTREPORTSELECTBUTTON", "&Print");
    w_.button("?EXPAND", "E&xpand all");
    w_.button("?CONTRACT", "C&ontract all");
    w_.button("?RTREPORTINSERTBUTTON", "").icon("ab.png").tooltip("Design a new report");
    w_.button("?RTREPORTCHANGEBUTTON", "").icon("cb.png").tooltip("Design the report");
    w_.button("?RTREPORTDELETEBUTTON", "").icon("db.png").tooltip("Remove the report");
    w_.button("?CLOSE", "").icon("xb.png").tooltip("Close Window");
    rows_ = std::make_unique<ui::MemoryList>(w_, list_);
  }

  // The selected row's number in the tree (every row counted), 0 when none.
  int SelectedRow() const {
    // The list index is 0-based and maps through shown_ to a 1-based tree row; an index outside
    // shown_, such as -1, gives 0.
    const int v = rows_->Selected();
    if (v < 0 || v >= static_cast<int>(shown_.size())) return 0;
    return shown_[static_cast<size_t>(v)];
  }
  const ReportTreeRow* Selected() const {
    const int r = SelectedRow();
    // Tree rows are numbered from 1, so row r sits at queue index r-1.
    return r == 0 ? nullptr : &tree_.REPORTTREEQUEUE[static_cast<size_t>(r - 1)];
  }

  // The rows shown, the selection kept on the same tree row when it still shows.
  void Show() {
    // Read before shown_ is replaced, because SelectedRow maps through the old shown_.
    const int keep = SelectedRow();
    shown_ = tree_.visible_rows();
    std::vector<ui::Row> rows;
    rows.reserve(shown_.size());
    for (int r : shown_) {
      const ReportTreeRow& t = tree_.REPORTTREEQUEUE[static_cast<size_t>(r - 1)];
      ui::Row row;
      row.level = std::abs(t.LEVEL);
      row.state = !tree_.has_children(r) ? ui::RowState::Leaf
                  : t.LEVEL < 0          ? ui::RowState::Closed
                                         : ui::RowState::Open;
      row.cells = {cell(t.DISPLAY, icon_file(t.ICON)), cell(t.FILENAME),
                   cell(t.FILEDATE ? format_picture("@D17b", Value(t.FILEDATE)) : ""),
                   cell(t.FILETIME ? format_picture("@T1b", Value(t.FILETIME)) : ""),
                   cell(t.DEVICENAME)};
      rows.push_back(std::move(row));
    }
    rows_->SetRows(std::move(rows));
    if (keep != 0) {
      // A row hidden by its folder's contraction hands the selection to the folder.
      int row = keep;
      // For example, with hidden row 6 at depth 3, the loop steps back past rows of depth 3 or
      // more to its folder at depth 2, and repeats while that folder is hidden too; it never goes
      // above row 1.
      while (row > 1 && tree_.visible_number(row) == 0) {
        const int level = std::abs(tree_.REPORTTREEQUEUE[static_cast<size_t>(row - 1)].LEVEL);
        do {
          --row;
        } while (row > 1 &&
                 std::abs(tree_.REPORTTREEQUEUE[static_cast<size_t>(row - 1)].LEVEL) >= level);
      }
      const int v = tree_.visible_number(row);
      if (v > 0) rows_->Select(v - 1);
    }
    // With no rows shown, the list's highlight line is reset to 0.
    if (shown_.empty()) w_.at(list_).choice = 0;
  }

  void Select(int row) {
    // show_row makes the row visible before the list is rebuilt, so visible_number can find it;
    // that number is 1-based.
    tree_.show_row(row);
    Show();
    const int v = tree_.visible_number(row);
    if (v > 0) rows_->Select(v - 1);
    SetButtons();
  }

  // The sort mark on the header of the column the layouts are sorted by (none for the file
  // names' order the tree starts in).
  void ShowSort() {
    ui::ControlState& c = w_.at(list_);
    // Only orders 1 to 5 mark a column; descending is shown only for direction 1.
    c.sort_column = tree_.SORTORDER >= 1 && tree_.SORTORDER <= 5 ? tree_.SORTORDER : 0;
    c.sort_descending = c.sort_column != 0 && tree_.SORTDIRECTION == 1;
  }

  // The row of the layout file `file`, 0 when no row has it.
  int RowOfFile(const std::string& file) const {
    // An empty name never matches, so folder rows without a file are never found.
    if (file.empty()) return 0;
    for (size_t r = 0; r < tree_.REPORTTREEQUEUE.size(); ++r)
      if (tree_.REPORTTREEQUEUE[r].FILENAME == file) return static_cast<int>(r + 1);
    return 0;
  }

  void SetButtons() {
    const ReportTreeRow* r = Selected();
    const bool on = r != nullptr && changeable(*r);
    w_.at(w_.id_of("?RTREPORTCHANGEBUTTON")).disabled = !on;
    w_.at(w_.id_of("?RTREPORTDELETEBUTTON")).disabled = !on;
  }

  // One event of the window; Fatal closes it.
  data::Level Take(const ui::Event& e) {
    using data::Level;
    // A GainFocus event is taken before the server check; ReturnFromDesign makes its own check.
    // GainFocus numbers other than kDesignEnded are ignored.
    if (e.code == ui::EventCode::GainFocus) {
      if (e.number == kDesignEnded) ReturnFromDesign(e.text);
      return Level::Notify;
    }
    // Close is matched before the server check, so the window can be closed in server mode too.
    const bool close = e.code == ui::EventCode::Accepted && w_.valid(e.control) &&
                       w_.at(e.control).equate == "?CLOSE";
    if (close) return Level::Fatal;
    if (!local_) return Level::Notify;
    if (e.control == list_) {
      TakeListEvent(e);
      // List events other than AlertKey end here; an AlertKey goes on, so Enter on the list
      // prints.
      if (e.code != ui::EventCode::AlertKey) return Level::Notify;
    }
    if (e.code == ui::EventCode::AlertKey && e.key == ui::key::Enter) {
      if (e.control == list_) {
        Print();
      } else if (w_.valid(e.control) && w_.at(e.control).type == ui::ControlType::Button) {
        // Enter on a button presses it by posting Accepted to it; on any other control it moves
        // the focus to the next focusable control.
        w_.post(ui::EventCode::Accepted, e.control);
      } else {
        w_.select(w_.next_focusable(e.control));
      }
      return Level::Notify;
    }
    if (e.code != ui::EventCode::Accepted || !w_.valid(e.control)) return Level::Notify;
    const std::string& equate = w_.at(e.control).equate;
    if (equate == "?RTREPORTSELECTBUTTON") {
      Print();
    } else if (equate == "?EXPAND") {
      tree_.EXPANDALL();
      Show();
    } else if (equate == "?CONTRACT") {
      tree_.CONTRACTALL();
      Show();
      SetButtons();
    } else if (equate == "?RTREPORTINSERTBUTTON") {
      DesignNew();
    } else if (equate == "?RTREPORTCHANGEBUTTON") {
      Design();
    } else if (equate == "?RTREPORTDELETEBUTTON") {
      Remove();
    }
    return Level::Notify;
  }

  void TakeListEvent(const ui::Event& e) {
    if (rows_->TakeEvent(e) == data::Level::Notify) SetButtons();
    switch (e.code) {
      case ui::EventCode::NewSelection:
        if (e.key == ui::key::MouseRight) PopupMenu();
        break;
      case ui::EventCode::Accepted:  // a double click
        Print();
        break;
      case ui::EventCode::Toggled: {
        const int top = rows_->Selected() - (w_.at(list_).choice - 1);
        const int v = std::max(0, top) + e.number - 1;
        if (v >= 0 && v < static_cast<int>(shown_.size()) &&
            tree_.toggle(shown_[static_cast<size_t>(v)])) {
          Show();
          SetButtons();
        }
        break;
      }
      case ui::EventCode::HeaderPressed: {
        // The highlight stays on the layout it was on, wherever the new order puts it.
        const ReportTreeRow* was = Selected();
        // The file name is copied first because SETSORTORDER reorders the rows the pointer refers
        // to.
        const std::string file = was != nullptr ? was->FILENAME : std::string();
        if (tree_.SETSORTORDER(e.number)) {
          Show();
          if (const int row = RowOfFile(file); row != 0) Select(row);
          ShowSort();
          SetButtons();
        }
        break;
      }
      default:
        break;
    }
  }

  void PopupMenu() {
    const ReportTreeRow* r = Selected();
    const bool file = r != nullptr && !r->FILENAME.empty();
    const bool change = r != nullptr && changeable(*r);
    const bool device = r != nullptr && !r->DEVICENAME.empty();
    auto item = [](bool enabled, const char* text) {
      // A "~" prefix disables an item; the switch below numbers the chosen items 1 to 8 in order,
      // with no number for the "-" separators.
      return std::string(enabled ? "" : "~") + text;
    };
    const std::string items = item(file, "&Print") + "|-|" + item(true, "&Insert") + "|" +
                              item(change, "&Change") + "|" + item(change, "&Delete") + "|-|" +
                              item(true, "&Expand all") + "|" + item(true, "C&ontract all") +
                              "|-|" + item(file, "Prin&ter") + "|" + item(device, "&Reset");
    switch (ui::popup(items)) {
      case 1:
        Print();
        break;
      case 2:
        DesignNew();
        break;
      case 3:
        Design();
        break;
      case 4:
        Remove();
        break;
      case 5:
        tree_.EXPANDALL();
        Show();
        break;
      case 6:
        tree_.CONTRACTALL();
        Show();
        SetButtons();
        break;
      case 7:
        // Printer passes 1 and Reset passes 0; the list is redrawn only when UPDATEDEVMODE reports
        // true.
        if (tree_.UPDATEDEVMODE(SelectedRow(), 1)) Show();
        break;
      case 8:
        if (tree_.UPDATEDEVMODE(SelectedRow(), 0)) Show();
        break;
      default:
        break;
    }
  }

  // The start of a print or a design of `row`'s layout on a thread of its own, with its own
  // copy of the hand-off (the layout name whole).
  void Start(const ReportTreeRow& row, bool design, bool fresh) {
    const std::string& type = row.REPORTTYPE;
    // An empty file name makes the design open a new layout of the row's type.
    const std::string file = fresh ? std::string() : row.FILENAME;
    // A design leaves the flag as it is; a print uses the flag saved at opening only when the row
    // has a saved printer, else 0, and also stores that value in the global.
    const uint8_t devmode = design ? FRB.USESAVEDDEVMODE.load()
                                   : (!row.DEVICENAME.empty() ? saved_devmode_ : uint8_t{0});
    if (!design) FRB.USESAVEDDEVMODE.store(devmode);
    {
      std::lock_guard<std::mutex> lock(FRB.mutex);
      FRB.REPORTFILENAME = file;  // the global keeps its first 80 characters
      FRB.REPORTSEARCHPATH = tree_.FINDPATH;
    }
    FRB.REPORTEDITACTION.store(design ? 1 : 0);
    // Recording this thread lets the design's end reach this window as GainFocus.
    if (design) FRB.REPORTMANAGERTHREAD.store(ui::thread_number());
    // Only the engine part is replaced; the data block and PDF name stay as the last completed
    // hand-off left them.
    auto fix = [&](EngineHandOff& e) {
      e.REPORTFILENAME = file;
      e.REPORTSEARCHPATH = tree_.FINDPATH;
      e.REPORTEDITACTION = design ? 1 : 0;
      e.USESAVEDDEVMODE = devmode;
      e.ask_pdf_name = true;
      e.printer = row.DEVICENAME;
      e.manager_thread = design ? ui::thread_number() : 0;
    };
    const size_t stack = design ? kDesignStack : kPrintStack;
    if (type == "Quotations.rpt") {
      QuotationHandOff h = last_quotation_hand_off();
      fix(h.engine);
      // h is captured by value, so the new thread owns its copy after Start returns.
      ui::start([h] { Print_Quotations(h); }, stack);
    } else if (type == "Invoice") {
      InvoiceHandOff h = last_invoice_hand_off();
      fix(h.engine);
      ui::start([h] { Print_Invoice(h); }, stack);
    } else if (type == "Project") {
      ProjectHandOff h = last_project_hand_off();
      fix(h.engine);
      ui::start([h] { Project(h); }, stack);
    }
  }

  static bool known_type(const std::string& type) {
    return type == "Quotations.rpt" || type == "Invoice" || type == "Project";
  }

  void Print() {
    const int row = SelectedRow();
    if (row == 0) return;
    ReportTreeRow& r = tree_.REPORTTREEQUEUE[static_cast<size_t>(row - 1)];
    if (r.ICON == report::kIconFolder) {
      tree_.toggle(row);
      Show();
      SetButtons();
      return;
    }
    if (r.ICON != report::kIconReport || r.READONLY != 0 || r.FILENAME.empty()) return;
    Start(r, false, false);
  }

  // One design at a time: a Change or Insert while one runs does nothing.
  void Design() {
    // mode_ stays nonzero until ReturnFromDesign, and a nonzero FRB.DESKTOPTHREAD also blocks; the
    // row count and selected row are recorded so ReturnFromDesign can tell whether rows were
    // added.
    if (mode_ != 0 || FRB.DESKTOPTHREAD.load() != 0) return;
    design_rows_ = static_cast<int>(tree_.REPORTTREEQUEUE.size());
    design_row_ = SelectedRow();
    // 2 marks a Change and 1 an Insert; mode_ drops back to 0 when the row is unsuitable.
    mode_ = 2;
    const ReportTreeRow* r = Selected();
    if (r == nullptr || !changeable(*r) || !known_type(r->REPORTTYPE)) {
      mode_ = 0;
      return;
    }
    Start(*r, true, false);
  }

  void DesignNew() {
    if (mode_ != 0 || FRB.DESKTOPTHREAD.load() != 0) return;
    design_rows_ = static_cast<int>(tree_.REPORTTREEQUEUE.size());
    design_row_ = SelectedRow();
    mode_ = 1;
    const ReportTreeRow* r = Selected();
    // Insert does not need a changeable row, only a selected row of a known type.
    if (r == nullptr || !known_type(r->REPORTTYPE)) {
      mode_ = 0;
      return;
    }
    Start(*r, true, true);
  }

  // The design ended: the tree read again, the layout saved under a new name selected (else the
  // newest one when rows came), else the row the design started from.
  void ReturnFromDesign(const std::string& saved_as) {
    if (mode_ == 0 || !local_) return;
    tree_.REFRESHTREE();
    const int rows = static_cast<int>(tree_.REPORTTREEQUEUE.size());
    // A design started on row 5 of 12 that ends with 13 rows selects the newest row; a row
    // matching the saved name takes precedence over either.
    int row = rows != design_rows_ ? tree_.newest_row() : design_row_;
    if (const int saved = RowOfFile(saved_as); saved != 0) row = saved;
    Show();
    if (row >= 1 && row <= rows) Select(row);
    SetButtons();
    mode_ = 0;
  }

  void Remove() {
    const ReportTreeRow* r = Selected();
    if (r == nullptr || !changeable(*r)) return;
    const std::string file = r->FILENAME;
    if (ui::message("Remove the report layout " + file + "?", kTitle, data::Icon::Question,
                    data::Button_Yes | data::Button_No, data::Button_No) != data::Button_Yes)
      return;
    std::string error;
    // The selection keeps the same list index after the removal, clamped to the last row shown:
    // removing the last of 4 rows moves it from index 3 to 2.
    const int at = rows_->Selected();
    if (!tree_.REMOVEENTRY(SelectedRow(), error)) {
      if (!error.empty()) ui::message(error, kTitle, data::Icon::Stop);
      return;
    }
    Show();
    rows_->Select(std::min(at, static_cast<int>(shown_.size()) - 1));
    SetButtons();
  }

  // Closing: the saved-printer flag back, and only what changed written.
  void Close() {
    if (!local_) return;
    FRB.USESAVEDDEVMODE.store(saved_devmode_);
    if (!w_.valid(list_)) return;
    const auto& columns = w_.at(list_).columns;
    // Only widths that differ from the ones read at Run are written, and only for the first 5
    // columns.
    for (int k = 0; k < 5 && k < static_cast<int>(columns.size()); ++k)
      if (columns[static_cast<size_t>(k)].width != widths_[k])
        ini_.update_int(kSection, kReportManagerWidthKeys[k],
                        columns[static_cast<size_t>(k)].width);
    const int row = SelectedRow();
    // No selection (row 0) is never written.
    if (row != 0 && row != stored_row_) ini_.update_int(kSection, kReportManagerSelectedKey, row);
    // Order and direction are written together when either one changed.
    if (tree_.SORTORDER != sort_order_ || tree_.SORTDIRECTION != sort_direction_) {
      ini_.update_int(kSection, kReportManagerSortOrderKey, tree_.SORTORDER);
      ini_.update_int(kSection, kReportManagerSortDirectionKey, tree_.SORTDIRECTION);
    }
  }

  ui::Window& w_;
  std::string folder_;  // the data folder
  IniFile ini_;
  ReportTreeManager tree_;
  std::unique_ptr<ui::MemoryList> rows_;
  std::vector<int> shown_;
  int list_ = 0;
  int widths_[5] = {};
  int stored_row_ = 1;
  int32_t sort_order_ = 0, sort_direction_ = 0;
  bool local_ = true;
  uint8_t saved_devmode_ = 0;
  // mode_: 0 when no design is running, 1 for Insert, 2 for Change; design_rows_ and design_row_
  // are the tree's row count and the selected row when the design started.
  int mode_ = 0, design_rows_ = 0, design_row_ = 0;
};

}  // namespace

bool ReportTreeManager::REMOVEENTRY(int row, std::string& error) {
  // An out-of-range row, a read-only row, or a row at depth 1 or less is refused before the base
  // removal, with error left empty, so Remove shows no message.
  if (row < 1 || row > static_cast<int>(REPORTTREEQUEUE.size())) return false;
  const ReportTreeRow& r = REPORTTREEQUEUE[static_cast<size_t>(row - 1)];
  if (r.READONLY != 0 || std::abs(r.LEVEL) <= 1) return false;
  return CREPORTMANAGER::REMOVEENTRY(row, error);
}

void Report_Manager() {
  ui::Window w("Report_Manager", kTitle);
  ManagerWindow m(w);
  m.Run();
}

// Registers the manager under its procedure name, together with the theme procedures.
void register_report_procedures() {
  ui::register_procedure("Report_Manager", &Report_Manager);
  register_theme_procedures();
}

}  // namespace tarnuvo::printing
