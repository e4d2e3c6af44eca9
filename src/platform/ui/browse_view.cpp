// The list engine. How it finds its way in a key order without ever counting:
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
#include "platform/ui/browse_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include "platform/core/casefold.h"
#include "platform/core/fields.h"
#include "platform/core/work_pool.h"
#include "platform/data/record_text.h"
#include "platform/storage/isam.h"

namespace tarnuvo::ui {

using data::Level;
using storage::Position;

namespace {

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

// A FileDef with a single key made of the first `components` of key `key` of `def`, so that
// encode_key gives the leading bytes of that key's values.
storage::FileDef prefix_def(const storage::FileDef& def, int key, size_t components) {
  storage::FileDef d;
  d.label = def.label;
  d.record_size = def.record_size;
  d.fields = def.fields;
  storage::KeyDef k = def.keys[static_cast<size_t>(key)];
  k.components.resize(components);
  k.primary = k.unique = k.optional = k.autonumber = false;
  d.keys.push_back(std::move(k));
  return d;
}

// The smallest byte string above every string that starts with `s`; false when there is none.
bool successor(std::string& s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) == 0xFF) s.pop_back();
  if (s.empty()) return false;
  s.back() = static_cast<char>(static_cast<unsigned char>(s.back()) + 1);
  return true;
}

uint64_t hash_of(const unsigned char* p, size_t n) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(p), n));
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

