// The list engine's inside, shared by its files: the view's state (BrowseView::Impl) and the
// pieces it is made of. browse_view.cpp holds the public operations and how each one ends,
// browse_key_order.cpp reading key orders (pages, landing, the scroll bar's scale),
// browse_computed_order.cpp scanning and showing computed orders, browse_paging.cpp the moves
// shared by both, browse_locate.cpp the locators and finding a record.
//
// How the engine finds its way in a key order without ever counting:
//
// A place in a key order is a Gap between two records. At(key, row) lies just after the record
// (key, row): next() from there reads the first record above it, previous() the last one at or
// below it. Row ids start at 1, so At(key, 0) lies before every record of that key value (and,
// key values being prefix-free, before every longer key starting with those bytes): that is how
// ranges, locators and the scroll bar seek by key bytes alone.
//
// A page is read forward with next_page (one statement), which gives record images but the row
// id of the last one only. Each row therefore remembers where the read that found it started and
// how many records it read before it; "landing" on a row reads those again (one statement) and
// checks that the same record comes out, which also makes it the file's current record. Rows read
// backward (previous(), one statement each) know their ids. The page keeps the gaps just before
// its first and after its last row, so the next page or row is one seek away.
//
// A computed order scans once per reset (the whole table in physical order, or the range through
// its key), keeping for each matching record its value, its tie-key value, where the scan read
// it (which read, how far in) and a hash of its image; showing a row lands on it by reading that
// stretch again and checking the hash, after which its row id is known. The expressions are
// compiled for the scan; the records are scored on the pool and taken in the order they were
// read, so the entries, and after a stable sort their order, are those of a one-by-one scan.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/expression.h"
#include "platform/core/work_pool.h"
#include "platform/data/record_text.h"
#include "platform/storage/isam.h"
#include "platform/ui/browse_view.h"

namespace tarnuvo::ui {

namespace browse_internal {

constexpr int kStale = -1;    // the row is no longer where, or what, the view saw
constexpr int kNothing = -2;  // the operation found nothing to do (Notify)
constexpr int kScanChunk = 128;
constexpr size_t kScanBatch = 2048;   // records read while the previous ones are scored
constexpr size_t kScoreTask = 256;    // records one task of the pool scores
constexpr int64_t kSplitRows = 2048;  // from here on a physical scan is read in stretches
constexpr int kLandAttempts = 3;
constexpr size_t kScaleDigits = 6;

struct Gap {
  enum Kind : uint8_t { Start, At, End };
  Kind kind = Start;
  std::string key;
  int64_t row = 0;

  static Gap at(std::string key, int64_t row) { return Gap{At, std::move(key), row}; }
  static Gap end() { return Gap{End, {}, 0}; }
};

struct Row {
  std::string image;
  std::string key;   // the order's key value (for a computed order, the tie key's)
  int64_t id = 0;    // storage row id; 0 until known
  Gap from;          // key orders: the read that found it started here...
  int offset = 0;    // ...and read this many records before it (refused ones included)
  size_t entry = 0;  // computed orders: its entry
  std::vector<std::string> cells;
};

struct Entry {
  Value value;
  uint32_t key_at = 0, key_size = 0;  // its tie-key value, in Impl::keys
  uint32_t chunk = 0;                 // the scan read it in chunk `chunk`...
  uint32_t offset = 0;                // ...after this many records
  uint64_t hash = 0;                  // of the image
  int64_t id = 0;                     // 0 until known
};

struct Order {
  SortOrder spec;
  Expression expression;
  Expression filter;
  bool has_filter = false;
  storage::FileDef range_def;    // one key: the range's components
  storage::FileDef locator_def;  // one key: the range's components and the locator's
  int locator_field = -1;
};

struct Read {
  Gap gap;           // just after (forward) or before (backward) the last record read
  bool hit = false;  // reached the end (or start) of the view
  int code = 0;
};

// The smallest byte string above every string that starts with `s`; false when there is none.
inline bool successor(std::string& s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) == 0xFF) s.pop_back();
  if (s.empty()) return false;
  s.back() = static_cast<char>(static_cast<unsigned char>(s.back()) + 1);
  return true;
}

