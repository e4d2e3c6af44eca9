// The list engine: a paging view over one data file, the model behind every list window.
//
// A BrowseView shows the records of one file, one page (the window's visible rows) at a time, in
// one of its sort orders:
//   - a key order: a key of the file, optionally limited to a range (its leading components fixed
//     to values a callback writes, e.g. DIRE:ID = the parent's CUS:ID, or lying between two such
//     values). It is read with keyed seeks only: a page costs the same on a thousand records as on
//     a million, and nothing ever counts or scans the file.
//   - a computed order: an expression evaluated per record (ascending, or descending for a column
//     header), ties in the order of a key. Each reset compiles the expression (and the filter)
//     against the bindings of the moment, scores the matching records once, on a pool of threads
//     when the expressions read nothing but the record, and keeps (value, where to find the
//     record) sorted; paging then walks that snapshot.
// Either may carry a filter expression; records for which it is false are left out.
//
// What it promises to the window:
//   - After every operation the file's record buffer (and BLOBs) holds the selected record, read
//     again from the file, and that record is the file's current record, so the window's Change
//     and Delete act on it. An empty view has no selection and a cleared buffer.
//   - Switching order keeps the selected record selected when it is still in the view.
//   - Refresh() re-reads the page around the selection after writes by this or another thread;
//     a deleted selected record gives its place to the next one (the previous at the end).
//   - Expressions see the file's fields under their full names ("UNI:Unit"), bound over the
//     record buffer, and whatever the window binds to bindings(). A fuzzy search binds its query
//     text and FuzzyMatch here too: a view's search is its own, never shared with other views.
//
// Costs: key orders, a page read is one statement (a filter that refuses records reads on until
// the page is full), a row up or down within the page one statement, a page back one statement
// per record. Computed orders, a reset reads every record once and sorts by value: a large table
// in physical order is read in stretches of row ids, one per thread of the pool, each through a
// connection of its own and scored as it is read; a range (through its key) or a small table is
// read on the view's thread while the pool scores the records read before. Ties are put in key
// order when a page first shows them; a row not yet shown costs one statement to read. A search's
// query is read once per reset.
//
// Errors: every operation answers a data::Level: Benign when done, Notify when nothing happened
// (at the end already, no such record, not in this view), Program on a storage failure
// (error_code() and error_text() tell which). Nothing is shown to the user and nothing throws.
//
// Threads: a view, its FileManager and its bindings belong to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/expression.h"
#include "platform/core/fuzzy.h"
#include "platform/core/work_pool.h"
#include "platform/data/error_manager.h"
#include "platform/data/file_manager.h"
#include "platform/storage/filedef.h"

namespace tarnuvo::ui {

// Binds every field of `def` under its full name to a read-only getter over `record`: text
// fields as their text without trailing blanks, numbers as numbers, dates and times as their day
// and time numbers. `record` must outlive the bindings.
void bind_record_fields(Bindings& bindings, const storage::FileDef& def,
                        const unsigned char* record);

// The leading `components` of a key fixed to values, for a list of the children of one parent.
// Each callback writes those components into a cleared record image; `high` (when set) gives the
// last values of a span, in the key's order. Without `low` the range is off.
struct KeyRange {
  int components = 0;
  std::function<void(unsigned char* record)> low;
  std::function<void(unsigned char* record)> high;

  bool active() const { return components > 0 && static_cast<bool>(low); }
};

struct SortOrder {
  // Key order on `key` (an index into the file's keys).
  static SortOrder by_key(int key, KeyRange range = {});
  // Computed order: `expression` per record, ties in the order of key `tie_key`.
  static SortOrder computed(std::string expression, int tie_key, bool descending = false);

  bool is_computed() const { return !expression.empty(); }

  int key = 0;  // the key order, or the key that orders ties (and carries the range)
  KeyRange range;
  std::string expression;   // empty for a key order
  bool descending = false;  // computed orders only
  std::string filter;       // empty: every record
  std::string filter_name;  // e.g. "FuzzyFilter"
};

class BrowseView {
 public:
  // The cells of one row; the record is also in the file's record buffer during the call.
  using CellsFn = std::function<std::vector<std::string>(const unsigned char* record)>;

  // `file` must be opened by the caller (and stay open while the view reads) and outlive the
  // view. Reads nothing yet: add the orders, then Reset().
  BrowseView(data::FileManager& file, int page_size);
  ~BrowseView();
  BrowseView(const BrowseView&) = delete;
  BrowseView& operator=(const BrowseView&) = delete;

