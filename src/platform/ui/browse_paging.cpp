// The moves both kinds of order share: first and last page, a row or a page up or down, the
// page read again around the selection, switching orders, scrolling and resizing.
#include <algorithm>

#include "platform/ui/browse_view_impl.h"

namespace tarnuvo::ui {

using namespace browse_internal;

// Starts the page at the view's first record: a computed order shows entries from index 0 with row
// 0 selected, and a key order reads one page forward from the low gap `lo()`. The top is seen by
// construction, while the bottom counts as seen only when the forward read ran out. An empty view
// leaves `sel` at -1.
int BrowseView::Impl::top_page() {
  if (computed()) return show(0, 0);
  rows.clear();
  Read r = read_forward(lo(), static_cast<size_t>(page_size), rows);
  if (r.code) return r.code;
  begin = lo();
  top_seen = true;
  end = r.gap;
  bottom_seen = r.hit;
  sel = rows.empty() ? -1 : 0;
  return 0;
}

int BrowseView::Impl::bottom_page() {
  if (computed()) {
    // Starts the page so that it ends on the last entry and selects the page's last row. For
    // example, 25 entries and a page of 10 give first = 15 and row 9; with 6 entries, first is 0.
    size_t first = entries.size() > static_cast<size_t>(page_size) ? entries.size() - page_size : 0;
    return show(first, page_size - 1);
  }
  std::vector<Row> back;
  // Reads backward from the high gap; `read_backward` yields the nearest record first, so the loop
  // below reverses it into top-to-bottom order.
  Read r = read_backward(hi(), static_cast<size_t>(page_size), back);
  if (r.code) return r.code;
  rows.clear();
  for (auto it = back.rbegin(); it != back.rend(); ++it) rows.push_back(std::move(*it));
  end = hi();
  bottom_seen = true;
  begin = r.gap;
  top_seen = r.hit;
  // Selects the last row; when the view is empty this is -1, the value used for no selection.
  sel = static_cast<int>(rows.size()) - 1;
  return 0;
}

// Shows record `id` when it is in the view, on row `vis`; kNothing when it is not.
int BrowseView::Impl::place_record(int64_t id, int vis) {
  // Rereads the record by id to learn its current key value; the `passes()` check below judges the
  // record that this reget just loaded.
  int code = file.reget(Position{key(), {}, id});
  if (code == storage::kRecordNotFound) return kNothing;
  if (code != storage::kNoError) return code;
  std::string k = file.position().key_value;
  if (k.empty() || before_range(k) || beyond_range(k) || !passes()) return kNothing;
  if (computed()) {
    // A computed order finds its entry by key value, the hash of the record's bytes and the id
    // together, so an entry whose record changed since the scan is not matched.
    size_t i = find_entry(k, hash_of(buffer, record_size()), id);
    if (i == entries.size()) return kNothing;
    return place(i, vis);
  }
  // Rows of one key value follow their row ids, so the gap (k, id - 1) lies just before this
  // record and `fill_around` puts it first in the forward part, on row `vis`.
  return fill_around(Gap::at(k, id - 1), vis);
}

// Reads the page again around the selection.
int BrowseView::Impl::rebuild() {
  // The selection keeps its screen row across the rebuild.
  const int vis = std::max(sel, 0);
  if (computed()) {
    // Kept as the fallback: if the selected record has gone, the same absolute position is shown
    // again.
    size_t index = sel >= 0 ? top + static_cast<size_t>(sel) : 0;
    const int64_t id = selected_id();
    bool found = false;
    std::string k;
    uint64_t hash = 0;
    if (id > 0) {
      // Reads the key and hash before `scan()`, because the scan rebuilds `entries` and
      // `find_entry` needs them afterwards; a deleted record (kRecordNotFound) just falls back to
      // the old index.
      int code = file.reget(Position{key(), {}, id});
      if (code == storage::kNoError) {
        found = true;
        k = file.position().key_value;
        hash = hash_of(buffer, record_size());
      } else if (code != storage::kRecordNotFound) {
        return code;
      }
    }
    int code = scan();
    if (code) return code;
    if (found) {
      size_t i = find_entry(k, hash, id);
      if (i < entries.size()) index = i;
    }
    return place(index, vis);
  }
  Gap anchor = lo();
  if (sel >= 0) {
    const Row& s = rows[static_cast<size_t>(sel)];
    // A row whose id is not known yet (0) anchors at (key, 0), before every record of its key
    // value.
    anchor = Gap::at(s.key, s.id > 0 ? s.id - 1 : 0);
    if (s.id > 0) {
      int code = file.reget(Position{key(), {}, s.id});
      if (code == storage::kNoError) {
        const std::string& k = file.position().key_value;
        // Follow the record when a change moved it within the view; else keep its place.
        if (!k.empty() && !before_range(k) && !beyond_range(k) && passes())
          anchor = Gap::at(k, s.id - 1);
      } else if (code != storage::kRecordNotFound) {
        return code;
      }
    }
  }
  // The view's first and last keys may have changed, so the scroll bar's scale is read again
  // before the page.
  int code = read_bounds();
  if (code) return code;
  return fill_around(anchor, vis);
}

int BrowseView::Impl::switch_to(Order* o, int index, int64_t keep, int vis) {
  cur = o;
  cur_index = index;
  rows.clear();
  sel = -1;
  entries.clear();
  top = 0;
  // The range is applied first because both `scan()` and `read_bounds()` depend on it.
  apply_range();
  int code = computed() ? scan() : read_bounds();
  if (code) return code;
  if (keep > 0) {
    code = place_record(keep, vis);
    // Only kNothing (the kept record is not in this order's view) falls back to the top page;
    // success and errors are returned as they are.
    if (code != kNothing) return code;
  }
  return top_page();
}

int BrowseView::Impl::next_row() {
  if (sel < 0) return kNothing;
  if (computed()) {
    // `abs` is the selected entry's index in the whole computed list; on the last entry there is
    // nothing further.
    const size_t abs = top + static_cast<size_t>(sel);
    if (abs + 1 >= entries.size()) return kNothing;
    if (sel + 1 < static_cast<int>(rows.size())) {
      ++sel;
      return 0;
    }
    // At the page's bottom row, the window slides down by one entry while the selection stays on
    // the same screen row.
    return show(top + 1, sel);
  }
  if (sel + 1 < static_cast<int>(rows.size())) {
    ++sel;
    return 0;
  }
  std::vector<Row> more;
  // Reads one record past `end`. If the page then exceeds page_size (for example 11 rows for a
  // page of 10), the first row is dropped and `begin` becomes the gap between it and the new first
  // row, so a later backward read starts just after the dropped record.
  Read r = read_forward(end, 1, more);
  if (r.code) return r.code;
  if (more.empty()) {
    bottom_seen = true;
    return kNothing;
  }
  end = r.gap;
  bottom_seen = r.hit;
  rows.push_back(std::move(more[0]));
  if (rows.size() > static_cast<size_t>(page_size)) {
    begin = gap_between(rows[0], rows[1]);
    rows.erase(rows.begin());
    top_seen = false;
  }
  sel = static_cast<int>(rows.size()) - 1;
  return 0;
}

int BrowseView::Impl::previous_row() {
  if (sel < 0) return kNothing;
  if (computed()) {
    if (sel > 0) {
      --sel;
      return 0;
    }
    if (top == 0) return kNothing;
    return show(top - 1, 0);
  }
  if (sel > 0) {
    --sel;
    return 0;
  }
  std::vector<Row> more;
  // Mirrors `next_row`: one record is read before `begin` and put on top. If the page overflows,
  // the last row is dropped and `end` becomes the gap between the new last row and the dropped
  // one.
  Read r = read_backward(begin, 1, more);
  if (r.code) return r.code;
  if (more.empty()) {
    top_seen = true;
    return kNothing;
  }
  begin = r.gap;
  top_seen = r.hit;
  rows.insert(rows.begin(), std::move(more[0]));
  if (rows.size() > static_cast<size_t>(page_size)) {
    end = gap_between(rows[rows.size() - 2], rows.back());
    rows.pop_back();
    bottom_seen = false;
  }
  sel = 0;
  return 0;
}

int BrowseView::Impl::page_down() {
  if (sel < 0) return kNothing;
  const int last = static_cast<int>(rows.size()) - 1;
  if (computed()) {
    const size_t abs = top + static_cast<size_t>(sel);
    if (abs + 1 >= entries.size()) return kNothing;
    // Moves the selection one page on, clamped to the last entry, and keeps it on the same screen
    // row. For example, 25 entries, top 0, sel 3 and a page of 10 give target 13.
    const size_t target = std::min(abs + static_cast<size_t>(page_size), entries.size() - 1);
    return place(target, sel);
  }
  std::vector<Row> more;
  // Reads a full page after `end`; `f` records are appended and `d` are trimmed from the front.
  Read r = read_forward(end, static_cast<size_t>(page_size), more);
  if (r.code) return r.code;
  end = r.gap;
  bottom_seen = r.hit;
  if (more.empty()) {
    // Nothing after the page: the selection moves to the last row, or kNothing when it is already
    // there.
    if (sel == last) return kNothing;
    sel = last;
    return 0;
  }
  const size_t f = more.size();
  for (Row& row : more) rows.push_back(std::move(row));
  const size_t d = rows.size() > static_cast<size_t>(page_size) ? rows.size() - page_size : 0;
  if (d > 0) {
    begin = gap_between(rows[d - 1], rows[d]);
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(d));
    top_seen = false;
  }
  // The selection moves on by `f` records. With page 10, sel 3 and f = 4, the rows grow to 14, d =
  // 4 and sel stays 3, now four records further on. The min covers a short page, where d is 0 and
  // `sel + f` could pass the last row.
  sel =
      std::min(sel + static_cast<int>(f) - static_cast<int>(d), static_cast<int>(rows.size()) - 1);
  return 0;
}

