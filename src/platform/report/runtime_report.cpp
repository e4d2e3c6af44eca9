/*
 * Turns a loaded layout and a stream of records into pages of drawing operations. PROCESSDATA
 * drives a private Producer: begin opens the first page with the title and page header. For each
 * fetched record, the group values are compared with the previous record's; footers and headers
 * are printed from the first level that changed, and then the details. end draws the last page
 * footer and fills in page numbers once the total is known. Producer keeps the current vertical
 * position y_, the region being drawn, and caches of parsed expressions and decoded pictures. It
 * stops at the page cap or the held-bytes bound and leaves a note saying so.
 */
#include "platform/report/runtime_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "platform/core/datetime.h"
#include "platform/core/picture.h"

namespace tarnuvo::report {

// Opens without following a final link and without blocking on a fifo. The type and size then come
// from fstat on the opened descriptor, so they describe the very file that is read.
bool read_image_file(const std::string& path, QByteArray& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  // Anything that is not a regular file, or is larger than kMaxImageFileBytes, is refused before
  // any byte is read.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxImageFileBytes;
  if (ok) {
    bytes.resize(static_cast<qsizetype>(st.st_size));
    qsizetype done = 0;
    // Reads until the size fstat reported is filled. A read returning 0 (the file shrank) or an
    // error other than EINTR ends with false.
    while (ok && done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      done += n > 0 ? n : 0;
    }
  }
  ::close(fd);
  // When false, bytes may hold a partly read file.
  return ok;
}

namespace {

// Text is measured on an image at this resolution, so sizes in millimetres convert as pixels /
// (1200 / 25.4).
constexpr double kMeasureDpi = 1200;
constexpr double kMmPerInch = 25.4;
// Images larger than this are refused (a layout is untrusted).
constexpr int kMaxImageSide = 6000;

int item_flags(const Item& it) { return text_flags(it.align, it.valign, it.wrap || it.grow); }

bool is_text_item(ItemType t) {
  return t == ItemType::Text || t == ItemType::Field || t == ItemType::Expr ||
         t == ItemType::Page || t == ItemType::Date;
}

// Lays bands out on pages.
class Producer {
 public:
  Producer(const Layout& layout, const Bindings& bindings, Document& doc,
           std::vector<std::string>& notes, size_t max_held)
      : l_(layout),
        b_(bindings),
        doc_(doc),
        notes_(notes),
        max_held_(max_held),
        measure_(1, 1, QImage::Format_ARGB32) {
    // 1200 dpi is 1200 / 25.4 * 1000 = 47244.09 dots per metre, rounded to 47244, so the measuring
    // image's font metrics match kMeasureDpi.
    const int dpm = static_cast<int>(kMeasureDpi / kMmPerInch * 1000 + 0.5);
    measure_.setDotsPerMeterX(dpm);
    measure_.setDotsPerMeterY(dpm);
    // The document is reset, so every run starts with no pages and takes its geometry from the
    // layout.
    doc_ = Document();
    doc_.width = l_.page_width;
    doc_.height = l_.page_height;
    doc_.landscape = l_.landscape;
    doc_.margin_left = l_.margin_left;
    doc_.margin_top = l_.margin_top;
    doc_.margin_right = l_.margin_right;
    doc_.margin_bottom = l_.margin_bottom;
    for (const Band& b : l_.bands) {
      // The tallest page footer band is reserved at the bottom of every page.
      if (b.kind == BandKind::PageFooter) footer_height_ = std::max(footer_height_, b.height);
      // Group levels are ordered by the first band naming each group, outermost first. Each group
      // expression is taken once, however many bands use it.
      if (b.kind == BandKind::GroupHeader || b.kind == BandKind::GroupFooter) {
        if (std::find(groups_.begin(), groups_.end(), b.group) == groups_.end())
          groups_.push_back(b.group);
      }
    }
    group_exprs_.reserve(groups_.size());
    for (const std::string& g : groups_) group_exprs_.push_back(Expression::parse(g));
    // Clamped to half the printable height so the body keeps room. For example, a 297 mm page with
    // 10 mm margins allows at most 138.5 mm of footer.
    footer_height_ =
        std::min(footer_height_, (l_.page_height - l_.margin_top - l_.margin_bottom) / 2);
    doc_.footer_height = footer_height_;
  }

