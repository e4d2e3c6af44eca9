// Computed orders: the scan that scores every record of the view once per reset (on the pool),
// the sort by value, ties put in key order as pages show them, landing on an entry.
#include <algorithm>
#include <limits>

#include "platform/ui/browse_view_impl.h"

namespace tarnuvo::ui {

using namespace browse_internal;

// One reset's scan of a computed order. The records are read once, in batches; while the
// pool scores one batch (the tie key, the filter, the value and a hash of each record, in
// chunks of kScoreTask records), this thread reads the next. The outcomes are then taken in
// the order the records were read, so the entries are exactly those of a one-by-one scan.
struct BrowseView::Impl::Scan {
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
  CompiledExpression::Common common;  // the order and the filter score a record's text once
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
    o.common = &common;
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
    // Over images alone and without a range the filter goes first: a record it refuses is left
    // out whether it is in the key or not, so its key is not needed.
    const bool filter_first = has_filter && !live && !v.ranged;
    for (size_t i = first; i < last; ++i) {
      Scored& s = out[i];
      scratch.record = i + 1;
      const auto* image = reinterpret_cast<const unsigned char*>(images[i].data());
      if (filter_first) {
        EvalResult r = filter.evaluate(image, scratch);
        if (!r.ok() || !is_true(r.value)) continue;
      }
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
      if (has_filter && !filter_first) {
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
    // Other connections would not see what this thread's open transaction wrote.
    if (pool && pool->threads() > 1 && !v.ranged && !v.fm.connection().in_transaction()) {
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

// Scores every record of the view. Without a range the file is read in physical order (the
// table itself front to back, far cheaper than through an index). Entries are sorted by value;
// each run of equal values is put in key order when a page first shows it, so the first page
// does not wait for the order of the long tail.
int BrowseView::Impl::scan() {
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
void BrowseView::Impl::sort_entries() {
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

std::string_view BrowseView::Impl::key_of(const Entry& e) const {
  return std::string_view(keys).substr(e.key_at, e.key_size);
}

// Puts the runs of equal values that entries [first, last) belong to in key order (equal keys
// stay in row order); true when entries moved.
bool BrowseView::Impl::order_ties(size_t first, size_t last) {
  if (entries.empty() || first >= last) return false;
  size_t g =
      static_cast<size_t>(std::upper_bound(groups.begin(), groups.end(), first) - groups.begin()) -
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

int BrowseView::Impl::land_entry(Entry& e) {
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
int BrowseView::Impl::show(size_t first, int vis) {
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
int BrowseView::Impl::place(size_t index, int vis) {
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
size_t BrowseView::Impl::find_entry(const std::string& k, uint64_t hash, int64_t id) {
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

}  // namespace tarnuvo::ui
