// The list engine's public operations (see browse_view_impl.h for how its files divide the work).
#include "platform/ui/browse_view.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "platform/core/casefold.h"
#include "platform/core/fields.h"
#include "platform/ui/browse_view_impl.h"

namespace tarnuvo::ui {

using namespace browse_internal;

namespace {

// A FileDef with a single key made of the first `components` of key `key` of `def`, so that
// encode_key gives the leading bytes of that key's values.
storage::FileDef prefix_def(const storage::FileDef& def, int key, size_t components) {
  storage::FileDef d;
  d.label = def.label;
  d.record_size = def.record_size;
  d.fields = def.fields;
  storage::KeyDef k = def.keys[static_cast<size_t>(key)];
  k.components.resize(components);
  // The copy keeps every field, so each component's field index still refers to the same field;
  // only the truncated key goes into the new def, with these flags cleared.
  k.primary = k.unique = k.optional = k.autonumber = false;
  d.keys.push_back(std::move(k));
  return d;
}

// True for an empty string as well, since `find_first_not_of` then returns npos.
bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

Value field_value(const storage::FieldDef& f, const unsigned char* record) {
  using storage::FieldType;
  switch (f.type) {
    case FieldType::Str:
    case FieldType::CStr:
      return Value(data::field_text(f, record));
    // Decimal fields are decoded from their BCD bytes and scaled; Real fields are parsed from
    // their text, and text that does not parse becomes 0.
    case FieldType::Decimal:
      return Value(Dec::scaled(bcd::decode(record + f.offset, f.size), f.scale));
    case FieldType::Real: {
      auto d = Dec::parse(data::field_text(f, record));
      return Value(d ? *d : Dec::of(0));
    }
    case FieldType::Date:
    case FieldType::Time:
      // Date and Time values are given as plain integers.
      return Value(Dec::of(static_cast<int64_t>(data::field_number(f, record))));
    default:
      return Value(Dec::of(data::field_integer(f, record)));
  }
}

// Appends field_value(f, record).text() to `out`: texts as they stand, numbers and dates by a
// fast path that gives the same plain text.
void append_field_text(const storage::FieldDef& f, const unsigned char* record, std::string& out) {
  using storage::FieldType;
  const unsigned char* p = record + f.offset;
  // 24 bytes hold any `int64_t` that `to_chars` writes (at most 20 characters with the sign).
  char digits[24];
  switch (f.type) {
    case FieldType::Str:
      out += clip(std::string_view(reinterpret_cast<const char*>(p), f.size));
      return;
    case FieldType::CStr: {
      const char* c = reinterpret_cast<const char*>(p);
      // `strnlen` stops at `f.size`, so a field without a terminator does not read past its bytes.
      out += clip(std::string_view(c, strnlen(c, f.size)));
      return;
    }
    case FieldType::Decimal:
      Dec::scaled(bcd::decode(p, f.size), f.scale).append_plain(out);
      return;
    case FieldType::Real:
      // Real has no fast path and goes through the full Value conversion.
      out += field_value(f, record).text();
      return;
    case FieldType::Date:
    case FieldType::Time: {
      auto n = static_cast<int64_t>(data::field_number(f, record));
      out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
      return;
    }
    default: {
      int64_t n = data::field_integer(f, record);
      out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
    }
  }
}

}  // namespace

void bind_record_fields(Bindings& bindings, const storage::FileDef& def,
                        const unsigned char* record) {
  // Each lambda captures its FieldDef by value, so the bound functions do not refer back to `def`.
  // Every field is bound by name against the same `record` pointer.
  for (const storage::FieldDef& f : def.fields) {
    RowField row;
    row.value = [f](const unsigned char* r) { return field_value(f, r); };
    row.append_text = [f](const unsigned char* r, std::string& out) {
      append_field_text(f, r, out);
    };
    bindings.bind_row(f.name, record, std::move(row));
  }
}

SortOrder SortOrder::by_key(int key, KeyRange range) {
  SortOrder o;
  o.key = key;
  o.range = std::move(range);
  return o;
}

SortOrder SortOrder::computed(std::string expression, int tie_key, bool descending) {
  SortOrder o;
  // For a computed order, `key` holds the tie-break key.
  o.key = tie_key;
  o.expression = std::move(expression);
  o.descending = descending;
  return o;
}

Level BrowseView::Impl::fail(int code, const char* text) {
  error_code = code;
  // Without a text of its own, the failure takes the file's last error message. The page and
  // buffer are cleared, so no stale row stays selected.
  error_text = text ? text : file.last_error();
  rows.clear();
  sel = -1;
  clear_buffer();
  return Level::Program;
}

// Puts the selected record in the buffer (reading the page again when a row moved meanwhile)
// and answers `code` as a level.
Level BrowseView::Impl::finish(int code) {
  if (cur == nullptr) return Level::Notify;
  // Positive codes are errors. kNothing answers Notify; success and any other non-positive code
  // answer Benign.
  if (code > 0) return fail(code);
  const Level level = code == kNothing ? Level::Notify : Level::Benign;
  bool stale = code == kStale;
  // Each attempt lands the selected row's record in the buffer. When landing finds the row stale,
  // the next attempt rebuilds the page around the selection first; after kLandAttempts tries, it
  // gives up with an error.
  for (int attempt = 0; attempt < kLandAttempts; ++attempt) {
    if (stale) {
      int c = rebuild();
      if (c > 0) return fail(c);
      stale = c == kStale;  // a computed page meets the rows it shows
      if (stale) continue;
    }
    if (sel < 0 || rows.empty()) {
      rows.clear();
      sel = -1;
      clear_buffer();
      return level;
    }
    Row& r = rows[static_cast<size_t>(sel)];
    int c = 0;
    if (computed()) {
      // A computed row lands through its entry, and the entry's id is copied to the row once
      // landing succeeds.
      c = land_entry(entries[r.entry]);
      if (c == 0) r.id = entries[r.entry].id;
    } else {
      c = land(r);
    }
    if (c == 0) {
      error_code = 0;
      return level;
    }
    if (c != kStale) return fail(c);
    stale = true;
  }
  return fail(storage::kRecordNotAvailable, "the records kept changing while the list read them");
}

int BrowseView::Impl::set_order(int index, bool force, bool keep) {
  if (index < 0 || static_cast<size_t>(index) >= orders.size()) return kNothing;
  Order* o = orders[static_cast<size_t>(index)].get();
  // The current order without `force` leaves the page untouched. With `keep`, the selected
  // record's id is carried over to the new order.
  if (o == cur && !force) return 0;
  return switch_to(o, index, keep ? selected_id() : 0, std::max(sel, 0));
}

std::unique_ptr<Order> BrowseView::Impl::make_order(SortOrder spec) {
  // Checks the key, then parses the sort expression and the filter, and checks the range, in that
  // order. Each failure sets `error_text` and gives nullptr.
  if (spec.key < 0 || static_cast<size_t>(spec.key) >= def.keys.size()) {
    error_text = "no key " + std::to_string(spec.key) + " in " + def.label;
    return nullptr;
  }
  auto o = std::make_unique<Order>();
  if (spec.is_computed()) {
    o->expression = Expression::parse(spec.expression);
    if (!o->expression.ok()) {
      error_text = spec.expression + ": " + o->expression.error().message;
      return nullptr;
    }
  }
  if (!spec.filter.empty()) {
    o->filter = Expression::parse(spec.filter);
    if (!o->filter.ok()) {
      error_text = spec.filter + ": " + o->filter.error().message;
      return nullptr;
    }
    o->has_filter = true;
  }
  const storage::KeyDef& k = def.keys[static_cast<size_t>(spec.key)];
  size_t fixed = 0;
  if (spec.range.active()) {
    if (static_cast<size_t>(spec.range.components) > k.components.size()) {
      error_text = "the range has more components than " + k.name;
      return nullptr;
    }
    fixed = static_cast<size_t>(spec.range.components);
    o->range_def = prefix_def(def, spec.key, fixed);
  }
  // The locator uses the first key component after the range's fixed part. For example, a
  // 3-component key with a 1-component range gets a 2-component locator def, and locator_field is
  // component 1's field.
  if (fixed < k.components.size()) {
    o->locator_def = prefix_def(def, spec.key, fixed + 1);
    o->locator_field = k.components[fixed].field;
  }
  o->spec = std::move(spec);
  return o;
}

EvalResult BrowseView::Impl::fuzzy_match(std::span<const Value> args) {
  std::string q = args[0].text();
  std::string t = args[1].text();
  // Caches on two levels: a new query text prepares the matcher again and drops the score memo.
  // The score is computed again only when the record text differs from the last one scored.
  if (!prepared_valid || prepared.text() != q) {
    prepared = matcher->prepare(q);
    prepared_valid = true;
    memo_valid = false;
  }
  if (!memo_valid || memo_text != t) {
    memo_score = prepared.score(t);
    memo_text = std::move(t);
    memo_valid = true;
  }
  return EvalResult{Value(memo_score), {}};
}

// --- BrowseView ------------------------------------------------------------------------------

BrowseView::BrowseView(data::FileManager& file, int page_size)
    : impl_(std::make_unique<Impl>(file, page_size)) {}

BrowseView::~BrowseView() = default;

Bindings& BrowseView::bindings() { return impl_->bindings; }

void BrowseView::SetCells(CellsFn cells) { impl_->cells_fn = std::move(cells); }

int BrowseView::AddOrder(SortOrder order) {
  Impl& v = *impl_;
  std::unique_ptr<Order> o = v.make_order(std::move(order));
  if (!o) return -1;
  v.orders.push_back(std::move(o));
  // The first order added becomes current, with its range applied. The result is the new order's
  // index, or -1 with `error_text` set.
  if (v.cur == nullptr) {
    v.cur = v.orders.front().get();
    v.cur_index = 0;
    v.apply_range();
  }
  return static_cast<int>(v.orders.size()) - 1;
}

int BrowseView::AddFuzzyOrder(std::string_view query_name, const FuzzyMatcher& matcher,
                              std::string order_expression, std::string filter, int tie_key) {
  Impl& v = *impl_;
  if (!v.bindings.bind_var(query_name, v.query)) {
    v.error_text = "cannot bind " + std::string(query_name);
    return -1;
  }
  // The matcher is kept by address, and the bound FuzzyMatch function captures this Impl by
  // reference.
  v.matcher = &matcher;
  v.query_name = std::string(query_name);
  v.prepared_valid = false;
  v.bindings.bind_function("FuzzyMatch", 2, 2,
                           [&v](std::span<const Value> args) { return v.fuzzy_match(args); });
  SortOrder o = SortOrder::computed(std::move(order_expression), tie_key);
  if (!filter.empty()) {
    o.filter = std::move(filter);
    o.filter_name = "FuzzyFilter";
  }
  int index = AddOrder(std::move(o));
  // Only a successful add records the fuzzy order's index; FuzzyGo answers Notify while it stays
  // below 0.
  if (index >= 0) v.fuzzy_order = index;
  return index;
}

void BrowseView::SetWorkPool(WorkPool* pool) {
  impl_->pool = pool;
  impl_->pool_set = true;
}

data::Level BrowseView::SetPageSize(int rows) { return impl_->finish(impl_->resize(rows)); }

data::Level BrowseView::SetOrder(int index, bool force) {
  return impl_->finish(impl_->set_order(index, force, true));
}

int BrowseView::order() const { return impl_->cur_index; }

data::Level BrowseView::SetHeaderOrder(std::string_view order_text) {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  while (!order_text.empty() && order_text.front() == ' ') order_text.remove_prefix(1);
  while (!order_text.empty() && order_text.back() == ' ') order_text.remove_suffix(1);
  // Text that is empty after trimming spaces returns to order 0.
  if (order_text.empty()) return v.finish(v.set_order(0, false, true));
  bool descending = false;
  if (order_text.front() == '+' || order_text.front() == '-') {
    descending = order_text.front() == '-';
    order_text.remove_prefix(1);
  }
  int field = data::find_field(v.def, order_text);
  if (field < 0) return v.finish(kNothing);
  // A header order is built on the order it replaced, never on an earlier header order. It takes
  // that order's key as the tie-break, and its range and filter. For example, "-Name" sorts
  // descending by field Name.
  Order* base = v.cur == v.header.get() ? v.header_base : v.cur;
  SortOrder spec = SortOrder::computed(v.def.fields[static_cast<size_t>(field)].name,
                                       base->spec.key, descending);
  spec.range = base->spec.range;
  spec.filter = base->spec.filter;
  spec.filter_name = base->spec.filter_name;
  std::unique_ptr<Order> fresh = v.make_order(std::move(spec));
  if (!fresh) return v.finish(kNothing);
  const int64_t keep = v.selected_id();
  const int vis = std::max(v.sel, 0);
  v.header.swap(fresh);  // the previous header order (maybe the current one) lives until the end
  v.header_base = base;
  // Header orders have no index in `orders`, so `cur_index` becomes -1.
  return v.finish(v.switch_to(v.header.get(), -1, keep, vis));
}

std::string& BrowseView::query() { return impl_->query; }

bool BrowseView::fuzzy_active() const { return impl_->fuzzy_flag; }

data::Level BrowseView::FuzzyGo() {
  Impl& v = *impl_;
  if (v.fuzzy_order < 0) return v.finish(kNothing);
  // A blank query switches back to order 0. `force` makes the fuzzy order rescan even when it is
  // current, and the selection is not kept.
  v.fuzzy_flag = !blank(v.query);
  return v.finish(v.set_order(v.fuzzy_flag ? v.fuzzy_order : 0, true, false));
}

data::Level BrowseView::FuzzyClear() {
  Impl& v = *impl_;
  v.fuzzy_flag = false;
  v.query.clear();
  return v.finish(v.set_order(0, true, false));
}

data::Level BrowseView::ResetSort() {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  // While the fuzzy search is active, the current fuzzy order is run again and keeps the selected
  // record.
  if (v.fuzzy_flag)
    return v.finish(v.switch_to(v.cur, v.cur_index, v.selected_id(), std::max(v.sel, 0)));
  return v.finish(v.set_order(0, true, true));
}

data::Level BrowseView::Reset() {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  // With keep = 0, `switch_to` ends on the top page.
  return v.reading([&] { return v.switch_to(v.cur, v.cur_index, 0, 0); });
}

data::Level BrowseView::Top() {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  return v.reading([&] { return v.top_page(); });
}

data::Level BrowseView::Bottom() {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  return v.reading([&] { return v.bottom_page(); });
}

data::Level BrowseView::NextRow() {
  return impl_->reading([this] { return impl_->next_row(); });
}
data::Level BrowseView::PreviousRow() {
  return impl_->reading([this] { return impl_->previous_row(); });
}
data::Level BrowseView::PageDown() {
  return impl_->reading([this] { return impl_->page_down(); });
}
data::Level BrowseView::PageUp() {
  return impl_->reading([this] { return impl_->page_up(); });
}

data::Level BrowseView::Select(int row) {
  Impl& v = *impl_;
  // An out-of-range row leaves the selection as it was and answers Notify.
  if (row < 0 || row >= static_cast<int>(v.rows.size())) return v.finish(kNothing);
  v.sel = row;
  return v.reading([] { return 0; });
}

data::Level BrowseView::GoToRow(int64_t row_id) {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  return v.reading([&] {
    int c = v.go_to_row(row_id);
    if (c == kNothing && v.computed()) {
      // Added since the last scan: score again.
      c = v.rebuild();
      if (c <= 0) c = v.go_to_row(row_id);
    }
    return c;
  });
}

data::Level BrowseView::GoToKey(int key) {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  return v.reading([&] {
    int64_t id = 0;
    int c = v.find_key(key, id);
    if (c == 0) {
      c = v.go_to_row(id);
      if (c == kNothing && v.computed()) {
        c = v.rebuild();
        if (c <= 0) c = v.go_to_row(id);
      }
    }
    return c;
  });
}

data::Level BrowseView::StepLocate(std::string_view character) {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  return v.reading([&] { return v.locate(character, true); });
}

data::Level BrowseView::EntryLocate(std::string_view text) {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  return v.reading([&] { return v.locate(text, false); });
}

data::Level BrowseView::Refresh() {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  // The range is applied again first. With no selection, a key order reads its bounds and the top
  // page; otherwise the page is rebuilt around the selection.
  v.apply_range();
  return v.reading([&] {
    if (v.sel < 0 && !v.computed()) {
      const int code = v.read_bounds();
      return code ? code : v.top_page();
    }
    return v.rebuild();
  });
}

data::Level BrowseView::ScrollTo(double fraction) {
  return impl_->reading([&] { return impl_->scroll_to(fraction); });
}

int BrowseView::page_size() const { return impl_->page_size; }
int BrowseView::row_count() const { return static_cast<int>(impl_->rows.size()); }

const std::vector<std::string>& BrowseView::cells(int row) const {
  // Out-of-range rows get a shared empty vector, so callers always receive a valid reference.
  static const std::vector<std::string> kNone;
  if (row < 0 || row >= row_count()) return kNone;
  return impl_->rows[static_cast<size_t>(row)].cells;
}

const std::string& BrowseView::image(int row) const {
  static const std::string kNone;
  if (row < 0 || row >= row_count()) return kNone;
  return impl_->rows[static_cast<size_t>(row)].image;
}

int BrowseView::selected() const { return impl_->sel; }
int64_t BrowseView::selected_id() const { return impl_->selected_id(); }

bool BrowseView::at_top() const {
  const Impl& v = *impl_;
  if (v.sel < 0) return true;
  // A computed order is at the top when its window starts at entry 0; a key order relies on
  // whether its reads reached the low bound.
  return v.computed() ? v.top == 0 : v.top_seen;
}

bool BrowseView::at_bottom() const {
  const Impl& v = *impl_;
  if (v.sel < 0) return true;
  return v.computed() ? v.top + v.rows.size() >= v.entries.size() : v.bottom_seen;
}

double BrowseView::scroll_fraction() const {
  const Impl& v = *impl_;
  if (v.sel < 0) return 0;
  if (v.computed()) {
    if (v.entries.size() <= 1) return 0;
    // The selection's absolute index over the last index: with 31 entries, top 10 and sel 5, this
    // is 15 / 30 = 0.5.
    return static_cast<double>(v.top + static_cast<size_t>(v.sel)) /
           static_cast<double>(v.entries.size() - 1);
  }
  // The key scale is only approximate, so a key order reports exactly 0 or 1 when the selection
  // sits on a bound the reads have reached.
  if (v.top_seen && v.sel == 0) return 0;
  if (v.bottom_seen && v.sel + 1 == static_cast<int>(v.rows.size())) return 1;
  return v.fraction_of(v.rows[static_cast<size_t>(v.sel)].key);
}

int64_t BrowseView::computed_count() const {
  const Impl& v = *impl_;
  // -1 marks a key order, or no order at all; only a computed order has a count of entries.
  if (v.cur == nullptr || !v.computed()) return -1;
  return static_cast<int64_t>(v.entries.size());
}

int BrowseView::error_code() const { return impl_->error_code; }
const std::string& BrowseView::error_text() const { return impl_->error_text; }

}  // namespace tarnuvo::ui
