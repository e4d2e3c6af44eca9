/*
 * Connects a list control in a window to a BrowseView over one file. The view pages through
 * records, MakeCells turns each record into column texts, and Show copies the view's rows,
 * selection and scroll position into the control's state. TakeEvent sends list events to
 * TakeListEvent, the refresh timer to a file-stamp check, and button presses to Ask, which runs
 * the update procedure through the manager, or to selecting, fuzzy search and format actions.
 * columns_ holds the current column layout, declared_ the layout as added, and header_column_ and
 * header_descending_ record a header sort. Init copies columns, orders and options into the
 * control and view, so it must run after they are set.
 */
#include "platform/ui/list_browser.h"

#include <algorithm>
#include <system_error>

#include "platform/core/picture.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::ui {

using data::Level;

namespace {

// The popup keeps a parallel list of these actions, so a chosen item maps back to its action
// whichever items were left out.
enum class PopupAction { Insert, Change, Delete, View, Select, SaveFormat, DefaultFormat };

}  // namespace

const std::vector<std::string>& ListBrowser::FormatMenuItems() {
  static const std::vector<std::string> items = {"Save List Format", "Restore Default Format"};
  return items;
}

// The cell callback captures this, so the view must not be used after the browser is gone.
ListBrowser::ListBrowser(WindowManagerClass& manager, int list, data::FileManager& file)
    : manager_(manager),
      window_(manager.window()),
      list_(list),
      file_(file),
      view_(std::make_unique<BrowseView>(file, kDefaultRows)),
      matcher_(&global_fuzzy_matcher()) {
  view_->SetCells([this](const unsigned char* record) { return MakeCells(record); });
}

ListBrowser::~ListBrowser() = default;

// declared_ keeps each column as first added, and RestoreDefaultFormat returns to it.
void ListBrowser::AddColumn(ListColumn column) {
  columns_.push_back(column);
  declared_.push_back(std::move(column));
}

// An order is kept in orders_ only when the view accepts it (n >= 0).
int ListBrowser::AddSortOrder(SortOrder order) {
  int n = view_->AddOrder(order);
  if (n >= 0) orders_.push_back(std::move(order));
  return n;
}

// Typed Locate characters act only while this order is the view's current order.
void ListBrowser::SetStepLocator(int order) { step_order_ = order; }

void ListBrowser::SetButtons(ListButtons buttons) { buttons_ = buttons; }
void ListBrowser::SetUpdateProcedure(int number) { update_procedure_ = number; }
void ListBrowser::SetFuzzySearch(FuzzySearch search) { fuzzy_ = std::move(search); }

void ListBrowser::SetFormats(std::unique_ptr<FormatStore> store, std::string procedure) {
  formats_ = std::move(store);
  format_procedure_ = std::move(procedure);
}

Bindings& ListBrowser::bindings() { return view_->bindings(); }
BrowseView& ListBrowser::view() { return *view_; }
bool ListBrowser::fuzzy_active() const { return view_->fuzzy_active(); }
std::string& ListBrowser::query() { return view_->query(); }

// An empty equate means no control and gives 0.
int ListBrowser::control_of(const std::string& equate) const {
  return equate.empty() ? 0 : window_.id_of(equate);
}

// An order number outside orders_ falls back to the first order's key, and with no orders at all
// the key is 0.
int ListBrowser::order_key() const {
  int o = view_->order();
  if (o >= 0 && o < static_cast<int>(orders_.size())) return orders_[static_cast<size_t>(o)].key;
  return orders_.empty() ? 0 : orders_.front().key;
}

// Yields exactly one cell per column, so cells stay lined up with the headers. A column's cell
// function wins. Otherwise the field is read through a binding and formatted with the column's
// picture, if it has one, and an unknown field gives an empty cell.
std::vector<std::string> ListBrowser::MakeCells(const unsigned char* record) const {
  std::vector<std::string> cells;
  cells.reserve(columns_.size());
  for (const ListColumn& c : columns_) {
    if (c.cell) {
      cells.push_back(c.cell(record));
      continue;
    }
    std::string text;
    if (!c.field.empty()) {
      // The binding only reads here.
      auto b = field_binding(file_.def(), const_cast<unsigned char*>(record), c.field);
      if (b && b->get) {
        Value v = b->get();
        text = c.picture.empty() ? v.text() : format_picture(c.picture, v);
      }
    }
    cells.push_back(std::move(text));
  }
  return cells;
}