Value field_value(const storage::FieldDef& f, const unsigned char* record) {
  using storage::FieldType;
  switch (f.type) {
    case FieldType::Str:
    case FieldType::CStr:
      return Value(data::field_text(f, record));
    case FieldType::Decimal:
      return Value(Dec::scaled(bcd::decode(record + f.offset, f.size), f.scale));
    case FieldType::Real: {
      auto d = Dec::parse(data::field_text(f, record));
      return Value(d ? *d : Dec::of(0));
    }
    case FieldType::Date:
    case FieldType::Time:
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
  char digits[24];
  switch (f.type) {
    case FieldType::Str:
      out += clip(std::string_view(reinterpret_cast<const char*>(p), f.size));
      return;
    case FieldType::CStr: {
      const char* c = reinterpret_cast<const char*>(p);
      out += clip(std::string_view(c, strnlen(c, f.size)));
      return;
    }
    case FieldType::Decimal:
      Dec::scaled(bcd::decode(p, f.size), f.scale).append_plain(out);
      return;
    case FieldType::Real:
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
  o.key = tie_key;
  o.expression = std::move(expression);
  o.descending = descending;
  return o;
}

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
    has_beyond = successor(beyond_key);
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

  // --- Key orders: reading ---------------------------------------------------------------------
  // Appends up to `need` records of the view after `from` to `out`.
  Read read_forward(const Gap& from, size_t need, std::vector<Row>& out) {
    Read res;
    res.gap = from;
    if (need == 0) {
      res.hit = at_high_bound(from);
      return res;
    }
    if (from.kind == Gap::End) {
      res.hit = true;
      return res;
    }
    Gap chunk = from;
    size_t got = 0;
    while (got < need) {
      const size_t want = need - got;
      file.reset(pos_next(chunk));
      images.clear();
      int code = file.next_page(static_cast<int>(want), images);
      if (code == storage::kRecordNotAvailable) {
        res.hit = true;
        break;
      }
      if (code != storage::kNoError) {
        res.code = code;
        return res;
      }
      const Position p = file.position();
      bool done = false;
      for (size_t i = 0; i < images.size(); ++i) {
        std::string k = encode(images[i]);
        if (beyond_range(k)) {
          res.hit = true;
          res.gap = i == 0 ? chunk : Gap::at(std::move(k), 0);
          done = true;
          break;
        }
        load(images[i]);
        if (!passes()) continue;
        Row r;
        r.image = std::move(images[i]);
        r.key = std::move(k);
        r.id = i + 1 == images.size() ? p.row : 0;
        r.from = chunk;
        r.offset = static_cast<int>(i);
        fill_cells(r);
        out.push_back(std::move(r));
        ++got;
      }
      if (done) break;
      chunk = Gap::at(p.key_value, p.row);
      res.gap = chunk;
      if (images.size() < want) {
        res.hit = true;
        break;
      }
    }
    return res;
  }

  // Appends up to `need` records of the view before `from` to `out`, nearest first.
  Read read_backward(const Gap& from, size_t need, std::vector<Row>& out) {
    Read res;
    res.gap = from;
    if (need == 0) {
      res.hit = at_low_bound(from);
      return res;
    }
    if (from.kind == Gap::Start) {
      res.hit = true;
      return res;
    }
    file.reset(pos_previous(from));
    size_t got = 0;
    while (got < need) {
      int code = file.previous();
      if (code == storage::kRecordNotAvailable) {
        res.hit = true;
        break;
      }
      if (code != storage::kNoError) {
        res.code = code;
        return res;
      }
      const Position p = file.position();
      if (before_range(p.key_value)) {
        res.hit = true;
        res.gap = Gap::at(p.key_value, p.row);
        break;
      }
      res.gap = Gap::at(p.key_value, p.row - 1);
      if (!passes()) continue;
      Row r;
      r.image = buffer_image();
      r.key = p.key_value;
      r.id = p.row;
      r.from = res.gap;
      fill_cells(r);
      out.push_back(std::move(r));
      ++got;
    }
    return res;
  }

  // Makes row `r` the file's current record, in the buffer: kStale when it is no longer there
  // as the view saw it.
  int land(Row& r) {
    if (r.id > 0) {
      int code = file.reget(Position{key(), {}, r.id});
      if (code == storage::kRecordNotFound) return kStale;
      if (code != storage::kNoError) return code;
      if (file.position().key_value != r.key || !passes()) return kStale;
      if (std::memcmp(buffer, r.image.data(), record_size()) != 0) {
        r.image = buffer_image();  // changed in place: show what it holds now
        fill_cells(r);
      }
      return storage::kNoError;
    }
    file.reset(pos_next(r.from));
    images.clear();
    int code = file.next_page(r.offset + 1, images);
    if (code == storage::kRecordNotAvailable) return kStale;
    if (code != storage::kNoError) return code;
    if (images.size() != static_cast<size_t>(r.offset) + 1 || images.back() != r.image ||
        file.position().key_value != r.key)
      return kStale;
    r.id = file.position().row;
    return storage::kNoError;
  }

  // The gap between two neighbouring rows of the page.
  Gap gap_between(Row& a, Row& b) {
    if (a.key != b.key) return Gap::at(b.key, 0);
    if (a.id > 0) return Gap::at(a.key, a.id);
    if (b.id == 0) land(b);
    if (b.id > 0) return Gap::at(b.key, b.id - 1);
    return Gap::at(b.key, 0);
  }

  // The page around the first record after `anchor`, which goes to row `vis` when the records
  // before it allow.
  int fill_around(const Gap& at, int vis) {
    const Gap anchor = clamp(at);
    const size_t n = static_cast<size_t>(page_size);
    vis = std::clamp(vis, 0, page_size - 1);
    std::vector<Row> back, fwd;
    Read rb = read_backward(anchor, static_cast<size_t>(vis), back);
    if (rb.code) return rb.code;
    Read rf = read_forward(anchor, n - back.size(), fwd);
    if (rf.code) return rf.code;
    if (back.size() + fwd.size() < n && !rb.hit) {
      rb = read_backward(rb.gap, n - back.size() - fwd.size(), back);
      if (rb.code) return rb.code;
    }
    rows.clear();
    for (auto it = back.rbegin(); it != back.rend(); ++it) rows.push_back(std::move(*it));
    for (Row& r : fwd) rows.push_back(std::move(r));
    sel = rows.empty()  ? -1
          : fwd.empty() ? static_cast<int>(rows.size()) - 1
                        : static_cast<int>(back.size());
    begin = rb.gap;
    end = rf.gap;
    top_seen = rb.hit;
    bottom_seen = rf.hit;
    return 0;
  }

  // The first and last key values of the view, for the scroll bar (two seeks).
  int read_bounds() {
    bounds = false;
    file.reset(pos_next(lo()));
    int code = file.next();
    if (code == storage::kRecordNotAvailable) return 0;
    if (code != storage::kNoError) return code;
    first_key = file.position().key_value;
    if (beyond_range(first_key)) return 0;
    file.reset(pos_previous(hi()));
    code = file.previous();
    if (code == storage::kRecordNotAvailable) return 0;
    if (code != storage::kNoError) return code;
    last_key = file.position().key_value;
    bounds = !before_range(last_key);
    if (bounds) make_scale();
    return 0;
  }

  // The scroll bar reads key values as numbers: after the bytes the view's first and last keys
  // share, each byte is a digit whose base is the span of its character class (digits, capitals,
  // small letters; any byte otherwise), so "N100" lies half way between "N000" and "N199".
  void make_scale() {
    scale_prefix = 0;
    while (scale_prefix < first_key.size() && scale_prefix < last_key.size() &&
           first_key[scale_prefix] == last_key[scale_prefix])
      ++scale_prefix;
    auto span_of = [](int c) -> std::pair<int, int> {
      if (c >= '0' && c <= '9') return {'0', '9'};
      if (c >= 'A' && c <= 'Z') return {'A', 'Z'};
      if (c >= 'a' && c <= 'z') return {'a', 'z'};
      return {0, 255};
    };
    scale.clear();
    for (size_t i = 0; i < kScaleDigits; ++i) {
      auto a = span_of(byte_at(first_key, scale_prefix + i));
      auto b = span_of(byte_at(last_key, scale_prefix + i));
      scale.emplace_back(std::min(a.first, b.first), std::max(a.second, b.second));
    }
  }
  static int byte_at(const std::string& s, size_t i) {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
  }
  long double scale_value(const std::string& k) const {
    long double v = 0;
    for (size_t i = 0; i < scale.size(); ++i) {
      const auto [lo, hi] = scale[i];
      v = v * (hi - lo + 1) + (std::clamp(byte_at(k, scale_prefix + i), lo, hi) - lo);
    }
    return v;
  }

  double fraction_of(const std::string& k) const {
    if (!bounds) return 0.5;
    const int side = k.compare(0, scale_prefix, first_key, 0, scale_prefix);
    if (side != 0) return side < 0 ? 0 : 1;
    const long double a = scale_value(first_key), b = scale_value(last_key);
    if (b <= a) return 0;
    return static_cast<double>(std::clamp((scale_value(k) - a) / (b - a), 0.0L, 1.0L));
  }

  std::string key_at_fraction(double f) const {
    const long double a = scale_value(first_key), b = scale_value(last_key);
    long double x = std::floor(a + (b - a) * static_cast<long double>(f));
    std::string digits(scale.size(), '\0');
    for (size_t i = scale.size(); i-- > 0;) {
      const auto [lo, hi] = scale[i];
      const long double base = hi - lo + 1;
      const long double d = std::fmod(x, base);
      digits[i] = static_cast<char>(lo + static_cast<int>(d));
      x = std::floor(x / base);
    }
    return first_key.substr(0, scale_prefix) + digits;
  }

  // --- Computed orders -------------------------------------------------------------------------
  // Scores every record of the view. Without a range the file is read in physical order (the
  // table itself front to back, far cheaper than through an index). Entries are sorted by value;
  // each run of equal values is put in key order when a page first shows it, so the first page
  // does not wait for the order of the long tail.
  // One reset's scan of a computed order. The records are read once, in batches; while the
  // pool scores one batch (the tie key, the filter, the value and a hash of each record, in
  // chunks of kScoreTask records), this thread reads the next. The outcomes are then taken in
  // the order the records were read, so the entries are exactly those of a one-by-one scan.
  struct Scan {
    struct Scored {
      bool has_entry = false;
      bool beyond = false;  // past the range: the scan ends here
      bool passes = false;
      Value value;
      std::string key;
      uint64_t hash = 0;
    };
    struct Batch {
      std::vector<std::string> images;
      std::vector<uint32_t> chunk, offset;
      std::vector<int64_t> id;
      std::vector<Scored> out;
      void clear() {
        images.clear();
        chunk.clear();
        offset.clear();
        id.clear();
      }
    };

    Impl& v;
    CompiledExpression expression, filter;
    bool has_filter = false;
    bool live = false;  // the expressions read more than the record: score on this thread only
    WorkPool* pool = nullptr;
    Position start;
    bool more = true;

    explicit Scan(Impl& view) : v(view), has_filter(view.cur->has_filter) {
      CompiledExpression::Options o;
      if (view.fuzzy_order >= 0) {
        o.stable.push_back(view.query_name);
        o.fuzzy = view.matcher;
      }
      expression = CompiledExpression::compile(view.cur->expression, view.bindings, o);
      if (has_filter) filter = CompiledExpression::compile(view.cur->filter, view.bindings, o);
      live = !expression.concurrent() || (has_filter && !filter.concurrent());
      pool = live ? nullptr : view.work_pool();
      start = view.ranged ? view.pos_next(view.lo()) : Position{-1, {}, 0};
    }

    // Reads the next batch of records; a storage error code, or 0.
    int read(Batch& b) {
      b.clear();
      while (more && b.images.size() < kScanBatch) {
        v.file.reset(start);
        const size_t first = b.images.size();
        int code = v.file.next_page(kScanChunk, b.images);
        if (code == storage::kRecordNotAvailable) {
          more = false;
          break;
        }
        if (code != storage::kNoError) return code;
        const auto chunk = static_cast<uint32_t>(v.chunks.size());
        v.chunks.push_back(start);
        const Position p = v.file.position();
        const size_t got = b.images.size() - first;
        for (size_t i = 0; i < got; ++i) {
          b.chunk.push_back(chunk);
          b.offset.push_back(static_cast<uint32_t>(i));
          b.id.push_back(i + 1 == got ? p.row : 0);
        }
        // A chunk that ends beyond the range, or short, is the last one.
        if (got < static_cast<size_t>(kScanChunk) || (v.ranged && v.beyond_range(p.key_value)))
          more = false;
        start = v.ranged ? Position{v.key(), p.key_value, p.row} : Position{-1, {}, p.row};
      }
      b.out.assign(b.images.size(), Scored{});
      return 0;
    }

    // Scores images[first, last) into out[first, last).
    void score(const std::vector<std::string>& images, size_t first, size_t last, Scored* out) {
      CompiledExpression::Scratch scratch;
      const size_t size = v.record_size();
      for (size_t i = first; i < last; ++i) {
        Scored& s = out[i];
        const auto* image = reinterpret_cast<const unsigned char*>(images[i].data());
        s.key = storage::encode_key(v.def, v.key(), image, s.has_entry);
        if (!s.has_entry) continue;  // not in the key, so not in its order
        if (v.beyond_range(s.key)) {
          s.beyond = true;
          continue;
        }
        const unsigned char* record = image;
        if (live) {  // what else the expressions read may look at the record buffer
          v.load(images[i]);
          record = v.buffer;
        }
        if (has_filter) {
          EvalResult r = filter.evaluate(record, scratch);
          s.passes = r.ok() && is_true(r.value);
          if (!s.passes) continue;
        }
        s.passes = true;
        EvalResult r = expression.evaluate(record, scratch);
        if (r.ok()) s.value = std::move(r.value);
        s.hash = hash_of(image, size);
      }
    }

    // Appends a scored record that is in the view to `entries`, its tie-key value to `keys`.
    static void add_entry(Scored& s, uint32_t chunk, uint32_t offset, int64_t id,
                          std::vector<Entry>& entries, std::string& keys) {
      Entry e;
      e.value = std::move(s.value);
      e.key_at = static_cast<uint32_t>(keys.size());
      e.key_size = static_cast<uint32_t>(s.key.size());
      keys += s.key;
      e.chunk = chunk;
      e.offset = offset;
      e.hash = s.hash;
      e.id = id;
      entries.push_back(std::move(e));
    }

    // Takes a scored batch's entries in order; false when the range ended in it.
    bool take(Batch& b) {
      for (size_t i = 0; i < b.out.size(); ++i) {
        Scored& s = b.out[i];
        if (!s.has_entry) continue;
        if (s.beyond) return false;
        if (s.passes) add_entry(s, b.chunk[i], b.offset[i], b.id[i], v.entries, v.keys);
      }
      return true;
    }

    // A large file in physical order is read in stretches of row ids, each by one task of the
    // pool through a connection of its own, which scores what it reads and keeps the entries;
    // the stretches are then joined in order.
    struct Stretch {
      int64_t after = 0, last = 0;  // row ids in (after, last]
      std::vector<Position> chunks;
      std::vector<Entry> entries;  // chunks and key values counted within the stretch
      std::string keys;
      bool opened = false;
      int code = 0;
    };

    void read_stretch(Stretch& st) {
      std::vector<unsigned char> record(v.record_size());
      storage::Connection conn;
      storage::File f(v.def, record.data(), conn, v.file.path());
      if (f.open(storage::OpenMode::ReadOnly) != storage::kNoError) return;
      st.opened = true;
      std::vector<std::string> images;
      std::vector<int64_t> ids;
      std::vector<Scored> out;
      Position start{-1, {}, st.after};
      for (bool end = false; !end;) {
        f.reset(start);
        images.clear();
        int code = f.next_page(kScanChunk, images);
        if (code == storage::kRecordNotAvailable) break;
        if (code != storage::kNoError) {
          st.code = code;
          return;
        }
        const Position p = f.position();
        end = images.size() < static_cast<size_t>(kScanChunk);
        ids.assign(images.size(), 0);
        ids.back() = p.row;
        if (p.row > st.last) {
          // The stretch ends inside this chunk: read it again record by record to see where.
          end = true;
          f.reset(start);
          images.clear();
          ids.clear();
          while ((code = f.next()) == storage::kNoError && f.position().row <= st.last) {
            images.emplace_back(reinterpret_cast<const char*>(record.data()), record.size());
            ids.push_back(f.position().row);
          }
          if (code != storage::kNoError && code != storage::kRecordNotAvailable) {
            st.code = code;
            return;
          }
          if (images.empty()) break;
        }
        const auto chunk = static_cast<uint32_t>(st.chunks.size());
        st.chunks.push_back(start);
        out.assign(images.size(), Scored{});
        score(images, 0, images.size(), out.data());
        for (size_t i = 0; i < images.size(); ++i)
          if (out[i].has_entry && out[i].passes)
            add_entry(out[i], chunk, static_cast<uint32_t>(i), ids[i], st.entries, st.keys);
        start = Position{-1, {}, p.row};
      }
    }

    // Answers false (nothing done) when a stretch could not open the file.
    bool run_stretches(int64_t last_row, int& code) {
      const auto parts = static_cast<size_t>(pool->threads());
      std::vector<Stretch> stretches(parts);
      for (size_t k = 0; k < parts; ++k) {
        stretches[k].after = last_row * static_cast<int64_t>(k) / static_cast<int64_t>(parts);
        stretches[k].last =
            k + 1 == parts ? std::numeric_limits<int64_t>::max()  // and what was added since
                           : last_row * static_cast<int64_t>(k + 1) / static_cast<int64_t>(parts);
      }
      pool->run(parts, [&](size_t k) { read_stretch(stretches[k]); });
      for (const Stretch& st : stretches)
        if (!st.opened) return false;
      size_t total = 0;
      for (const Stretch& st : stretches) {
        if (st.code) {
          code = st.code;
          return true;
        }
        total += st.entries.size();
      }
      v.entries.reserve(total);
      for (Stretch& st : stretches) {
        const auto chunk_base = static_cast<uint32_t>(v.chunks.size());
        const auto key_base = static_cast<uint32_t>(v.keys.size());
        v.chunks.insert(v.chunks.end(), st.chunks.begin(), st.chunks.end());
        v.keys += st.keys;
        for (Entry& e : st.entries) {
          e.chunk += chunk_base;
          e.key_at += key_base;
          v.entries.push_back(std::move(e));
        }
      }
      return true;
    }

    int run() {
      if (pool && pool->threads() > 1 && !v.ranged) {
        // Where the physical order ends: a file of many records is read in stretches.
        v.file.set(-1);
        int code = v.file.previous();
        if (code != storage::kNoError && code != storage::kRecordNotAvailable) return code;
        const int64_t last_row = code == storage::kNoError ? v.file.position().row : 0;
        if (last_row >= kSplitRows && run_stretches(last_row, code)) return code;
      }
      Batch batches[2];
      Batch* now = &batches[0];
      Batch* next = &batches[1];
      int code = read(*now);
      while (code == 0 && !now->images.empty()) {
        Batch& b = *now;
        const size_t tasks = (b.images.size() + kScoreTask - 1) / kScoreTask;
        auto scoring = [this, &b](size_t t) {
          score(b.images, t * kScoreTask, std::min(b.images.size(), (t + 1) * kScoreTask),
                b.out.data());
        };
        if (pool) {
          std::shared_ptr<WorkPool::Job> job = pool->start(tasks, scoring);
          code = read(*next);  // meanwhile
          pool->wait(*job);
        } else {
          for (size_t t = 0; t < tasks; ++t) scoring(t);
          code = read(*next);
        }
        if (!take(b)) break;
        std::swap(now, next);
      }
      return code;
    }
  };

  int scan() {
    entries.clear();
    keys.clear();
    chunks.clear();
    groups.clear();
    group_sorted.clear();
    rows.clear();
    sel = -1;
    top = 0;
    Scan sc(*this);
    int code = sc.run();
    if (code) return code;
    sort_entries();
    // Read through the key, each run is in key order already.
    group_sorted.assign(groups.size() - 1, ranged ? 1 : 0);
    return 0;
  }

  // Sorts the entries by value, equal values in the order the scan found them, and marks where
  // each run of equal values starts.
  void sort_entries() {
    const bool desc = cur->spec.descending;
    const bool numbers = std::none_of(entries.begin(), entries.end(),
                                      [](const Entry& e) { return e.value.is_text(); });
    if (numbers) {
      // The usual case (scores): compare the numbers as they are, as compare_values would.
      std::vector<std::pair<Dec, uint32_t>> by(entries.size());
      for (size_t i = 0; i < entries.size(); ++i)
        by[i] = {entries[i].value.number(), static_cast<uint32_t>(i)};
      std::stable_sort(by.begin(), by.end(), [desc](const auto& a, const auto& b) {
        return desc ? a.first > b.first : a.first < b.first;
      });
      std::vector<Entry> sorted;
      sorted.reserve(entries.size());
      for (size_t i = 0; i < by.size(); ++i) {
        if (i == 0 || by[i - 1].first != by[i].first) groups.push_back(static_cast<uint32_t>(i));
        sorted.push_back(std::move(entries[by[i].second]));
      }
      entries = std::move(sorted);
    } else {
      std::stable_sort(entries.begin(), entries.end(), [desc](const Entry& a, const Entry& b) {
        int c = compare_values(a.value, b.value);
        return desc ? c > 0 : c < 0;
      });
      for (size_t i = 0; i < entries.size(); ++i)
        if (i == 0 || compare_values(entries[i - 1].value, entries[i].value) != 0)
          groups.push_back(static_cast<uint32_t>(i));
    }
    groups.push_back(static_cast<uint32_t>(entries.size()));
  }

  std::string_view key_of(const Entry& e) const {
    return std::string_view(keys).substr(e.key_at, e.key_size);
  }

  // Puts the runs of equal values that entries [first, last) belong to in key order (equal keys
  // stay in row order); true when entries moved.
  bool order_ties(size_t first, size_t last) {
    if (entries.empty() || first >= last) return false;
    size_t g = static_cast<size_t>(std::upper_bound(groups.begin(), groups.end(), first) -
                                   groups.begin()) -
               1;
    bool moved = false;
    for (; g + 1 < groups.size() && groups[g] < last; ++g) {
      if (group_sorted[g]) continue;
      std::stable_sort(entries.begin() + groups[g], entries.begin() + groups[g + 1],
                       [this](const Entry& a, const Entry& b) { return key_of(a) < key_of(b); });
      group_sorted[g] = 1;
      moved = true;
    }
    return moved;
  }

  int land_entry(Entry& e) {
    if (e.id > 0) {
      int code = file.reget(Position{key(), {}, e.id});
      if (code == storage::kRecordNotFound) return kStale;
      if (code != storage::kNoError) return code;
      return hash_of(buffer, record_size()) == e.hash ? 0 : kStale;
    }
    file.reset(chunks[e.chunk]);
    images.clear();
    int code = file.next_page(static_cast<int>(e.offset) + 1, images);
    if (code == storage::kRecordNotAvailable) return kStale;
    if (code != storage::kNoError) return code;
    if (images.size() != e.offset + 1u ||
        hash_of(reinterpret_cast<const unsigned char*>(images.back().data()), record_size()) !=
            e.hash)
      return kStale;
    e.id = file.position().row;
    return 0;
  }

  // Shows the entries from `first` on, the selection on row `vis`.
  int show(size_t first, int vis) {
    if (entries.empty()) {
      rows.clear();
      sel = -1;
      top = 0;
      return 0;
    }
    first = std::min(first, entries.size() - 1);
    const size_t count = std::min(static_cast<size_t>(page_size), entries.size() - first);
    if (order_ties(first, first + count)) rows.clear();  // the old rows' entries moved
    std::vector<Row> next;
    next.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const size_t e = first + i;
      auto old = std::find_if(rows.begin(), rows.end(),
                              [e](const Row& r) { return r.entry == e && !r.image.empty(); });
      if (old != rows.end()) {
        next.push_back(std::move(*old));
        continue;
      }
      int code = land_entry(entries[e]);
      if (code != 0) return code;
      Row r;
      r.image = buffer_image();
      r.key = std::string(key_of(entries[e]));
      r.id = entries[e].id;
      r.entry = e;
      fill_cells(r);
      next.push_back(std::move(r));
    }
    rows = std::move(next);
    top = first;
    sel = std::clamp(vis, 0, static_cast<int>(rows.size()) - 1);
    return 0;
  }

  // Shows entry `index` on row `vis` (or as near as the ends allow).
  int place(size_t index, int vis) {
    if (entries.empty()) return show(0, 0);
    index = std::min(index, entries.size() - 1);
    vis = std::clamp(vis, 0, page_size - 1);
    const size_t last_top =
        entries.size() > static_cast<size_t>(page_size) ? entries.size() - page_size : 0;
    size_t first = index >= static_cast<size_t>(vis) ? index - vis : 0;
    first = std::min(first, last_top);
    return show(first, static_cast<int>(index - first));
  }

  // The entry of the record now in the buffer (tie-key value `k`), or entries.size().
  size_t find_entry(const std::string& k, uint64_t hash, int64_t id) {
    auto find = [&] {
      for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].hash == hash && key_of(entries[i]) == k &&
            (entries[i].id == 0 || entries[i].id == id))
          return i;
      return entries.size();
    };
    size_t i = find();
    if (i < entries.size() && order_ties(i, i + 1)) i = find();
    return i;
  }

  // --- Operations shared by the orders -----------------------------------------------------------
  int64_t selected_id() const { return sel >= 0 ? rows[static_cast<size_t>(sel)].id : 0; }

  int top_page() {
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

  int bottom_page() {
    if (computed()) {
      size_t first =
          entries.size() > static_cast<size_t>(page_size) ? entries.size() - page_size : 0;
      return show(first, page_size - 1);
    }
    std::vector<Row> back;
    Read r = read_backward(hi(), static_cast<size_t>(page_size), back);
    if (r.code) return r.code;
    rows.clear();
    for (auto it = back.rbegin(); it != back.rend(); ++it) rows.push_back(std::move(*it));
    end = hi();
    bottom_seen = true;
    begin = r.gap;
    top_seen = r.hit;
    sel = static_cast<int>(rows.size()) - 1;
    return 0;
  }

  // Shows record `id` when it is in the view, on row `vis`; kNothing when it is not.
  int place_record(int64_t id, int vis) {
    int code = file.reget(Position{key(), {}, id});
    if (code == storage::kRecordNotFound) return kNothing;
    if (code != storage::kNoError) return code;
    std::string k = file.position().key_value;
    if (k.empty() || before_range(k) || beyond_range(k) || !passes()) return kNothing;
    if (computed()) {
      size_t i = find_entry(k, hash_of(buffer, record_size()), id);
      if (i == entries.size()) return kNothing;
      return place(i, vis);
    }
    return fill_around(Gap::at(k, id - 1), vis);
  }

  // Reads the page again around the selection.
  int rebuild() {
    const int vis = std::max(sel, 0);
    if (computed()) {
      size_t index = sel >= 0 ? top + static_cast<size_t>(sel) : 0;
      const int64_t id = selected_id();
      bool found = false;
      std::string k;
      uint64_t hash = 0;
      if (id > 0) {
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
    int code = read_bounds();
    if (code) return code;
    return fill_around(anchor, vis);
  }

  int switch_to(Order* o, int index, int64_t keep, int vis) {
    cur = o;
    cur_index = index;
    rows.clear();
    sel = -1;
    entries.clear();
    top = 0;
    apply_range();
    int code = computed() ? scan() : read_bounds();
    if (code) return code;
    if (keep > 0) {
      code = place_record(keep, vis);
      if (code != kNothing) return code;
    }
    return top_page();
  }

  int next_row() {
    if (sel < 0) return kNothing;
    if (computed()) {
      const size_t abs = top + static_cast<size_t>(sel);
      if (abs + 1 >= entries.size()) return kNothing;
      if (sel + 1 < static_cast<int>(rows.size())) {
        ++sel;
        return 0;
      }
      return show(top + 1, sel);
    }
    if (sel + 1 < static_cast<int>(rows.size())) {
      ++sel;
      return 0;
    }
    std::vector<Row> more;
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

  int previous_row() {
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

  int page_down() {
    if (sel < 0) return kNothing;
    const int last = static_cast<int>(rows.size()) - 1;
    if (computed()) {
      const size_t abs = top + static_cast<size_t>(sel);
      if (abs + 1 >= entries.size()) return kNothing;
      const size_t target = std::min(abs + static_cast<size_t>(page_size), entries.size() - 1);
      return place(target, sel);
    }
    std::vector<Row> more;
    Read r = read_forward(end, static_cast<size_t>(page_size), more);
    if (r.code) return r.code;
    end = r.gap;
    bottom_seen = r.hit;
    if (more.empty()) {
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
    sel = std::min(sel + static_cast<int>(f) - static_cast<int>(d),
                   static_cast<int>(rows.size()) - 1);
    return 0;
  }

  int page_up() {
    if (sel < 0) return kNothing;
    if (computed()) {
      const size_t abs = top + static_cast<size_t>(sel);
      if (abs == 0) return kNothing;
      const size_t target = abs > static_cast<size_t>(page_size) ? abs - page_size : 0;
      return place(target, sel);
    }
    std::vector<Row> more;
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
      end = gap_between(rows[static_cast<size_t>(page_size) - 1],
                        rows[static_cast<size_t>(page_size)]);
      rows.resize(static_cast<size_t>(page_size));
      bottom_seen = false;
    }
    sel = std::min(sel, static_cast<int>(rows.size()) - 1);
    return 0;
  }

  int locate(std::string_view typed, bool step) {
    if (computed() || cur->locator_field < 0) return kNothing;
    std::string text(typed);
    if (step) {
      if (typed.empty()) return kNothing;
      char32_t cp = 0;
      size_t len = decode_utf8(typed, 0, cp);
      text = to_upper(typed.substr(0, len));
    }
    scratch.assign(record_size(), 0);
    data::clear_record(def, scratch.data());
    if (ranged) cur->spec.range.low(scratch.data());
    const storage::FieldDef& f = def.fields[static_cast<size_t>(cur->locator_field)];
    if (data::set_field_text(f, scratch.data(), text) != data::FieldTextError::None)
      return kNothing;
    bool has_entry = false;
    std::string k = storage::encode_key(cur->locator_def, 0, scratch.data(), has_entry);
    return fill_around(Gap::at(std::move(k), 0), std::max(sel, 0));
  }

  int go_to_row(int64_t id) {
    if (id <= 0) return kNothing;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].id == id) {
        sel = static_cast<int>(i);
        return 0;
      }
    }
    if (!computed()) {
      // A row of the page whose id is not known yet may be it: those of its key value are asked.
      int code = file.reget(Position{key(), {}, id});
      if (code == storage::kRecordNotFound) return kNothing;
      if (code != storage::kNoError) return code;
      const std::string k = file.position().key_value;
      for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id != 0 || rows[i].key != k) continue;
        land(rows[i]);
        if (rows[i].id == id) {
          sel = static_cast<int>(i);
          return 0;
        }
      }
    }
    return place_record(id, std::max(sel, 0));
  }

  // The row id of the record added last among those whose key `k` holds the buffer's values.
  int find_key(int k, int64_t& id) {
    if (k < 0 || static_cast<size_t>(k) >= def.keys.size()) return kNothing;
    bool has_entry = false;
    std::string v = storage::encode_key(def, k, buffer, has_entry);
    if (!has_entry) return kNothing;
    file.reset(Position{k, v, std::numeric_limits<int64_t>::max()});
    int code = file.previous();
    if (code == storage::kRecordNotAvailable) return kNothing;
    if (code != storage::kNoError) return code;
    if (file.position().key_value != v) return kNothing;
    id = file.position().row;
    return 0;
  }

  int scroll_to(double f) {
    if (sel < 0) return kNothing;
    if (!(f > 0)) return top_page();
    if (f >= 1) return bottom_page();
    if (computed()) {
      size_t index = static_cast<size_t>(f * static_cast<double>(entries.size() - 1) + 0.5);
      return place(index, sel);
    }
    if (!bounds) return top_page();
    return fill_around(Gap::at(key_at_fraction(f), 0), sel);
  }

  int resize(int n) {
    n = std::max(n, 1);
    const int vis = std::min(std::max(sel, 0), n - 1);
    page_size = n;
    if (sel < 0) return 0;
    if (computed()) return place(top + static_cast<size_t>(sel), vis);
    const Row& s = rows[static_cast<size_t>(sel)];
    return fill_around(Gap::at(s.key, s.id > 0 ? s.id - 1 : 0), vis);
  }

  // --- Ending every operation -------------------------------------------------------------------
  Level fail(int code, const char* text = nullptr) {
    error_code = code;
    error_text = text ? text : file.last_error();
    rows.clear();
    sel = -1;
    clear_buffer();
    return Level::Program;
  }

  // Puts the selected record in the buffer (reading the page again when a row moved meanwhile)
  // and answers `code` as a level.
  Level finish(int code) {
    if (cur == nullptr) return Level::Notify;
    if (code > 0) return fail(code);
    const Level level = code == kNothing ? Level::Notify : Level::Benign;
    bool stale = code == kStale;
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

  int set_order(int index, bool force, bool keep) {
    if (index < 0 || static_cast<size_t>(index) >= orders.size()) return kNothing;
    Order* o = orders[static_cast<size_t>(index)].get();
    if (o == cur && !force) return 0;
    return switch_to(o, index, keep ? selected_id() : 0, std::max(sel, 0));
  }

  std::unique_ptr<Order> make_order(SortOrder spec) {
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
    if (fixed < k.components.size()) {
      o->locator_def = prefix_def(def, spec.key, fixed + 1);
      o->locator_field = k.components[fixed].field;
    }
    o->spec = std::move(spec);
    return o;
  }

  EvalResult fuzzy_match(std::span<const Value> args) {
    std::string q = args[0].text();
    std::string t = args[1].text();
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
};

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
  if (order_text.empty()) return v.finish(v.set_order(0, false, true));
  bool descending = false;
  if (order_text.front() == '+' || order_text.front() == '-') {
    descending = order_text.front() == '-';
    order_text.remove_prefix(1);
  }
  int field = data::find_field(v.def, order_text);
  if (field < 0) return v.finish(kNothing);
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
  return v.finish(v.switch_to(v.header.get(), -1, keep, vis));
}

