/*
 * Keeps a report layout being designed, together with a selection, an undo history and a
 * clipboard, and turns canvas gestures and commands into new layouts. Each change copies the
 * layout, edits the copy and passes it to commit. commit refuses the copy with a reason in error_
 * when refusal finds a broken limit. Otherwise it drops any redo tail, records the before and
 * after layouts with their selections, and makes the copy current. Canvas y stacks the bands top
 * to bottom, each band_extent tall, and band_top and band_at convert between canvas and band
 * coordinates.
 */
#include "platform/report/design_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/expression.h"
#include "platform/report/layout_writer.h"
#include "platform/report/print_view.h"

namespace tarnuvo::report {
namespace {

// A value for saved_ meaning that no position in the history matches the saved file.
constexpr size_t kNeverSaved = std::numeric_limits<size_t>::max();

// The bounds are inclusive, and NaN or infinity is always out of range.
bool in(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

// Only lines may have a negative width or height; hit and select_rect put the ends in order.
bool has_size(ItemType t) { return t != ItemType::Line; }

// One line of a font when the window gives no measure: the font's size with the usual leading.
double default_line_height(const FontSpec& f) { return f.size * 25.4 / 72 * 1.17; }

// The checks run in order and the first broken rule becomes the message; an empty result means the
// item is acceptable.
std::string item_refusal(const Item& it) {
  if (!in(it.x, -1000, 3000) || !in(it.y, -1000, 3000))
    return "an item would be placed too far off its band";
  if (!in(it.w, -3000, 3000) || !in(it.h, -3000, 3000)) return "an item would be too large";
  if (has_size(it.type) && (it.w < 0 || it.h < 0)) return "an item would have a negative size";
  for (const std::string* s :
       {&it.text, &it.name, &it.expr, &it.picture, &it.hide_if, &it.font.family})
    if (s->size() > kMaxTextBytes) return "a text would be too long";
  if (!in(it.font.size, 2, 144)) return "a font size must be from 2 to 144 points";
  if (!in(it.pen, 0, 10)) return "a pen must be from 0 to 10 mm";
  // "#1a2B3c" is accepted; "#abc" or "1a2b3c7" is refused.
  if (!it.fill.empty() &&
      (it.fill.size() != 7 || it.fill[0] != '#' ||
       it.fill.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos))
    return "a fill colour is written #rrggbb";
  if (it.type == ItemType::Field && it.name.empty()) return "a field item needs a name";
  if (it.type == ItemType::Expr && it.expr.empty()) return "an expression item needs an expression";
  // An image item's text must be a single file name in the layout's folder, like the names
  // SETIMAGE returns.
  if (it.type == ItemType::Image &&
      (it.text.empty() || it.text.find_first_of("/\\") != std::string::npos || it.text == "." ||
       it.text == ".."))
    return "an image item names a file beside the layout";
  return {};
}

// A cheap estimate: each character counts 6 bytes, with fixed allowances per layout, band and
// item. refusal builds the real JSON only when this passes half the cap.
double rough_json_bytes(const Layout& l) {
  double bytes = 1000;
  for (const std::string* s : {&l.name, &l.type, &l.filter, &l.order, &l.printer})
    bytes += 6.0 * static_cast<double>(s->size());
  for (const Band& b : l.bands) {
    bytes += 100 + 6.0 * static_cast<double>(b.group.size());
    for (const Item& it : b.items) {
      bytes += 450;
      for (const std::string* s :
           {&it.text, &it.name, &it.expr, &it.picture, &it.hide_if, &it.font.family, &it.fill})
        bytes += 6.0 * static_cast<double>(s->size());
    }
  }
  return bytes;
}

// Empty text, or text of spaces and tabs only, is blank.
bool is_blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

const char* band_name(BandKind k) {
  switch (k) {
    case BandKind::Title:
      return "title";
    case BandKind::PageHeader:
      return "page header";
    case BandKind::GroupHeader:
      return "group header";
    case BandKind::Detail:
      return "detail";
    case BandKind::GroupFooter:
      return "group footer";
    case BandKind::Summary:
      return "summary";
    case BandKind::PageFooter:
      return "page footer";
  }
  return "band";
}

}  // namespace

// Fields are taken only up to the last '|', and they are read in groups of five: text, level,
// kind, name and picture. A trailing incomplete group is dropped, and an unreadable number becomes
// 0. "Total|1|2|AMOUNT|@!|" gives one entry with level 1, kind 2, name AMOUNT and picture "@!".
std::vector<DictionaryEntry> parse_dictionary(const std::string& level_string) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t bar; (bar = level_string.find('|', start)) != std::string::npos; start = bar + 1)
    fields.push_back(level_string.substr(start, bar - start));
  std::vector<DictionaryEntry> out;
  auto number = [](const std::string& s) {
    try {
      return std::stoi(s);
    } catch (...) {
      return 0;
    }
  };
  for (size_t i = 0; i + 5 <= fields.size(); i += 5) {
    DictionaryEntry e;
    e.text = fields[i];
    e.level = number(fields[i + 1]);
    e.kind = number(fields[i + 2]);
    e.name = fields[i + 3];
    e.picture = fields[i + 4];
    out.push_back(std::move(e));
  }
  return out;
}