int BrowseView::Impl::page_up() {
  if (sel < 0) return kNothing;
  if (computed()) {
    const size_t abs = top + static_cast<size_t>(sel);
    if (abs == 0) return kNothing;
    // Moves back a page, stopping at entry 0.
    const size_t target = abs > static_cast<size_t>(page_size) ? abs - page_size : 0;
    return place(target, sel);
  }
  std::vector<Row> more;
  // Reads a page before `begin`, reverses it onto the top of the rows, then cuts the rows back to
  // page_size. `end` becomes the gap between the last kept row and the first dropped one.
  Read r = read_backward(begin, static_cast<size_t>(page_size), more);
  if (r.code) return r.code;
  begin = r.gap;
  top_seen = r.hit;
  if (more.empty()) {
    if (sel == 0) return kNothing;
    sel = 0;
    return 0;
  }
  std::vector<Row> page;
  for (auto it = more.rbegin(); it != more.rend(); ++it) page.push_back(std::move(*it));
  for (Row& row : rows) page.push_back(std::move(row));
  rows = std::move(page);
  if (rows.size() > static_cast<size_t>(page_size)) {
    end =
        gap_between(rows[static_cast<size_t>(page_size) - 1], rows[static_cast<size_t>(page_size)]);
    rows.resize(static_cast<size_t>(page_size));
    bottom_seen = false;
  }
  // The screen row is kept, so the selection moves back by the number of rows read; the clamp is
  // for a page shorter than `sel`.
  sel = std::min(sel, static_cast<int>(rows.size()) - 1);
  return 0;
}