std::string& BrowseView::query() { return impl_->query; }

bool BrowseView::fuzzy_active() const { return impl_->fuzzy_flag; }

data::Level BrowseView::FuzzyGo() {
  Impl& v = *impl_;
  if (v.fuzzy_order < 0) return v.finish(kNothing);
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
  if (v.fuzzy_flag)
    return v.finish(v.switch_to(v.cur, v.cur_index, v.selected_id(), std::max(v.sel, 0)));
  return v.finish(v.set_order(0, true, true));
}

data::Level BrowseView::Reset() {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  return v.finish(v.switch_to(v.cur, v.cur_index, 0, 0));
}

data::Level BrowseView::Top() {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  return v.finish(v.top_page());
}

data::Level BrowseView::Bottom() {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  return v.finish(v.bottom_page());
}

data::Level BrowseView::NextRow() { return impl_->finish(impl_->next_row()); }
data::Level BrowseView::PreviousRow() { return impl_->finish(impl_->previous_row()); }
data::Level BrowseView::PageDown() { return impl_->finish(impl_->page_down()); }
data::Level BrowseView::PageUp() { return impl_->finish(impl_->page_up()); }

data::Level BrowseView::Select(int row) {
  Impl& v = *impl_;
  if (row < 0 || row >= static_cast<int>(v.rows.size())) return v.finish(kNothing);
  v.sel = row;
  return v.finish(0);
}