Level ListBrowser::Init() {
  // The mode comes from the manager's request: a select request makes this a lookup list, and a
  // view request disables editing.
  lookup_ = manager_.Request == SelectRecord;
  view_only_ = manager_.Request == ViewRecord;
  if (!window_.valid(list_)) return Level::Program;

  ControlState& list = window_.at(list_);
  std::vector<Column> cols;
  for (const ListColumn& c : columns_)
    cols.push_back(Column{c.header, c.width, c.align, c.picture});
  list.columns = cols;
  // A control that gives no line count gets kDefaultRows.
  view_->SetPageSize(list.lines > 0 ? list.lines : kDefaultRows);

  if (fuzzy_) {
    fuzzy_order_ = view_->AddFuzzyOrder(fuzzy_->query_name, *matcher_, fuzzy_->order,
                                        fuzzy_->filter, fuzzy_->tie_key);
    if (fuzzy_order_ < 0) return Level::Program;
    // The query control is bound so that updating it writes the text into the view's query, which
    // FuzzyGo relies on.
    if (int q = control_of(fuzzy_->query); q != 0) {
      window_.bind(q, Binding{[this] { return Value(view_->query()); },
                              [this](const Value& v) {
                                view_->query() = v.text();
                                return true;
                              }});
    }
  }

  // Only a Program level from the reset stops Init; other levels still open the list.
  Level l = view_->Reset();
  if (l == Level::Program) return l;
  if (formats_) {
    // A saved format is applied after the reset, so a saved header order can re-sort the list.
    if (auto saved = formats_->Load(format_procedure_)) ApplyFormat(*saved);
  }
  FileChanged();  // takes the file's stamp
  // Each tick of this timer lets TakeEvent check the file stamp.
  window_.set_timer(kRefreshTimer);
  Show();
  return Level::Benign;
}

void ListBrowser::Show() {
  // Reports first, so damaged records met while paging are announced before the rows are drawn.
  file_.ReportDamaged();  // records the list stepped over, each said once
  if (!window_.valid(list_)) return;
  ControlState& c = window_.at(list_);
  std::vector<Row> rows;
  for (int r = 0; r < view_->row_count(); ++r) {
    Row row;
    for (const std::string& text : view_->cells(r)) {
      Cell cell;
      cell.text = text;
      row.cells.push_back(std::move(cell));
    }
    rows.push_back(std::move(row));
  }
  c.rows = std::move(rows);
  // The view counts rows from 0 and the control counts choices from 1.
  c.choice = view_->selected() + 1;
  // Converts the fraction to a rounded percentage: 0.456 becomes 45.6 + 0.5, truncated to 46.
  c.scroll = static_cast<int>(view_->scroll_fraction() * 100.0 + 0.5);
  // With no header order, header_column_ is -1 and the sort column is 0.
  c.sort_column = header_column_ + 1;  // the header order, for the header's sort mark
  c.sort_descending = header_column_ >= 0 && header_descending_;
  UpdateButtons();
}

void ListBrowser::UpdateButtons() {
  // Insert is disabled only in view mode. Change and delete are also disabled on an empty list,
  // and view and select only on an empty list. The select button is hidden unless this is a
  // lookup.
  const bool empty = view_->empty();
  auto set = [this](int id, bool disabled) {
    if (id != 0 && window_.valid(id)) window_.at(id).disabled = disabled;
  };
  set(buttons_.insert, view_only_);
  set(buttons_.change, view_only_ || empty);
  set(buttons_.remove, view_only_ || empty);
  set(buttons_.view, empty);
  set(buttons_.select, empty);
  if (buttons_.select != 0 && window_.valid(buttons_.select))
    window_.at(buttons_.select).hidden = !lookup_;
}

// Any filesystem error returns false and keeps the old stamp. Otherwise both stamp and size are
// replaced, so one change reports true only once.
bool ListBrowser::FileChanged() {
  // The data file as opened (the manager's own path is empty for a file of the data folder).
  const std::string& path = file_.file().path();
  std::error_code ec;
  auto stamp = std::filesystem::last_write_time(path, ec);
  if (ec) return false;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  bool changed = stamp != stamp_ || size != stamp_size_;
  stamp_ = stamp;
  stamp_size_ = size;
  return changed;
}