  bool stopped() const { return stopped_; }
  size_t group_count() const { return groups_.size(); }

  // The groups' values now.
  std::vector<std::string> group_values() const {
    std::vector<std::string> v;
    for (const Expression& e : group_exprs_) {
      EvalResult r = e.evaluate(b_);
      // A group whose expression fails to evaluate gets empty text, which is compared like any
      // other value.
      v.push_back(r.ok() ? r.value.text() : std::string());
    }
    return v;
  }

  void begin() {
    start_page();
    for (const Band& b : l_.bands)
      if (b.kind == BandKind::Title) place(b);
    page_header();
    // Cleared after the title and page header, so the first body band is put on this page even if
    // it overflows.
    body_started_ = false;
  }

  // Group headers of levels from..end, outer first.
  void headers(size_t from) {
    for (size_t g = from; g < groups_.size(); ++g)
      for (const Band& b : l_.bands)
        if (b.kind == BandKind::GroupHeader && b.group == groups_[g]) place(b);
  }
  // Group footers of levels end-1..from, inner first.
  void footers(size_t from) {
    // Counts down from the innermost level to `from`. With levels [a, b] and from 0, the b footer
    // prints before the a footer.
    for (size_t g = groups_.size(); g-- > from;)
      for (const Band& b : l_.bands)
        if (b.kind == BandKind::GroupFooter && b.group == groups_[g]) place(b);
  }
  void details() {
    for (const Band& b : l_.bands)
      if (b.kind == BandKind::Detail) place(b);
  }
  void summary() {
    for (const Band& b : l_.bands)
      if (b.kind == BandKind::Summary) place(b);
  }

  void end() {
    // The last page gets its footer here. Each page-number text is filled afterwards: on page
    // index 2 of 5, "Page {n} of {m}" becomes "Page 3 of 5".
    if (!doc_.pages.empty()) finish_page();
    const std::string total = std::to_string(doc_.pages.size());
    for (const auto& [page, op] : numbered_) {
      std::string& t = doc_.pages[page].ops[op].text;
      replace_all(t, "{n}", std::to_string(page + 1));
      replace_all(t, "{m}", total);
    }
  }

 private:
  static void replace_all(std::string& t, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not replaced again.
    for (size_t p = t.find(from); p != std::string::npos; p = t.find(from, p + to.size()))
      t.replace(p, from.size(), to);
  }

  double bottom_limit() const { return l_.page_height - l_.margin_bottom - footer_height_; }

  void start_page() {
    // At the cap, the current last page stays last and stopped_ ends all further placing. The note
    // is added only the first time.
    if (doc_.pages.size() >= kMaxPages) {
      if (!stopped_)
        notes_.push_back("The report was stopped at " + std::to_string(kMaxPages) + " pages.");
      stopped_ = true;
      return;
    }
    doc_.pages.emplace_back();
    y_ = l_.margin_top;
    in_page_ = true;
  }

  void finish_page() {
    // Keeps a page from getting its footer twice.
    if (!in_page_) return;
    // The page footer at the bottom of the page.
    const double saved = y_;
    // The footer is drawn at the fixed bottom position in the PageFooter region. Then y_ and the
    // region are restored, so body placement continues where it was.
    y_ = l_.page_height - l_.margin_bottom - footer_height_;
    region_ = DrawOp::PageFooter;
    for (const Band& b : l_.bands)
      if (b.kind == BandKind::PageFooter) draw(b, footer_height_, doc_.pages.back());
    region_ = DrawOp::Body;
    y_ = saved;
    in_page_ = false;
  }

