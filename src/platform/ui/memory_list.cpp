/*
 * Keeps the selected index and the first shown row (top_) over rows held in memory. SetRows,
 * Select and Unselect copy the visible page into the list control's state after each change.
 * Select clamps both values, and TakeEvent maps the list's scroll and pick events onto it.
 */
#include "platform/ui/memory_list.h"

#include <algorithm>

namespace tarnuvo::ui {

MemoryList::MemoryList(Window& window, int list) : window_(window), list_(list) {}

int MemoryList::page() const {
  const int lines = window_.valid(list_) ? window_.at(list_).lines : 0;
  return lines > 0 ? lines : kDefaultRows;
}

void MemoryList::SetRows(std::vector<Row> rows) {
  rows_ = std::move(rows);
  // With no row selected (after Unselect), the new rows start with row 0 selected.
  Select(selected_ < 0 ? 0 : selected_);
}

void MemoryList::Select(int index) {
  const int n = count();
  // With 25 rows and a page of 10, Select(30) selects 24 and moves top_ to 15.
  selected_ = n == 0 ? -1 : std::clamp(index, 0, n - 1);
  if (selected_ >= 0) {
    if (selected_ < top_) top_ = selected_;
    if (selected_ >= top_ + page()) top_ = selected_ - page() + 1;
  }
  // The bound keeps the last page full when there are enough rows.
  top_ = std::clamp(top_, 0, std::max(0, n - page()));
  Show();
}

void MemoryList::Unselect() {
  selected_ = -1;
  Show();
}

void MemoryList::Show() {
  if (!window_.valid(list_)) return;
  ControlState& c = window_.at(list_);
  const int n = count();
  const int end = std::min(n, top_ + page());
  c.rows.assign(rows_.begin() + top_, rows_.begin() + end);
  // Choice is 1-based within the page; 0 means no row is selected.
  c.choice = selected_ < 0 ? 0 : selected_ - top_ + 1;
  // Percent of the way down: top_ 15 of 25 rows with a page of 10 gives 15*100/15 = 100.
  c.scroll = n <= page() ? 0 : top_ * 100 / (n - page());
}

data::Level MemoryList::TakeEvent(const Event& e) {
  if (e.control != list_ || list_ == 0) return data::Level::Benign;
  const int before = selected_;
  switch (e.code) {
    case EventCode::ScrollUp:
      Select(selected_ - 1);
      break;
    case EventCode::ScrollDown:
      Select(selected_ + 1);
      break;
    case EventCode::PageUp:
      Select(selected_ - page());
      break;
    case EventCode::PageDown:
      Select(selected_ + page());
      break;
    case EventCode::ScrollTop:
      Select(0);
      break;
    case EventCode::ScrollBottom:
      Select(count() - 1);
      break;
    case EventCode::NewSelection: {
      const int choice = window_.at(list_).choice;
      // Choice counts from the page's first row, so the row index is top_ + choice - 1.
      if (choice >= 1) Select(top_ + choice - 1);
      break;
    }
    default:
      return data::Level::Benign;
  }
  // The callback runs only when the index changed; a handled event answers Notify even when it did
  // not.
  if (selected_ != before && on_select_) on_select_();
  return data::Level::Notify;
}

}  // namespace tarnuvo::ui