DesignModel::DesignModel(Layout layout) : layout_(std::move(layout)) {}

// --- Geometry -----------------------------------------------------------------------------

double DesignModel::band_extent(size_t band) const {
  // A band is as tall as its own height or its lowest item, whichever is more. A growing item
  // other than a line counts as at least one line tall. For example, height 10 with an item at y 8
  // and h 5 gives 13.
  const Band& b = layout_.bands[band];
  double h = b.height;
  for (const Item& it : b.items) {
    double bottom = it.y + std::max(0.0, it.h);
    if (it.grow && it.type != ItemType::Line)
      bottom =
          std::max(bottom, it.y + (line_height_ ? line_height_ : default_line_height)(it.font));
    h = std::max(h, bottom);
  }
  return h;
}

// The result is the sum of the extents of the bands above; an index past the end sums all bands.
double DesignModel::band_top(size_t band) const {
  double y = 0;
  for (size_t i = 0; i < band && i < layout_.bands.size(); ++i) y += band_extent(i);
  return y;
}

double DesignModel::canvas_width() const {
  return layout_.page_width - layout_.margin_left - layout_.margin_right;
}

// `nth` counts from 0 among bands of that kind.
std::optional<size_t> DesignModel::band_of_kind(BandKind kind, size_t nth) const {
  for (size_t i = 0; i < layout_.bands.size(); ++i)
    if (layout_.bands[i].kind == kind && nth-- == 0) return i;
  return std::nullopt;
}

// A y above the first band falls in the first band and a y below the last falls in the last; only
// an empty layout gives no band.
std::optional<size_t> DesignModel::band_at(double y) const {
  if (layout_.bands.empty()) return std::nullopt;
  double top = 0;
  for (size_t i = 0; i < layout_.bands.size(); ++i) {
    const double bottom = top + band_extent(i);
    if (y < bottom) return i;
    top = bottom;
  }
  return layout_.bands.size() - 1;
}