  void new_page() {
    finish_page();
    start_page();
    if (stopped_) return;
    page_header();
    body_started_ = false;
  }

  void page_header() {
    region_ = DrawOp::PageHeader;
    for (const Band& b : l_.bands)
      if (b.kind == BandKind::PageHeader) place(b);
    region_ = DrawOp::Body;
  }

  std::string item_text(const Item& it, bool& numbered) const {
    numbered = false;
    switch (it.type) {
      case ItemType::Text:
        return it.text;
      case ItemType::Page:
        numbered = true;
        return it.text.empty() ? "Page {n} of {m}" : it.text;
      case ItemType::Date:
        // Without a picture, a default picture formats today's date.
        return format_picture(it.picture.empty() ? "@D17" : it.picture, Value(today()));
      case ItemType::Field: {
        EvalResult r = b_.get(it.name);
        // A field the bindings cannot supply prints nothing.
        if (!r.ok()) return {};
        return it.picture.empty() ? r.value.text() : format_picture(it.picture, r.value);
      }
      case ItemType::Expr: {
        // Parsed expressions are cached by their source text in exprs_, a cache shared with
        // hide-if expressions.
        auto found = exprs_.find(it.expr);
        if (found == exprs_.end())
          found = exprs_.emplace(it.expr, Expression::parse(it.expr)).first;
        EvalResult r = found->second.evaluate(b_);
        if (!r.ok()) return {};
        return it.picture.empty() ? r.value.text() : format_picture(it.picture, r.value);
      }
      default:
        return {};
    }
  }

  bool hidden(const Item& it) const {
    if (it.hide_if.empty()) return false;
    auto found = exprs_.find(it.hide_if);
    if (found == exprs_.end())
      found = exprs_.emplace(it.hide_if, Expression::parse(it.hide_if)).first;
    EvalResult r = found->second.evaluate(b_);
    // Only an expression that evaluates and is true hides the item; a failing one leaves the item
    // shown.
    return r.ok() && is_true(r.value);
  }

