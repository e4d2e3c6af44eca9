// The list class of the window procedures: one list control of a window over a BrowseView of one
// data file, with its buttons, locators, sort orders, popup menu, sortable headers, list formats
// and fuzzy search box.
//
// A list procedure declares its window (the list control, its buttons, the search group), builds
// its WindowManagerClass, then a ListBrowser over the list control and the thread's FileManager
// of the list's file, describes it and adds it to the manager with AddItem:
//
//   ListBrowser list(manager, window.id_of("?BROWSE:1"), units_manager);
//   list.AddColumn({.header = "Unit", .width = 80, .picture = "@s34", .field = "UNI:Unit"});
//   list.AddSortOrder(SortOrder::by_key(0));
//   list.SetStepLocator(0);
//   list.SetButtons({.select = ..., .view = ..., .insert = ..., .change = ..., .remove = ...});
//   list.SetUpdateProcedure(1);
//   list.SetFuzzySearch({.query_name = "FuzzyQuery12",
//                        .order = "200-FuzzyMatch(FuzzyQuery12,UNI:Unit)"});
//   list.SetFormats(std::make_unique<IniFormatStore>(settings_path), "Units");
//   manager.AddItem(list);
//   ... and in the manager's InitLists(): return list.Init();
//
// Init() (from the manager's InitLists, after the files are opened) reads the manager's Request:
// SelectRecord makes the list a lookup (the select button shows; Enter and a double click select),
// ViewRecord makes it a view (insert, change and delete are disabled and called procedures answer
// cancelled). The page holds the list control's `lines` rows (kDefaultRows when 0).
//
// Events the list takes (as a WindowComponent, before the window manager):
//   - keys and scrolling on the list: Up, Down, PgUp, PgDn, Home, End, the scroll bar; a typed
//     character goes to the step locator; the entry locator's entry, when accepted, locates;
//   - a row picked (NewSelection) selects it; a right click shows the popup: the list's own
//     items (Insert, Change, Delete, View, Select; greyed when not possible) and the list-format
//     items after a separator;
//   - Enter on the list and a double click open the selected row for change (or view in view
//     mode), or select it when the list is a lookup;
//   - the buttons call the update procedure with their request through the manager's
//     RunCalledProcedure and then re-read: after an insert the new record is selected (found by
//     the list's key from the buffer the form left), after change and view the same record,
//     after a delete the one that took its place;
//   - a header click orders by that column (ascending), a second click on it reverses, a third
//     goes back to the list's key order;
//   - ?FUZZYGO / ?FUZZYCLEAR: see SetFuzzySearch;
//   - a timer tick re-reads the page when the file changed on disk (another thread wrote).
// Actions that need a row (change, view, delete, select) do nothing on an empty list, and their
// buttons are disabled while it is empty.
//
// Everything belongs to the window's thread. Nothing throws; operations answer data::Level.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/fuzzy.h"
#include "platform/data/file_manager.h"
#include "platform/ui/browse_view.h"
#include "platform/ui/list_format.h"
#include "platform/ui/window_manager.h"

namespace tarnuvo::ui {

// One column of the list.
struct ListColumn {
  std::string header{};
  int width = 0;  // in dialog units (a quarter of an average character); 0: the presenter's choice
  Align align = Align::Left;
  std::string picture{};  // formats the field's value ("@s34", "@n10.2", "@d6")
  std::string field{};    // the file's field shown ("UNI:Unit"); also what a header click orders by
  // Computes the cell instead of the field (the record is also in the file's buffer). The text
  // is shown as it is, not formatted by the picture.
  std::function<std::string(const unsigned char* record)> cell{};
  bool sortable = true;  // a header click orders by `field` (needs a field)
};

// The list's buttons by control id; 0 for a button the window lacks.
struct ListButtons {
  int select = 0;
  int view = 0;
  int insert = 0;
  int change = 0;
  int remove = 0;  // the delete button
};

// The fuzzy search box of a list. Controls are found by their equates in the window.
//   Go with a query that is not blank: the window's fuzzy flag is set and the list takes the
//   fuzzy order (best score first; with the filter only rows scoring at least 60).
//   Go with a blank query: the search ends, the flag is cleared and the list returns to its key
//   order, as Clear does.
//   Clear: the flag is cleared, the query emptied, the list returns to its key order.
//   Any other reset of the order: the current order again while the flag is set, else the key
//   order. After either button the list shows its first page.
// The query text belongs to this list alone; it is bound as `query_name` for this list's
// expressions only.
struct FuzzySearch {
  std::string query_name{};  // "FuzzyQuery12"
  std::string order{};       // "200-FuzzyMatch(FuzzyQuery12,UNI:Unit)"
  std::string filter{};      // "" or "FuzzyMatch(FuzzyQuery11,TERM:Term)>=60"
  std::string group = "?FUZZYGROUP";
  std::string query = "?FUZZYQUERY";
  std::string go = "?FUZZYGO";
  std::string clear = "?FUZZYCLEAR";
  int tie_key = 0;  // the key that orders equal scores
};

class ListBrowser : public WindowComponent {
 public:
  static constexpr int kDefaultRows = 10;
  // Timer period (hundredths of a second) at which the list looks for writes by other threads.
  static constexpr int kRefreshTimer = 50;