// Items are tested first, front to back, then band edges within kEdgeReach, then band bodies, so
// an item lying over an edge takes the press.
Hit DesignModel::hit(double x, double y) const {
  double top = 0;
  std::vector<double> tops;
  for (size_t b = 0; b < layout_.bands.size(); ++b) {
    tops.push_back(top);
    top += band_extent(b);
  }
  // Items from the front: the last band's last item is drawn last.
  for (size_t b = layout_.bands.size(); b-- > 0;) {
    const auto& items = layout_.bands[b].items;
    for (size_t i = items.size(); i-- > 0;) {
      const Item& it = items[i];
      // Ends are put in order, so an item with a negative width or height still has a proper box.
      double x1 = it.x, y1 = tops[b] + it.y, x2 = it.x + it.w, y2 = y1 + it.h;
      if (x2 < x1) std::swap(x1, x2);
      if (y2 < y1) std::swap(y1, y2);
      // A line is as easy to hit as a thin item.
      const double reach = it.type == ItemType::Line ? 0.8 : 0;
      if (x >= x1 - reach && x <= x2 + reach && y >= y1 - reach && y <= y2 + reach)
        return {Hit::Kind::Item, {b, i}};
    }
  }
  for (size_t b = 0; b < layout_.bands.size(); ++b) {
    const double bottom = tops[b] + band_extent(b);
    if (std::abs(y - bottom) <= kEdgeReach) return {Hit::Kind::BandEdge, {b, 0}};
  }
  // A band body is hit only within the canvas, from 0 to the bottom of the last band.
  if (y >= 0 && y < top) {
    if (auto b = band_at(y)) return {Hit::Kind::Band, {*b, 0}};
  }
  return {};
}

// --- Selection ----------------------------------------------------------------------------

bool DesignModel::selected(ItemRef ref) const {
  return std::find(selection_.begin(), selection_.end(), ref) != selection_.end();
}

// A reference to a band or item that does not exist is ignored. Add never duplicates, and Toggle
// removes an item that is already selected.
void DesignModel::select(ItemRef ref, SelectHow how) {
  if (ref.band >= layout_.bands.size() || ref.item >= layout_.bands[ref.band].items.size()) return;
  const auto at = std::find(selection_.begin(), selection_.end(), ref);
  switch (how) {
    case SelectHow::Only:
      selection_.assign(1, ref);
      break;
    case SelectHow::Add:
      if (at == selection_.end()) selection_.push_back(ref);
      break;
    case SelectHow::Toggle:
      if (at == selection_.end()) {
        selection_.push_back(ref);
      } else {
        selection_.erase(at);
      }
      break;
  }
}

void DesignModel::select_all() {
  selection_.clear();
  for (size_t b = 0; b < layout_.bands.size(); ++b)
    for (size_t i = 0; i < layout_.bands[b].items.size(); ++i) selection_.push_back({b, i});
}

// Touching the rectangle counts. With Only, the old selection is cleared first and every touched
// item is added; Toggle flips each touched item.
void DesignModel::select_rect(double x1, double y1, double x2, double y2, SelectHow how) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  if (how == SelectHow::Only) selection_.clear();
  for (size_t b = 0; b < layout_.bands.size(); ++b) {
    const double top = band_top(b);
    for (size_t i = 0; i < layout_.bands[b].items.size(); ++i) {
      const Item& it = layout_.bands[b].items[i];
      const double ix1 = std::min(it.x, it.x + it.w), ix2 = std::max(it.x, it.x + it.w);
      const double iy1 = top + std::min(it.y, it.y + it.h), iy2 = top + std::max(it.y, it.y + it.h);
      if (ix2 >= x1 && ix1 <= x2 && iy2 >= y1 && iy1 <= y2)
        select({b, i}, how == SelectHow::Toggle ? SelectHow::Toggle : SelectHow::Add);
    }
  }
}

// Removes references that undo or redo have left pointing past the end of a band.
void DesignModel::drop_invalid_selection() {
  std::erase_if(selection_, [this](ItemRef r) {
    return r.band >= layout_.bands.size() || r.item >= layout_.bands[r.band].items.size();
  });
}

// --- Gestures -----------------------------------------------------------------------------

void DesignModel::click(double x, double y, SelectHow how) {
  // A click on empty space clears the selection only for Only; Add and Toggle keep it.
  const Hit h = hit(x, y);
  if (h.kind == Hit::Kind::Item) {
    select(h.ref, how);
  } else if (how == SelectHow::Only) {
    selection_.clear();
  }
}