// A hash of a record image, to see whether a record changed since a scan: four independent
// lanes of multiply-rotate rounds over 8-byte words (a scan hashes every record it keeps, so the
// lanes let the rounds overlap), folded together with the tail and the length.
inline uint64_t hash_of(const unsigned char* p, size_t n) {
  constexpr uint64_t k1 = 0x9E3779B185EBCA87ULL, k2 = 0xC2B2AE3D27D4EB4FULL;
  constexpr uint64_t k3 = 0x165667B19E3779F9ULL;
  auto word = [](const unsigned char* at) {
    uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
  };
  auto round = [](uint64_t acc, uint64_t w) {
    acc += w * k2;
    acc = (acc << 31) | (acc >> 33);
    return acc * k1;
  };
  uint64_t a = k1 + k2, b = k2, c = 0, d = 0 - k1;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    a = round(a, word(p + i));
    b = round(b, word(p + i + 8));
    c = round(c, word(p + i + 16));
    d = round(d, word(p + i + 24));
  }
  uint64_t h = ((a << 1) | (a >> 63)) + ((b << 7) | (b >> 57)) + ((c << 12) | (c >> 52)) +
               ((d << 18) | (d >> 46)) + k3 + n;
  for (; i + 8 <= n; i += 8) h = round(h, word(p + i));
  for (; i < n; ++i) h = (h ^ (p[i] * k3)) * k1;
  h ^= h >> 33;
  h *= k2;
  h ^= h >> 29;
  return h;
}

}  // namespace browse_internal

using browse_internal::Entry;
using browse_internal::Gap;
using browse_internal::Order;
using browse_internal::Read;
using browse_internal::Row;
using data::Level;
using storage::Position;

struct BrowseView::Impl {
  data::FileManager& fm;
  storage::File& file;
  const storage::FileDef& def;
  unsigned char* buffer;
  int page_size;
  Bindings bindings;
  CellsFn cells_fn;

  std::vector<std::unique_ptr<Order>> orders;
  std::unique_ptr<Order> header;  // the column header's order, when one was asked for
  Order* header_base = nullptr;   // the order the header replaced
  Order* cur = nullptr;
  int cur_index = 0;

  // Fuzzy search.
  std::string query;
  std::string query_name;
  int fuzzy_order = -1;
  bool fuzzy_flag = false;
  const FuzzyMatcher* matcher = nullptr;
  FuzzyQuery prepared;
  bool prepared_valid = false;
  std::string memo_text;  // the filter and the order score the same text: score it once
  int memo_score = 0;
  bool memo_valid = false;

  // The current order's range, as key bytes.
  bool ranged = false;
  std::string low_key, high_key, beyond_key;
  bool has_beyond = false;

  // The page.
  std::vector<Row> rows;
  int sel = -1;
  Gap begin, end;  // key orders: just before the first row, just after the last
  bool top_seen = false, bottom_seen = false;
  std::string first_key, last_key;  // key orders: the view's first and last key values
  bool bounds = false;
  size_t scale_prefix = 0;                 // bytes the two share
  std::vector<std::pair<int, int>> scale;  // then each byte's span

  // Computed orders.
  std::vector<Entry> entries;
  size_t top = 0;
  std::string keys;                // the entries' tie-key values, end to end
  std::vector<Position> chunks;    // where each read of the scan started
  std::vector<uint32_t> groups;    // first entry of each run of equal values, then the end
  std::vector<char> group_sorted;  // whether a run is in key order yet

  // The pool that scores computed orders: the process's unless one was set; null for none.
  WorkPool* pool = nullptr;
  bool pool_set = false;
  WorkPool* work_pool() { return pool_set ? pool : &WorkPool::shared(); }

  int error_code = 0;
  std::string error_text;
  std::vector<std::string> images;  // scratch for reads
  std::vector<unsigned char> scratch;

  Impl(data::FileManager& m, int n)
      : fm(m), file(m.file()), def(m.def()), buffer(m.buffer()), page_size(std::max(n, 1)) {
    bind_record_fields(bindings, def, buffer);
  }

  int key() const { return cur->spec.key; }
  bool computed() const { return cur->spec.is_computed(); }
  size_t record_size() const { return def.record_size; }

  // --- Small helpers ---------------------------------------------------------------------------
  std::string encode(const std::string& image) const {
    bool has_entry = false;
    return storage::encode_key(def, key(), reinterpret_cast<const unsigned char*>(image.data()),
                               has_entry);
  }
  void load(const std::string& image) { std::memcpy(buffer, image.data(), record_size()); }
  std::string buffer_image() const {
    return std::string(reinterpret_cast<const char*>(buffer), record_size());
  }
  bool passes() {
    if (!cur->has_filter) return true;
    EvalResult r = cur->filter.evaluate(bindings);
    return r.ok() && is_true(r.value);
  }
  void fill_cells(Row& r) {
    if (cells_fn)
      r.cells = cells_fn(buffer);
    else
      r.cells.clear();
  }
  void clear_buffer() {
    data::clear_record(def, buffer);
    file.clear_blobs();
  }