Level ListBrowser::Refresh() {
  Level l = view_->Refresh();
  FileChanged();
  Show();
  return l;
}

Level ListBrowser::RefreshTo() {
  const size_t size = file_.def().record_size;
  // The record left in the buffer is kept aside across the view's Refresh and put back. GoToKey
  // can then position on it by the current order's key, and a plain Refresh follows if that fails.
  std::vector<unsigned char> written(file_.buffer(), file_.buffer() + size);
  view_->Refresh();
  std::copy(written.begin(), written.end(), file_.buffer());
  Level l = view_->GoToKey(order_key());
  if (l != Level::Benign) l = view_->Refresh();
  FileChanged();
  Show();
  return l;
}

Level ListBrowser::ResetFromTop() {
  Level l = view_->Reset();
  Show();
  return l;
}

// The column is 1-based. A column that is not sortable or has no field is refused with Notify. The
// order text is the field with a leading "+" or "-", and the header state changes only when the
// view accepts it.
Level ListBrowser::OrderByColumn(int column, bool descending) {
  if (column < 1 || column > static_cast<int>(columns_.size())) return Level::Notify;
  const ListColumn& c = columns_[static_cast<size_t>(column - 1)];
  if (!c.sortable || c.field.empty()) return Level::Notify;
  Level l = view_->SetHeaderOrder((descending ? "-" : "+") + c.field);
  if (l == Level::Benign) {
    header_column_ = column - 1;
    header_descending_ = descending;
  }
  Show();
  return l;
}

// An empty order text removes the header order from the view.
Level ListBrowser::ClearColumnOrder() {
  header_column_ = -1;
  header_descending_ = false;
  Level l = view_->SetHeaderOrder("");
  Show();
  return l;
}

void ListBrowser::SetColumnWidth(int column, int width) {
  // Out-of-range columns and negative widths are ignored. The control's own column list is changed
  // only where it has that column.
  if (column < 1 || column > static_cast<int>(columns_.size()) || width < 0) return;
  columns_[static_cast<size_t>(column - 1)].width = width;
  if (window_.valid(list_)) {
    auto& cols = window_.at(list_).columns;
    if (column <= static_cast<int>(cols.size()))
      cols[static_cast<size_t>(column - 1)].width = width;
  }
}

ListFormat ListBrowser::CurrentFormat() const {
  ListFormat f;
  for (const ListColumn& c : columns_)
    f.columns.push_back(from_column(Column{c.header, c.width, c.align, c.picture}));
  // The format records an order only while a header sort is active.
  if (header_column_ >= 0)
    f.order =
        (header_descending_ ? "-" : "+") + columns_[static_cast<size_t>(header_column_)].field;
  return f;
}

bool ListBrowser::ApplyFormat(const ListFormat& format) {
  // A format for a different number of columns is refused. A header is taken only when the format
  // has one, and a picture only when it is not empty.
  if (format.columns.size() != columns_.size()) return false;
  for (size_t i = 0; i < columns_.size(); ++i) {
    Column c = to_column(format.columns[i]);
    columns_[i].width = c.width;
    columns_[i].align = c.align;
    if (format.columns[i].has_header) columns_[i].header = c.header;
    if (!c.picture.empty()) columns_[i].picture = c.picture;
  }
  if (window_.valid(list_)) {
    std::vector<Column> cols;
    for (const ListColumn& c : columns_)
      cols.push_back(Column{c.header, c.width, c.align, c.picture});
    window_.at(list_).columns = cols;
  }
  header_column_ = -1;
  header_descending_ = false;
  if (!format.order.empty()) {
    // A leading sign is stripped from the order, so "-X" sorts field X descending. A field that
    // matches no column leaves the list without a header order.
    bool descending = format.order.front() == '-';
    std::string field = format.order;
    if (field.front() == '-' || field.front() == '+') field.erase(0, 1);
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].field == field) {
        OrderByColumn(static_cast<int>(i) + 1, descending);
        break;
      }
    }
  } else {
    view_->Refresh();
  }
  Show();
  return true;
}

Level ListBrowser::SaveFormat() {
  // With no store, saving is a Notify. A failed save is a Program level.
  if (!formats_) return Level::Notify;
  return formats_->Save(format_procedure_, CurrentFormat()) ? Level::Benign : Level::Program;
}