// The press point decides the gesture. For an edge, the band's top at 40, a release at 62.3 and a
// grid of 5 give snap(22.3) = 20 mm.
bool DesignModel::drag(double x1, double y1, double x2, double y2) {
  const Hit h = hit(x1, y1);
  switch (h.kind) {
    case Hit::Kind::Item:
      // Dragging an unselected item first makes it the only selection, so the whole old selection
      // does not move with it.
      if (!selected(h.ref)) select(h.ref);
      return move_selection(x2 - x1, y2 - y1);
    case Hit::Kind::BandEdge:
      return set_band_height(h.ref.band, snap(std::max(0.0, y2 - band_top(h.ref.band))));
    case Hit::Kind::Band:
    case Hit::Kind::Nothing:
      select_rect(x1, y1, x2, y2);
      // Rubber-band selection records no change, so it returns true without a history entry.
      error_.clear();
      return true;
  }
  return true;
}

bool DesignModel::drop_field(const std::string& name, const std::string& picture, double x,
                             double y) {
  // The drop point is given in canvas coordinates and made relative to the top of the band it
  // lands in.
  const auto band = band_at(y);
  if (!band) return refuse("the layout has no band to place the field in");
  return insert_field(*band, x, y - band_top(*band), name, picture);
}

// --- Commands -----------------------------------------------------------------------------

Item* DesignModel::at(Layout& l, ItemRef r) const { return &l.bands[r.band].items[r.item]; }

// Returns false so that commands can end with `return refuse(...)`.
bool DesignModel::refuse(std::string why) {
  error_ = std::move(why);
  return false;
}

bool DesignModel::need_selection() {
  return selection_.empty() ? refuse("nothing is selected") : true;
}

// The first broken limit is returned as the message; an empty string means the layout may be
// committed.
std::string DesignModel::refusal(const Layout& l) {
  for (const std::string* s : {&l.name, &l.type, &l.filter, &l.order, &l.printer, &l.font.family})
    if (s->size() > kMaxTextBytes) return "a text of the report would be too long";
  if (!in(l.font.size, 2, 144)) return "a font size must be from 2 to 144 points";
  if (!in(l.page_width, 20, 2000) || !in(l.page_height, 20, 2000))
    return "the page must be from 20 to 2000 mm each way";
  if (!in(l.margin_left, 0, 500) || !in(l.margin_top, 0, 500) || !in(l.margin_right, 0, 500) ||
      !in(l.margin_bottom, 0, 500))
    return "a margin must be from 0 to 500 mm";
  // At least 5 mm must stay between the margins: a 210 mm page with margins of 100 and 106 (206 ≥
  // 205) is refused.
  if (l.margin_left + l.margin_right >= l.page_width - 5 ||
      l.margin_top + l.margin_bottom >= l.page_height - 5)
    return "the margins would leave no room on the page";
  if (l.bands.size() > kMaxBands) return "the layout would have too many bands";
  size_t total = 0;
  for (const Band& b : l.bands) {
    if (!in(b.height, 0, 2000)) return "a band's height must be from 0 to 2000 mm";
    if (b.group.size() > kMaxTextBytes) return "a group expression would be too long";
    if ((b.kind == BandKind::GroupHeader || b.kind == BandKind::GroupFooter) && b.group.empty())
      return "a group band needs its group expression";
    if (b.items.size() > kMaxItemsPerBand) return "a band would have too many items";
    total += b.items.size();
    if (total > kMaxItems) return "the layout would have too many items";
    for (const Item& it : b.items)
      if (std::string why = item_refusal(it); !why.empty()) return why;
  }
  // The written file's size, measured only when it could come near the cap.
  if (rough_json_bytes(l) > static_cast<double>(kMaxLayoutBytes) / 2 &&
      layout_json(l).size() > kMaxLayoutBytes)
    return "the layout file would be too large";
  return {};
}