  double measure(const Item& it, const std::string& text) const {
    const double px_per_mm = kMeasureDpi / kMmPerInch;
    QFontMetricsF fm(qfont(it.font), const_cast<QImage*>(&measure_));
    // The item's width in pixels, with an effectively unbounded height, gives the wrapped text's
    // full height. That height is converted back to millimetres.
    const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1.0, it.w * px_per_mm), 1e7),
                                     item_flags(it), QString::fromStdString(text));
    return r.height() / px_per_mm;
  }

  QImage image(const Item& it) const {
    // Pictures are cached by file name, failed ones too, so each name is read at most once per
    // run. Each decoded picture's bytes count toward held_.
    auto found = images_.find(it.text);
    if (found != images_.end()) return found->second;
    QImage img;
    QByteArray bytes;
    if (!l_.folder.empty() && read_image_file(l_.folder + "/" + it.text, bytes)) {
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer);
      const QSize s = reader.size();
      // The size from the picture's header is checked before decoding, so a picture wider or
      // taller than kMaxImageSide is not decoded.
      if (s.isValid() && s.width() <= kMaxImageSide && s.height() <= kMaxImageSide)
        img = reader.read();
    }
    images_.emplace(it.text, img);
    held_ += static_cast<size_t>(img.sizeInBytes());
    return img;
  }

  struct Placed {
    const Item* item;
    std::string text;
    bool numbered;
    double h;
  };

  // Prints a band at the current position, starting a page when it does not fit.
  void place(const Band& band) {
    if (stopped_) return;
    std::vector<Placed> items;
    double height = band.height;
    // The band's height grows to the lowest bottom of its shown items, including text grown by
    // measuring.
    for (const Item& it : band.items) {
      if (hidden(it)) continue;
      Placed p{&it, {}, false, it.h};
      if (is_text_item(it.type)) {
        p.text = item_text(it, p.numbered);
        if (it.grow && !p.text.empty()) p.h = std::max(p.h, measure(it, p.text));
      }
      height = std::max(height, it.y + std::max(0.0, p.h));
      items.push_back(std::move(p));
    }
    // A page break happens only after a body band is on this page. Otherwise a band too tall for
    // an empty page would start page after page; it is clipped instead.
    if (y_ + height > bottom_limit() + 1e-9 && body_started_) {
      new_page();
      if (stopped_) return;
    }
    const double room = bottom_limit() - y_;
    // For example, with 40 mm left and a 60 mm band, the band is drawn 40 mm tall and its items
    // are cut at the bottom.
    if (height > room) height = std::max(0.0, room);  // taller than a page: clipped
    draw_items(items, height, doc_.pages.back());
    y_ += height;
    if (band.kind != BandKind::PageHeader && band.kind != BandKind::Title) body_started_ = true;
  }

  // Used for page footers: the height is given, and there is no growing or page breaking.
  void draw(const Band& band, double height, Page& page) {
    std::vector<Placed> items;
    for (const Item& it : band.items) {
      if (hidden(it)) continue;
      Placed p{&it, {}, false, it.h};
      if (is_text_item(it.type)) p.text = item_text(it, p.numbered);
      items.push_back(std::move(p));
    }
    draw_items(items, height, page);
  }

  // Counts what the drawings from `first` on hold; beyond max_held_ production stops.
  void count_held(const Page& page, size_t first) {
    for (size_t i = first; i < page.ops.size(); ++i) {
      const DrawOp& op = page.ops[i];
      // Estimates each new operation's bytes as the struct plus the capacities of its strings.
      held_ += sizeof(DrawOp) + op.text.capacity() + op.fill.capacity() + op.font.family.capacity();
    }
    // The note is added once; the size is given in whole MB.
    if (held_ > max_held_ && !stopped_) {
      notes_.push_back("The report was stopped at page " + std::to_string(doc_.pages.size()) +
                       ": its pages hold more than " + std::to_string(max_held_ >> 20) + " MB.");
      stopped_ = true;
    }
  }

  void draw_items(const std::vector<Placed>& items, double height, Page& page) {
    const size_t first = page.ops.size();
    draw_each(items, height, page);
    count_held(page, first);
  }

  void draw_each(const std::vector<Placed>& items, double height, Page& page) {
    const double x0 = l_.margin_left, y0 = y_;
    for (const Placed& p : items) {
      const Item& it = *p.item;
      // Items starting at or below the clipped height are dropped; the rest are cut to it.
      if (it.y >= height) continue;
      const double h = std::min(p.h, height - it.y);
      const QRectF r(x0 + it.x, y0 + it.y, it.w, h);
      DrawOp op;
      op.region = region_;
      op.rect = r;
      op.pen = it.pen;
      switch (it.type) {
        case ItemType::Line:
          op.kind = DrawOp::Line;
          // A line runs from the item's top-left corner to its bottom-right corner, so a zero
          // width or height gives a vertical or horizontal line.
          op.rect = QRectF(QPointF(x0 + it.x, y0 + it.y),
                           QPointF(x0 + it.x + it.w, y0 + it.y + std::min(it.h, height - it.y)));
          page.ops.push_back(std::move(op));
          continue;
        case ItemType::Box:
          op.kind = DrawOp::Box;
          op.fill = it.fill;
          page.ops.push_back(std::move(op));
          continue;
        case ItemType::Image:
          op.kind = DrawOp::Image;
          op.image = image(it);
          // A picture that could not be read is left out entirely, borders included.
          if (!op.image.isNull()) page.ops.push_back(std::move(op));
          continue;
        default:
          break;
      }
      // Empty text draws no text operation, but its borders are still drawn.
      if (!p.text.empty()) {
        op.kind = DrawOp::Text;
        op.text = p.text;
        op.font = it.font;
        op.align = it.align;
        op.valign = it.valign;
        op.wrap = it.wrap || it.grow;
        if (p.numbered) {
          op.numbering = op.text;
          // Records the page index and the index this operation is about to take; end uses them to
          // fill in the numbers.
          numbered_.emplace_back(doc_.pages.size() - 1, page.ops.size());
        }
        page.ops.push_back(std::move(op));
      }
      // Borders are lines along the item's clipped rectangle, drawn with the item's pen.
      auto border = [&](bool on, QPointF a, QPointF b) {
        if (!on) return;
        DrawOp line;
        line.kind = DrawOp::Line;
        line.region = region_;
        line.rect = QRectF(a, b);
        line.pen = it.pen;
        page.ops.push_back(std::move(line));
      };
      border(it.border_left, r.topLeft(), r.bottomLeft());
      border(it.border_top, r.topLeft(), r.topRight());
      border(it.border_right, r.topRight(), r.bottomRight());
      border(it.border_bottom, r.bottomLeft(), r.bottomRight());
    }
  }

  const Layout& l_;
  const Bindings& b_;
  Document& doc_;
  std::vector<std::string>& notes_;
  const size_t max_held_;
  QImage measure_;
  std::vector<std::string> groups_;
  std::vector<Expression> group_exprs_;
  // Mutable because the const text and hide-if methods fill these caches.
  mutable std::map<std::string, Expression> exprs_;
  mutable std::map<std::string, QImage> images_;
  std::vector<std::pair<size_t, size_t>> numbered_;  // (page, op) of page-number texts
  double footer_height_ = 0;
  DrawOp::Region region_ = DrawOp::Body;  // of the band being placed
  double y_ = 0;
  bool in_page_ = false;
  bool body_started_ = false;
  bool stopped_ = false;
  mutable size_t held_ = 0;  // bytes the pages hold (see count_held)
};

}  // namespace