  // --- Setting up -----------------------------------------------------------------------------
  // The names the orders' expressions may use; the file's fields are bound already.
  Bindings& bindings();
  void SetCells(CellsFn cells);
  // Adds a sort order and answers its number (0 for the first, which becomes the current one);
  // -1 when its key does not exist or an expression does not parse (error_text() says why).
  int AddOrder(SortOrder order);
  // The fuzzy search of the list: binds `query_name` (e.g. "FuzzyQuery12") to this view's own
  // query() and FuzzyMatch over `matcher`, and adds the computed order `order_expression` with
  // the optional `filter` (named "FuzzyFilter"), ties in `tie_key` order. Answers the order's
  // number, or -1. `matcher` must outlive the view.
  int AddFuzzyOrder(std::string_view query_name, const FuzzyMatcher& matcher,
                    std::string order_expression, std::string filter, int tie_key);
  // Visible rows; at least 1. Keeps the selected record and its row when it can.
  data::Level SetPageSize(int rows);
  // The pool that scores the records of computed orders: the process's (WorkPool::shared) unless
  // set; null scores on the view's own thread. The order and the rows are the same either way.
  // `pool` must outlive the view.
  void SetWorkPool(WorkPool* pool);

  // --- Sort orders ----------------------------------------------------------------------------
  // Switches to order `index`, keeping the selected record selected when it is in the new view,
  // else showing the first page. Re-reads the range values and, for a computed order, rescans;
  // with `force` even when it is the current order already.
  data::Level SetOrder(int index, bool force = false);
  // The current order's number; -1 while a column header orders the list.
  int order() const;
  // A sortable column header's order text: "FIELD" or "+FIELD" ascending, "-FIELD" descending,
  // by that field of the file, ties and range and filter those of the order it replaces. An empty
  // text goes back to the key order (order 0). Notify for an unknown field.
  data::Level SetHeaderOrder(std::string_view order_text);

  // --- Fuzzy search (the list's search box) ---------------------------------------------------
  std::string& query();
  bool fuzzy_active() const;
  // Go: with a query that is not blank, the fuzzy order (rescored) from the top; with a blank
  // query the search ends and the list returns to the key order from the top, as Clear does.
  data::Level FuzzyGo();
  // Clear: ends the search, empties the query, key order from the top.
  data::Level FuzzyClear();
  // Any other reset of the order: while a search is active the current order is applied again
  // (rescored), otherwise the key order; the selected record stays selected when it can.
  data::Level ResetSort();

  // --- Paging -----------------------------------------------------------------------------------
  // Reads the range values again and shows the first page (a computed order rescans).
  data::Level Reset();
  data::Level Top();
  data::Level Bottom();
  // Moves the selection one row; at the edge of the page the page scrolls by one row.
  data::Level NextRow();
  data::Level PreviousRow();
  // Moves the page and the selection by a page (less at the ends, where the selection goes to
  // the first or last row).
  data::Level PageDown();
  data::Level PageUp();
  // Selects visible row `row` (0 = top of the page).
  data::Level Select(int row);
  // Selects the record with this row id (the storage row id) when it is in the view, keeping the
  // selection's row on the page where it can.
  data::Level GoToRow(int64_t row_id);
  // Selects the record whose key `key` (any key of the file) equals the values now in the record
  // buffer; among equal values, the one added last (after an insert: the new record).
  data::Level GoToKey(int key);
  // Step locator (key orders): the first record at or after `character` (its first character, in
  // upper case) in the key component that follows the range; the last record when none is.
  data::Level StepLocate(std::string_view character);
  // Entry locator (key orders): as the step locator, with the whole typed text as it is.
  data::Level EntryLocate(std::string_view text);
  // Re-reads the page around the selection (a computed order rescans), keeping the selected
  // record and its row on the page; see the top of this file.
  data::Level Refresh();
  // Moves to the record at `fraction` (0 first, 1 last) of the view, approximately for key orders.
  data::Level ScrollTo(double fraction);

  // --- What the window shows --------------------------------------------------------------------
  int page_size() const;
  int row_count() const;  // visible rows, at most page_size()
  const std::vector<std::string>& cells(int row) const;
  const std::string& image(int row) const;  // the record image of a visible row
  int selected() const;                     // -1 when the view is empty
  int64_t selected_id() const;              // the selected record's row id; 0 when empty
  bool empty() const { return selected() < 0; }
  // Whether the first / last record of the view is on the page.
  bool at_top() const;
  bool at_bottom() const;
  // Where the selection lies in the view, 0 to 1, for the scroll bar: exact for computed orders,
  // from the key values for key orders.
  double scroll_fraction() const;
  // Records in the view of a computed order; -1 for a key order (never counted).
  int64_t computed_count() const;

  int error_code() const;
  const std::string& error_text() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnuvo::ui