// A refused layout changes nothing but error_. On success, the redo tail after position_ is
// discarded before the new step is appended.
bool DesignModel::commit(Layout next, std::vector<ItemRef> selection) {
  if (std::string why = refusal(next); !why.empty()) return refuse(std::move(why));
  error_.clear();
  history_.resize(position_);
  if (saved_ > position_) saved_ = kNeverSaved;  // the saved state can no longer be reached
  history_.push_back({std::move(layout_), std::move(next), selection_, selection});
  layout_ = history_.back().after;
  selection_ = std::move(selection);
  ++position_;
  return true;
}

// The grid is snapped with std::round: with a grid of 5, 12.4 gives 10 and 12.5 gives 15. A grid
// of 0 or less leaves values as they are.
double DesignModel::snap(double v) const {
  if (grid_ <= 0) return v;
  return std::round(v / grid_) * grid_;
}

// Only the position is snapped; the size is kept. The new item becomes the only selection.
bool DesignModel::insert_item(size_t band, Item item) {
  if (band >= layout_.bands.size()) return refuse("there is no such band");
  item.x = snap(item.x);
  item.y = snap(item.y);
  Layout next = layout_;
  next.bands[band].items.push_back(std::move(item));
  const ItemRef placed{band, next.bands[band].items.size() - 1};
  return commit(std::move(next), {placed});
}

// A new field is 30 by 5 and uses the layout's font.
bool DesignModel::insert_field(size_t band, double x, double y, const std::string& name,
                               const std::string& picture) {
  if (band >= layout_.bands.size()) return refuse("there is no such band");
  Item it;
  it.type = ItemType::Field;
  it.name = name;
  it.picture = picture;
  it.font = layout_.font;
  it.x = x;
  it.y = y;
  it.w = 30;
  it.h = 5;
  return insert_item(band, std::move(it));
}

bool DesignModel::delete_selection() {
  if (!need_selection()) return false;
  Layout next = layout_;
  std::vector<ItemRef> doomed = selection_;
  std::sort(doomed.rbegin(), doomed.rend());  // from the back, so earlier indexes stay valid
  for (ItemRef r : doomed) {
    auto& items = next.bands[r.band].items;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(r.item));
  }
  return commit(std::move(next), {});
}

bool DesignModel::move_selection(double dx, double dy) {
  if (!need_selection()) return false;
  // The first selected item lands on the grid; the others keep their places relative to it.
  const Item& first = item(selection_.front());
  dx = snap(first.x + dx) - first.x;
  dy = snap(first.y + dy) - first.y;
  if (dx == 0 && dy == 0) {  // moved less than half a grid step: nothing to record
    error_.clear();
    return true;
  }
  Layout next = layout_;
  for (ItemRef r : selection_) {
    at(next, r)->x += dx;
    at(next, r)->y += dy;
  }
  return commit(std::move(next), selection_);
}

// Sizes are snapped. An item with a size is kept at least one grid step, or 0.1 without a grid; a
// line may end with a width or height of 0.
bool DesignModel::resize_selection(double dw, double dh) {
  if (!need_selection()) return false;
  Layout next = layout_;
  for (ItemRef r : selection_) {
    Item* it = at(next, r);
    it->w = snap(it->w + dw);
    it->h = snap(it->h + dh);
    if (has_size(it->type)) {
      it->w = std::max(it->w, grid_ > 0 ? grid_ : 0.1);
      it->h = std::max(it->h, grid_ > 0 ? grid_ : 0.1);
    }
  }
  return commit(std::move(next), selection_);
}

bool DesignModel::set_band_height(size_t band, double height) {
  if (band >= layout_.bands.size()) return refuse("there is no such band");
  Layout next = layout_;
  next.bands[band].height = height;
  return commit(std::move(next), selection_);
}