Level ListBrowser::RestoreDefaultFormat() {
  columns_ = declared_;
  if (window_.valid(list_)) {
    std::vector<Column> cols;
    for (const ListColumn& c : columns_)
      cols.push_back(Column{c.header, c.width, c.align, c.picture});
    window_.at(list_).columns = cols;
  }
  // A header order from the changed format is cleared too, and the saved format is then removed
  // from the store.
  if (header_column_ >= 0) ClearColumnOrder();
  view_->Refresh();
  Show();
  if (!formats_) return Level::Benign;
  return formats_->Remove(format_procedure_) ? Level::Benign : Level::Program;
}

uint8_t ListBrowser::Ask(uint8_t request) {
  const bool needs_row = request != InsertRecord;
  // Only an insert works without a selected row. A view-only list cancels anything but View, and
  // no update procedure means every request is cancelled.
  if (needs_row && view_->empty()) return RequestCancelled;
  if (view_only_ && request != ViewRecord) return RequestCancelled;
  if (update_procedure_ == 0) return RequestCancelled;
  int64_t id = view_->selected_id();
  // The chosen row is re-read so the called form edits the record as it is now.
  if (needs_row) view_->GoToRow(id);  // the record as it is now, into the buffer
  uint8_t response = manager_.RunCalledProcedure(update_procedure_, request);
  // After an insert the form left the saved record in the buffer.
  if (request == InsertRecord && response == RequestCompleted) {
    // RefreshTo moves the list onto the record just added.
    RefreshTo();
    return response;
  }
  view_->Refresh();
  FileChanged();
  Show();
  return response;
}

Level ListBrowser::SelectCurrent() {
  if (view_->empty()) return Level::Notify;
  // Leaves the selected record in the file's buffer. KeepOnCompletion and a completed response
  // hand it back to the caller as the window closes.
  view_->GoToRow(view_->selected_id());
  manager_.KeepOnCompletion(file_);
  manager_.Response = RequestCompleted;
  window_.post(EventCode::CloseWindow);
  return Level::Benign;
}

Level ListBrowser::OpenRow() {
  if (view_->empty()) return Level::Notify;
  if (lookup_) return SelectCurrent();
  // A double click selects in a lookup and otherwise opens the row to view or change it, and the
  // form's response is not used.
  Ask(view_only_ ? ViewRecord : ChangeRecord);
  return Level::Benign;
}

Level ListBrowser::FuzzyGo() {
  if (!fuzzy_) return Level::Notify;
  // update pulls the typed text into the view's query through the binding made in Init. The header
  // order is dropped because the fuzzy order replaces it.
  if (int q = control_of(fuzzy_->query); q != 0) window_.update(q);
  header_column_ = -1;
  header_descending_ = false;
  Level l = view_->FuzzyGo();
  Show();
  return l;
}

Level ListBrowser::FuzzyClear() {
  if (!fuzzy_) return Level::Notify;
  header_column_ = -1;
  header_descending_ = false;
  Level l = view_->FuzzyClear();
  // display shows the now empty query in its control.
  if (int q = control_of(fuzzy_->query); q != 0) window_.display(q);
  Show();
  return l;
}

Level ListBrowser::Popup() {
  std::string text;
  std::vector<PopupAction> actions;
  // Items are joined with "|", a disabled item gets a "~" prefix, and "|-" goes before the format
  // items.
  auto add = [&](std::string_view item, bool enabled, PopupAction action) {
    if (!text.empty()) text += "|";
    if (!enabled) text += "~";
    text += item;
    actions.push_back(action);
  };
  const bool empty = view_->empty();
  const bool can_call = update_procedure_ != 0;
  if (buttons_.insert) add("&Insert", can_call && !view_only_, PopupAction::Insert);
  if (buttons_.change) add("&Change", can_call && !view_only_ && !empty, PopupAction::Change);
  if (buttons_.remove) add("&Delete", can_call && !view_only_ && !empty, PopupAction::Delete);
  if (buttons_.view) add("&View", can_call && !empty, PopupAction::View);
  if (buttons_.select && lookup_) add("&Select", !empty, PopupAction::Select);
  if (formats_) {
    if (!text.empty()) text += "|-";
    add(FormatMenuItems()[0], true, PopupAction::SaveFormat);
    add(FormatMenuItems()[1], true, PopupAction::DefaultFormat);
  }
  if (actions.empty()) return Level::Benign;
  int chosen = popup(text);
  // A dismissed popup (0) or an out-of-range answer does nothing.
  if (chosen < 1 || chosen > static_cast<int>(actions.size())) return Level::Benign;
  switch (actions[static_cast<size_t>(chosen - 1)]) {
    case PopupAction::Insert:
      Ask(InsertRecord);
      break;
    case PopupAction::Change:
      Ask(ChangeRecord);
      break;
    case PopupAction::Delete:
      Ask(DeleteRecord);
      break;
    case PopupAction::View:
      Ask(ViewRecord);
      break;
    case PopupAction::Select:
      SelectCurrent();
      break;
    case PopupAction::SaveFormat:
      SaveFormat();
      break;
    case PopupAction::DefaultFormat:
      RestoreDefaultFormat();
      break;
  }
  return Level::Benign;
}