int BrowseView::Impl::scroll_to(double f) {
  if (sel < 0) return kNothing;
  // `!(f > 0)` also sends NaN to the top page.
  if (!(f > 0)) return top_page();
  if (f >= 1) return bottom_page();
  if (computed()) {
    // The index is rounded to the nearest entry: with 101 entries and f = 0.257, 0.257 * 100 + 0.5
    // = 26.2 gives entry 26.
    size_t index = static_cast<size_t>(f * static_cast<double>(entries.size() - 1) + 0.5);
    return place(index, sel);
  }
  if (!bounds) return top_page();
  // A key order turns the fraction into a key value on the scroll bar's scale and fills the page
  // around the first record at or after it, on the selection's screen row.
  return fill_around(Gap::at(key_at_fraction(f), 0), sel);
}

int BrowseView::Impl::resize(int n) {
  n = std::max(n, 1);
  // The selection's screen row is clamped into the new page; `page_size` must be set before the
  // refill, because `fill_around` reads it.
  const int vis = std::min(std::max(sel, 0), n - 1);
  page_size = n;
  if (sel < 0) return 0;
  if (computed()) return place(top + static_cast<size_t>(sel), vis);
  const Row& s = rows[static_cast<size_t>(sel)];
  // A key order refills around the selected row, anchored at (key, id - 1), or at (key, 0) when
  // its id is not known.
  return fill_around(Gap::at(s.key, s.id > 0 ? s.id - 1 : 0), vis);
}

}  // namespace tarnuvo::ui