// Left, Right, Top and Bottom align to the extreme of the selection; Center and Middle use the
// first selected item's centre. Vertical targets are worked out on the canvas and converted back
// into each item's band, so an item at y 5 in a band whose top is 40 sets Top to 45, and an item
// in the first band then gets y 45.
bool DesignModel::align(AlignHow how) {
  if (selection_.size() < 2) return refuse("select two items or more to align them");
  // Vertical alignment across bands works on canvas heights.
  auto top = [this](ItemRef r) { return band_top(r.band) + item(r).y; };
  const Item& anchor = item(selection_.front());
  const double anchor_top = top(selection_.front());
  double target = 0;
  switch (how) {
    case AlignHow::Left:
      target = std::numeric_limits<double>::max();
      for (ItemRef r : selection_) target = std::min(target, item(r).x);
      break;
    case AlignHow::Right:
      target = std::numeric_limits<double>::lowest();
      for (ItemRef r : selection_) target = std::max(target, item(r).x + item(r).w);
      break;
    case AlignHow::Top:
      target = std::numeric_limits<double>::max();
      for (ItemRef r : selection_) target = std::min(target, top(r));
      break;
    case AlignHow::Bottom:
      target = std::numeric_limits<double>::lowest();
      for (ItemRef r : selection_) target = std::max(target, top(r) + item(r).h);
      break;
    case AlignHow::Center:
      target = anchor.x + anchor.w / 2;
      break;
    case AlignHow::Middle:
      target = anchor_top + anchor.h / 2;
      break;
  }
  Layout next = layout_;
  for (ItemRef r : selection_) {
    Item* it = at(next, r);
    const double band_y = band_top(r.band);
    switch (how) {
      case AlignHow::Left:
        it->x = target;
        break;
      case AlignHow::Right:
        it->x = target - it->w;
        break;
      case AlignHow::Center:
        it->x = target - it->w / 2;
        break;
      case AlignHow::Top:
        it->y = target - band_y;
        break;
      case AlignHow::Bottom:
        it->y = target - it->h - band_y;
        break;
      case AlignHow::Middle:
        it->y = target - it->h / 2 - band_y;
        break;
    }
  }
  return commit(std::move(next), selection_);
}

// The first selected item's size is copied before the loop. Width sets only widths, Height sets
// only heights, and any other choice sets both.
bool DesignModel::same_size(SizeHow how) {
  if (selection_.size() < 2) return refuse("select two items or more to size them alike");
  const Item anchor = item(selection_.front());
  Layout next = layout_;
  for (ItemRef r : selection_) {
    if (how != SizeHow::Height) at(next, r)->w = anchor.w;
    if (how != SizeHow::Width) at(next, r)->h = anchor.h;
  }
  return commit(std::move(next), selection_);
}

// Items keep their order by start, and the first start and the last end stay fixed while the gaps
// between items are made equal. Across, items at x 0, 15 and 50, each 10 wide, give a gap of (60 −
// 0 − 30) / 2 = 15 and x values 0, 25 and 50. Items that overlap give a negative gap.
bool DesignModel::spread(Direction d) {
  if (selection_.size() < 3) return refuse("select three items or more to spread them");
  const bool across = d == Direction::Across;
  auto start = [&](ItemRef r) { return across ? item(r).x : band_top(r.band) + item(r).y; };
  auto size = [&](ItemRef r) { return across ? item(r).w : item(r).h; };
  std::vector<ItemRef> order = selection_;
  std::stable_sort(order.begin(), order.end(),
                   [&](ItemRef a, ItemRef b) { return start(a) < start(b); });
  double used = 0;
  for (ItemRef r : order) used += size(r);
  const double first = start(order.front());
  const double last_end = std::max(first, start(order.back()) + size(order.back()));
  const double gap = (last_end - first - used) / static_cast<double>(order.size() - 1);
  Layout next = layout_;
  double pos = first;
  for (ItemRef r : order) {
    Item* it = at(next, r);
    if (across) {
      it->x = pos;
    } else {
      it->y = pos - band_top(r.band);
    }
    pos += size(r) + gap;
  }
  return commit(std::move(next), selection_);
}