  // `list` is the list control's id in `manager`'s window; `file` is the thread's manager of the
  // list's file (opened by the window manager, through AddFile of its relation manager). Both
  // must outlive the ListBrowser.
  ListBrowser(WindowManagerClass& manager, int list, data::FileManager& file);
  ~ListBrowser() override;
  ListBrowser(const ListBrowser&) = delete;
  ListBrowser& operator=(const ListBrowser&) = delete;

  // --- Setting up (before Init) -------------------------------------------------------------
  void AddColumn(ListColumn column);
  // Answers the order's number (0 for the first, the key order the list opens in); -1 when the
  // view refused it (no such key, an expression that does not parse).
  int AddSortOrder(SortOrder order);
  // A typed character in the list moves to the first record at or after it (key order `order`).
  void SetStepLocator(int order);
  void SetButtons(ListButtons buttons);
  // The update procedure: the manager's called procedure `number` (from 1), run with the
  // requests insert, change, view, delete. 0: none (the buttons do nothing).
  void SetUpdateProcedure(int number);
  void SetFuzzySearch(FuzzySearch search);
  // List formats of procedure `procedure` kept in `store` (the settings file Tarnuvo.INI in
  // local mode). The saved format of the procedure, when there is one, is applied at Init.
  void SetFormats(std::unique_ptr<FormatStore> store, std::string procedure);
  // Names bound for this list's expressions (orders, filters); valid after construction.
  Bindings& bindings();

  // Builds the view, applies the saved format and shows the first page of the key order. Call
  // from the manager's InitLists (the files are open then). Program when the view failed.
  data::Level Init();

  // --- Operations --------------------------------------------------------------------------
  // Reads the page again (after writes), keeping the selection.
  data::Level Refresh();
  // Reads the page again and selects the record now in the file's buffer (found by the list's
  // key, the one added last among equal values), in view: after a record was written here.
  data::Level RefreshTo();
  // Shows the first page of the current order again (re-reading the range values).
  data::Level ResetFromTop();
  // Orders by column `column` (1-based) as a header click does; `descending` reverses.
  data::Level OrderByColumn(int column, bool descending);
  // Back to the key order (order 0), as the third header click.
  data::Level ClearColumnOrder();
  // Sets a column's width (column sizing); saved with the format.
  void SetColumnWidth(int column, int width);
  // The current list format; apply one (widths, alignments, headers, pictures by position, and
  // the header order). False when it does not fit the list's columns.
  ListFormat CurrentFormat() const;
  bool ApplyFormat(const ListFormat& format);
  data::Level SaveFormat();
  // Back to the columns as declared (and forgets the saved format).
  data::Level RestoreDefaultFormat();

  // Row actions: call the update procedure with the request and re-read. Do nothing (Notify) on
  // an empty list or in view mode (insert, change, delete). Answer the procedure's response.
  uint8_t Ask(uint8_t request);
  // A lookup's choice: the selected record stays in the buffer (the manager keeps this file's
  // record when it gives the caller back its others), the manager's Response becomes completed
  // and the window is asked to close. Notify on an empty list.
  data::Level SelectCurrent();

  // --- State ---------------------------------------------------------------------------------
  BrowseView& view();
  int control() const { return list_; }
  bool lookup() const { return lookup_; }
  bool view_only() const { return view_only_; }
  bool fuzzy_active() const;
  std::string& query();
  const std::vector<ListColumn>& columns() const { return columns_; }

  // --- WindowComponent ---------------------------------------------------------------------
  data::Level TakeEvent(const Event& event) override;
  void SetAlerts(Window& window) override;
  void Reset(bool force) override;
  void UpdateWindow() override;

  // The list-format items appended to the popup, in order.
  static const std::vector<std::string>& FormatMenuItems();

 private:
  data::Level TakeListEvent(const Event& event);
  data::Level Popup();
  data::Level OpenRow();
  data::Level FuzzyGo();
  data::Level FuzzyClear();
  int control_of(const std::string& equate) const;
  int order_key() const;
  std::vector<std::string> MakeCells(const unsigned char* record) const;
  void Show();
  void UpdateButtons();
  bool FileChanged();

  WindowManagerClass& manager_;
  Window& window_;
  int list_;
  data::FileManager& file_;
  std::vector<ListColumn> columns_;
  std::vector<ListColumn> declared_;
  std::vector<SortOrder> orders_;
  std::unique_ptr<BrowseView> view_;
  int step_order_ = -1;
  ListButtons buttons_;
  int update_procedure_ = 0;
  std::optional<FuzzySearch> fuzzy_;
  int fuzzy_order_ = -1;
  const FuzzyMatcher* matcher_ = nullptr;
  std::unique_ptr<FormatStore> formats_;
  std::string format_procedure_;
  bool lookup_ = false;
  bool view_only_ = false;
  int header_column_ = -1;
  bool header_descending_ = false;
  std::filesystem::file_time_type stamp_{};
  uintmax_t stamp_size_ = 0;
};

}  // namespace tarnuvo::ui