bool RuntimeReport::LOADREPORT(const std::string& path) {
  load_error_.clear();
  auto layout = load_layout(path, load_error_);
  if (!layout) return false;
  REPORT = std::move(*layout);
  REPORTTYPE = REPORT.type;
  REPORTNAME = REPORT.name;
  FILTER = REPORT.filter;
  ORDER = REPORT.order;
  return true;
}

void RuntimeReport::PROCESSDATA() {
  // Stays 2 unless OutputReport delivers the pages.
  RESPONSE = 2;
  processed_ = 0;
  Producer producer(REPORT, bindings_, PRINTPREVIEWQUEUE, notes_, max_held_bytes);
  OpenView();
  producer.begin();
  std::vector<std::string> previous;
  bool first = true;
  while (!producer.stopped()) {
    FetchNext();
    if (FETCHERRORCODE != 0) break;
    ++processed_;
    SaveCurrent();
    std::vector<std::string> values = producer.group_values();
    if (first) {
      producer.headers(0);
      first = false;
    } else {
      // Finds the first level that differs; every level inside it restarts too. With groups
      // [region, city] and only the city changed, changed is 1: the city footer prints with the
      // previous record restored, then the city header with the current one.
      size_t changed = values.size();
      for (size_t g = 0; g < values.size(); ++g)
        if (values[g] != previous[g]) {
          changed = g;
          break;
        }
      if (changed < values.size()) {
        RestorePrevious();
        producer.footers(changed);
        RestoreCurrent();
        producer.headers(changed);
      }
    }
    producer.details();
    previous = std::move(values);
  }
  CloseView();
  // The last groups are closed only when at least one record was read. Title, page header, page
  // footer and summary print even with none.
  if (!first) {
    RestoreCurrent();
    producer.footers(0);
  }
  producer.summary();
  producer.end();
  if (OutputReport()) RESPONSE = 1;
}

}  // namespace tarnuvo::report