namespace {
// Moves the selected items of each band to its front (the end) or back (the start), keeping
// their order among themselves; gives the new places of the selection.
std::vector<ItemRef> restack(Layout& l, const std::vector<ItemRef>& sel, bool front) {
  // `out` is indexed like `sel`, so each selected reference gets its new place in the same slot.
  std::vector<ItemRef> out(sel.size());
  for (size_t b = 0; b < l.bands.size(); ++b) {
    if (std::none_of(sel.begin(), sel.end(), [b](ItemRef r) { return r.band == b; })) continue;
    std::vector<Item> picked, rest;
    std::vector<size_t> picked_at;  // indexes into sel
    for (size_t i = 0; i < l.bands[b].items.size(); ++i) {
      const auto s = std::find(sel.begin(), sel.end(), ItemRef{b, i});
      if (s != sel.end()) {
        picked.push_back(std::move(l.bands[b].items[i]));
        picked_at.push_back(static_cast<size_t>(s - sel.begin()));
      } else {
        rest.push_back(std::move(l.bands[b].items[i]));
      }
    }
    // At the front, the picked items follow the rest: in a band of four with one selected, the
    // selected item moves to index 3.
    const size_t base = front ? rest.size() : 0;
    for (size_t k = 0; k < picked.size(); ++k) out[picked_at[k]] = {b, base + k};
    auto& items = l.bands[b].items;
    items.clear();
    if (front) {
      items = std::move(rest);
      for (Item& it : picked) items.push_back(std::move(it));
    } else {
      items = std::move(picked);
      for (Item& it : rest) items.push_back(std::move(it));
    }
  }
  return out;
}
}  // namespace

bool DesignModel::bring_forward() {
  if (!need_selection()) return false;
  Layout next = layout_;
  auto sel = restack(next, selection_, true);
  return commit(std::move(next), std::move(sel));
}

bool DesignModel::send_back() {
  if (!need_selection()) return false;
  Layout next = layout_;
  auto sel = restack(next, selection_, false);
  return commit(std::move(next), std::move(sel));
}

// The item is replaced whole; its values are checked by commit through item_refusal.
bool DesignModel::set_item(ItemRef ref, const Item& item) {
  if (ref.band >= layout_.bands.size() || ref.item >= layout_.bands[ref.band].items.size())
    return refuse("there is no such item");
  Layout next = layout_;
  *at(next, ref) = item;
  return commit(std::move(next), selection_);
}

ReportProperties DesignModel::properties() const {
  const Layout& l = layout_;
  return {l.name,          l.type,        l.filter,      l.order,      l.printer,
          l.page_width,    l.page_height, l.margin_left, l.margin_top, l.margin_right,
          l.margin_bottom, l.landscape,   l.font};
}

// Only page, font and report settings change; bands and items are kept.
bool DesignModel::set_properties(const ReportProperties& p) {
  Layout next = layout_;
  next.name = p.name;
  next.type = p.type;
  next.filter = p.filter;
  next.order = p.order;
  next.printer = p.printer;
  next.page_width = p.page_width;
  next.page_height = p.page_height;
  next.margin_left = p.margin_left;
  next.margin_top = p.margin_top;
  next.margin_right = p.margin_right;
  next.margin_bottom = p.margin_bottom;
  next.landscape = p.landscape;
  next.font = p.font;
  return commit(std::move(next), selection_);
}

// The clipboard holds copies in band and item order, each with the band it came from. Copying
// records no history.
bool DesignModel::copy() {
  if (!need_selection()) return false;
  clipboard_.clear();
  std::vector<ItemRef> sorted = selection_;
  std::sort(sorted.begin(), sorted.end());
  for (ItemRef r : sorted) clipboard_.emplace_back(r.band, item(r));
  error_.clear();
  return true;
}