data::Level BrowseView::GoToRow(int64_t row_id) {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  int code = v.go_to_row(row_id);
  if (code == kNothing && v.computed()) {
    // Added since the last scan: score again.
    code = v.rebuild();
    if (code <= 0) code = v.go_to_row(row_id);
  }
  return v.finish(code);
}

data::Level BrowseView::GoToKey(int key) {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  int64_t id = 0;
  int code = v.find_key(key, id);
  if (code == 0) {
    code = v.go_to_row(id);
    if (code == kNothing && v.computed()) {
      code = v.rebuild();
      if (code <= 0) code = v.go_to_row(id);
    }
  }
  return v.finish(code);
}

data::Level BrowseView::StepLocate(std::string_view character) {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  return v.finish(v.locate(character, true));
}

data::Level BrowseView::EntryLocate(std::string_view text) {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  return v.finish(v.locate(text, false));
}

data::Level BrowseView::Refresh() {
  Impl& v = *impl_;
  if (v.cur == nullptr) return Level::Notify;
  v.apply_range();
  if (v.sel < 0 && !v.computed()) {
    int code = v.read_bounds();
    return v.finish(code ? code : v.top_page());
  }
  return v.finish(v.rebuild());
}

data::Level BrowseView::ScrollTo(double fraction) {
  return impl_->finish(impl_->scroll_to(fraction));
}

int BrowseView::page_size() const { return impl_->page_size; }
int BrowseView::row_count() const { return static_cast<int>(impl_->rows.size()); }

const std::vector<std::string>& BrowseView::cells(int row) const {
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
    return static_cast<double>(v.top + static_cast<size_t>(v.sel)) /
           static_cast<double>(v.entries.size() - 1);
  }
  if (v.top_seen && v.sel == 0) return 0;
  if (v.bottom_seen && v.sel + 1 == static_cast<int>(v.rows.size())) return 1;
  return v.fraction_of(v.rows[static_cast<size_t>(v.sel)].key);
}

int64_t BrowseView::computed_count() const {
  const Impl& v = *impl_;
  if (v.cur == nullptr || !v.computed()) return -1;
  return static_cast<int64_t>(v.entries.size());
}

int BrowseView::error_code() const { return impl_->error_code; }
const std::string& BrowseView::error_text() const { return impl_->error_text; }

}  // namespace tarnuvo::ui
