// Key orders: reading pages forward and backward between gaps, landing on a row, and the scroll
// bar's scale over the key values.
#include <algorithm>
#include <cmath>

#include "platform/ui/browse_view_impl.h"

namespace tarnuvo::ui {

using namespace browse_internal;

// Appends up to `need` records of the view after `from` to `out`.
Read BrowseView::Impl::read_forward(const Gap& from, size_t need, std::vector<Row>& out) {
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
Read BrowseView::Impl::read_backward(const Gap& from, size_t need, std::vector<Row>& out) {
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
  // A page at a time: rows the filter leaves out are made up by the next page.
  std::vector<storage::File::PageRow> page;
  size_t got = 0;
  while (got < need) {
    const size_t want = need - got;
    page.clear();
    int code = file.previous_page(static_cast<int>(want), page);
    if (code == storage::kRecordNotAvailable) {
      res.hit = true;
      break;
    }
    if (code != storage::kNoError) {
      res.code = code;
      return res;
    }
    for (storage::File::PageRow& p : page) {
      if (before_range(p.key_value)) {
        res.hit = true;
        res.gap = Gap::at(p.key_value, p.row);
        return res;
      }
      res.gap = Gap::at(p.key_value, p.row - 1);
      load(p.image);
      if (!passes()) continue;
      Row r;
      r.image = std::move(p.image);
      r.key = std::move(p.key_value);
      r.id = p.row;
      r.from = res.gap;
      fill_cells(r);
      out.push_back(std::move(r));
      ++got;
    }
    if (page.size() < want) {
      res.hit = true;
      break;
    }
  }
  return res;
}

// Makes row `r` the file's current record, in the buffer: kStale when it is no longer there
// as the view saw it.
int BrowseView::Impl::land(Row& r) {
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
Gap BrowseView::Impl::gap_between(Row& a, Row& b) {
  if (a.key != b.key) return Gap::at(b.key, 0);
  if (a.id > 0) return Gap::at(a.key, a.id);
  if (b.id == 0) land(b);
  if (b.id > 0) return Gap::at(b.key, b.id - 1);
  return Gap::at(b.key, 0);
}

// The page around the first record after `anchor`, which goes to row `vis` when the records
// before it allow.
int BrowseView::Impl::fill_around(const Gap& at, int vis) {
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
int BrowseView::Impl::read_bounds() {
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
void BrowseView::Impl::make_scale() {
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

int BrowseView::Impl::byte_at(const std::string& s, size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

long double BrowseView::Impl::scale_value(const std::string& k) const {
  long double v = 0;
  for (size_t i = 0; i < scale.size(); ++i) {
    const auto [lo, hi] = scale[i];
    v = v * (hi - lo + 1) + (std::clamp(byte_at(k, scale_prefix + i), lo, hi) - lo);
  }
  return v;
}

double BrowseView::Impl::fraction_of(const std::string& k) const {
  if (!bounds) return 0.5;
  const int side = k.compare(0, scale_prefix, first_key, 0, scale_prefix);
  if (side != 0) return side < 0 ? 0 : 1;
  const long double a = scale_value(first_key), b = scale_value(last_key);
  if (b <= a) return 0;
  return static_cast<double>(std::clamp((scale_value(k) - a) / (b - a), 0.0L, 1.0L));
}

std::string BrowseView::Impl::key_at_fraction(double f) const {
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

}  // namespace tarnuvo::ui