// delete_selection runs only when the copy succeeded.
bool DesignModel::cut() { return copy() && delete_selection(); }

// Items go into the given band, or else into the band they came from, clamped to the last band.
// The clipboard is kept, so pasting can be repeated.
bool DesignModel::paste(std::optional<size_t> band) {
  if (clipboard_.empty()) return refuse("there is nothing to paste");
  if (band && *band >= layout_.bands.size()) return refuse("there is no such band");
  if (layout_.bands.empty()) return refuse("the layout has no band to paste into");
  Layout next = layout_;
  std::vector<ItemRef> sel;
  for (const auto& [from, it] : clipboard_) {
    const size_t b = band ? *band : std::min(from, next.bands.size() - 1);
    next.bands[b].items.push_back(it);
    sel.push_back({b, next.bands[b].items.size() - 1});
  }
  return commit(std::move(next), std::move(sel));
}

// --- History ------------------------------------------------------------------------------

bool DesignModel::undo() {
  // Steps back one entry and restores its before layout and selection.
  if (!can_undo()) return refuse("there is nothing to undo");
  --position_;
  layout_ = history_[position_].before;
  selection_ = history_[position_].selection_before;
  drop_invalid_selection();
  error_.clear();
  return true;
}

bool DesignModel::redo() {
  if (!can_redo()) return refuse("there is nothing to redo");
  layout_ = history_[position_].after;
  selection_ = history_[position_].selection_after;
  ++position_;
  drop_invalid_selection();
  error_.clear();
  return true;
}

// Clears the history and marks position 0 as the saved state.
void DesignModel::reset(Layout layout) {
  layout_ = std::move(layout);
  selection_.clear();
  history_.clear();
  position_ = saved_ = 0;
  error_.clear();
}

// --- Checks -------------------------------------------------------------------------------

std::vector<std::string> DesignModel::check(const std::string& level_string) const {
  // The layout is only read; every problem found is returned as a message. A filter starting with
  // '=' is parsed without the '='.
  std::vector<std::string> out;
  auto parses = [&out](const std::string& text, const std::string& where) {
    const Expression e = Expression::parse(text);
    if (!e.ok()) out.push_back(where + ": " + e.error().message);
  };
  if (!is_blank(layout_.filter)) {
    if (layout_.filter[0] == '=') {
      parses(layout_.filter.substr(1), "The filter's expression");
    } else {
      parses(layout_.filter, "The filter");
    }
  }
  for (const PrintView::OrderPart& part : PrintView::split_order(layout_.order))
    parses(part.expression, "The order part \"" + part.expression + "\"");
  std::vector<std::string> names;
  for (const DictionaryEntry& e : parse_dictionary(level_string))
    if (e.kind == 2) names.push_back(e.name);
  for (size_t b = 0; b < layout_.bands.size(); ++b) {
    const Band& band = layout_.bands[b];
    const std::string where =
        "The " + std::string(band_name(band.kind)) + " band " + std::to_string(b + 1);
    if (!band.group.empty()) parses(band.group, where + "'s group");
    for (size_t i = 0; i < band.items.size(); ++i) {
      const Item& it = band.items[i];
      const std::string item_where = where + ", item " + std::to_string(i + 1);
      if (it.type == ItemType::Expr) parses(it.expr, item_where);
      if (!is_blank(it.hide_if)) parses(it.hide_if, item_where + "'s hide-if");
      if (it.type == ItemType::Field && !level_string.empty() &&
          std::find(names.begin(), names.end(), it.name) == names.end())
        out.push_back(item_where + ": \"" + it.name + "\" is not in the report's dictionary");
    }
  }
  return out;
}

// True when the report names a type but has a blank filter.
bool DesignModel::typed_without_filter() const {
  return !is_blank(layout_.type) && is_blank(layout_.filter);
}

}  // namespace tarnuvo::report