Level ListBrowser::TakeListEvent(const Event& e) {
  switch (e.code) {
    case EventCode::ScrollUp:
      view_->PreviousRow();
      break;
    case EventCode::ScrollDown:
      view_->NextRow();
      break;
    case EventCode::PageUp:
      view_->PageUp();
      break;
    case EventCode::PageDown:
      view_->PageDown();
      break;
    case EventCode::ScrollTop:
      view_->Top();
      break;
    case EventCode::ScrollBottom:
      view_->Bottom();
      break;
    case EventCode::Locate:
      // Locate is ignored unless a step locator is set and its order is current.
      if (step_order_ < 0 || view_->order() != step_order_) return Level::Notify;
      view_->StepLocate(e.text);
      break;
    case EventCode::NewSelection: {
      int choice = window_.at(list_).choice;
      if (choice >= 1) view_->Select(choice - 1);
      Show();
      // A right click selects the row first, so the popup acts on it.
      if (e.key == key::MouseRight) Popup();
      return Level::Benign;
    }
    case EventCode::Accepted:
      if (e.key == key::MouseLeft2) OpenRow();
      return Level::Notify;
    case EventCode::ColumnResized:
      // Column sizing: the width is kept with the list's saved format.
      SetColumnWidth(e.number, e.key);
      if (formats_) SaveFormat();
      return Level::Notify;
    case EventCode::HeaderPressed: {
      const int col = e.number;
      // Clicking the sorted column's header turns ascending into descending and descending into no
      // order. A click on any other column starts ascending.
      if (header_column_ == col - 1 && !header_descending_) {
        OrderByColumn(col, true);
      } else if (header_column_ == col - 1) {
        ClearColumnOrder();
      } else {
        OrderByColumn(col, false);
      }
      return Level::Notify;
    }
    default:
      return Level::Benign;
  }
  // Only the scroll and locate cases reach this line and redraw.
  Show();
  return Level::Notify;
}

Level ListBrowser::TakeEvent(const Event& e) {
  // Events of the list control go first. The timer refreshes only when the file's stamp or size
  // changed, and only Accepted on a known button is acted on, giving Notify. Everything else
  // returns Benign.
  if (e.control == list_ && list_ != 0) return TakeListEvent(e);
  if (e.code == EventCode::Timer) {
    if (FileChanged()) {
      view_->Refresh();
      Show();
    }
    return Level::Benign;
  }
  if (e.code != EventCode::Accepted || e.control == 0) return Level::Benign;
  const int c = e.control;
  if (c == buttons_.insert) {
    Ask(InsertRecord);
  } else if (c == buttons_.change) {
    Ask(ChangeRecord);
  } else if (c == buttons_.remove) {
    Ask(DeleteRecord);
  } else if (c == buttons_.view) {
    Ask(ViewRecord);
  } else if (c == buttons_.select) {
    SelectCurrent();
  } else if (fuzzy_ && c == control_of(fuzzy_->go)) {
    FuzzyGo();
  } else if (fuzzy_ && c == control_of(fuzzy_->clear)) {
    FuzzyClear();
  } else {
    return Level::Benign;
  }
  return Level::Notify;
}

// The list registers no alert keys.
void ListBrowser::SetAlerts(Window&) {}

void ListBrowser::Reset(bool force) {
  // A header order stays until the user changes it (a saved format brings one at open).
  if (header_column_ < 0 && (force || view_->fuzzy_active())) {
    view_->ResetSort();
  } else {
    view_->Refresh();
  }
  Show();
}

void ListBrowser::UpdateWindow() { Show(); }

}  // namespace tarnuvo::ui