  Position pos_next(const Gap& g) const {
    Position p;
    p.key = key();
    if (g.kind == Gap::At) {
      p.key_value = g.key;
      p.row = g.row;
    }
    return p;
  }
  Position pos_previous(const Gap& g) const {
    Position p;
    p.key = key();
    if (g.kind == Gap::At) {
      p.key_value = g.key;
      p.row = g.row + 1;
    }
    return p;  // End: the start state, from which previous() reads the last record
  }

  // --- Range -----------------------------------------------------------------------------------
  void apply_range() {
    const KeyRange& r = cur->spec.range;
    ranged = r.active();
    if (!ranged) return;
    scratch.assign(record_size(), 0);
    bool has_entry = false;
    data::clear_record(def, scratch.data());
    r.low(scratch.data());
    low_key = storage::encode_key(cur->range_def, 0, scratch.data(), has_entry);
    if (r.high) {
      data::clear_record(def, scratch.data());
      r.high(scratch.data());
      high_key = storage::encode_key(cur->range_def, 0, scratch.data(), has_entry);
    } else {
      high_key = low_key;
    }
    beyond_key = high_key;
    has_beyond = browse_internal::successor(beyond_key);
  }
  Gap lo() const { return ranged ? Gap::at(low_key, 0) : Gap{}; }
  Gap hi() const { return ranged && has_beyond ? Gap::at(beyond_key, 0) : Gap::end(); }
  bool before_range(const std::string& k) const { return ranged && k < low_key; }
  bool beyond_range(const std::string& k) const {
    return ranged && k.compare(0, high_key.size(), high_key) > 0;
  }
  bool at_low_bound(const Gap& g) const {
    return g.kind == Gap::Start || (ranged && g.kind == Gap::At && g.row == 0 && g.key <= low_key);
  }
  bool at_high_bound(const Gap& g) const {
    return g.kind == Gap::End || (ranged && has_beyond && g.kind == Gap::At && g.key >= beyond_key);
  }
  Gap clamp(const Gap& g) const {
    if (g.kind != Gap::At) return g;
    if (before_range(g.key)) return lo();
    if (beyond_range(g.key)) return hi();
    return g;
  }

  int64_t selected_id() const { return sel >= 0 ? rows[static_cast<size_t>(sel)].id : 0; }

  // --- Key orders: reading (browse_key_order.cpp) -------------------------------------------
  Read read_forward(const Gap& from, size_t need, std::vector<Row>& out);
  Read read_backward(const Gap& from, size_t need, std::vector<Row>& out);
  int land(Row& r);
  Gap gap_between(Row& a, Row& b);
  int fill_around(const Gap& at, int vis);
  int read_bounds();
  void make_scale();
  static int byte_at(const std::string& s, size_t i);
  long double scale_value(const std::string& k) const;
  double fraction_of(const std::string& k) const;
  std::string key_at_fraction(double f) const;

  // --- Computed orders (browse_computed_order.cpp) ------------------------------------------
  struct Scan;  // one reset's scan of a computed order
  int scan();
  void sort_entries();
  std::string_view key_of(const Entry& e) const;
  bool order_ties(size_t first, size_t last);
  int land_entry(Entry& e);
  int show(size_t first, int vis);
  int place(size_t index, int vis);
  size_t find_entry(const std::string& k, uint64_t hash, int64_t id);

  // --- Moves shared by the orders (browse_paging.cpp) ---------------------------------------
  int top_page();
  int bottom_page();
  int place_record(int64_t id, int vis);
  int rebuild();
  int switch_to(Order* o, int index, int64_t keep, int vis);
  int next_row();
  int previous_row();
  int page_down();
  int page_up();
  int scroll_to(double f);
  int resize(int n);

  // --- Locators and finding records (browse_locate.cpp) -------------------------------------
  int locate(std::string_view typed, bool step);
  int go_to_row(int64_t id);
  int find_key(int k, int64_t& id);

  // --- Ending every operation, setting up orders (browse_view.cpp) --------------------------
  Level fail(int code, const char* text = nullptr);
  Level finish(int code);
  // Runs `op` (the reads of one user action) and finish(), which lands on the selected row, as
  // one read transaction of the file: one shared lock for the whole action. What the outcome
  // shows the user comes after, in the caller.
  template <typename Op>
  Level reading(Op op) {
    storage::File::Reading span(file);
    return finish(op());
  }
  int set_order(int index, bool force, bool keep);
  std::unique_ptr<Order> make_order(SortOrder spec);
  EvalResult fuzzy_match(std::span<const Value> args);
};

}  // namespace tarnuvo::ui
