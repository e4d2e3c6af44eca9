// The designer's canvas drawn from the model: a shape per band and per item.
#include <QFontMetricsF>
#include <QImage>
#include <cmath>

#include "platform/report/designer.h"
#include "platform/report/display_list.h"
#include "platform/report/layout_writer.h"

namespace tarnuvo::report {
namespace {

// Turns the design model into canvas shapes, measured in hundredths of a millimetre and rounded,
// so 12.3456 mm becomes 1235. design_shapes first lays down one shape per band at the model's band
// top and extent, keeping each top. It then adds one shape per item, offset by its band's top. Ids
// count up from 1 in that order: bands first, then items band by band. Small helpers map a
// "#rrggbb" fill, an item's shown text and its alignment. designer_line_height measures on a 1200
// dpi image that each thread builds once and reuses.
int hundredths(double mm) { return static_cast<int>(std::lround(mm * 100)); }

// "#rrggbb" as 00BBGGRR; the default colour when it is not one.
int32_t colour_of(const std::string& hex) {
  if (hex.size() != 7 || hex[0] != '#') return ui::kDefaultColor;
  try {
    const unsigned long rgb = std::stoul(hex.substr(1), nullptr, 16);
    // Swaps the red and blue bytes: "#FF8000" reads as 0xFF8000 and comes out as 0x0080FF.
    return static_cast<int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
  } catch (...) {
    return ui::kDefaultColor;
  }
}

// What the canvas shows of an item.
std::string shown_text(const Item& it) {
  switch (it.type) {
    case ItemType::Field:
      return it.name;
    case ItemType::Expr:
      return it.expr;
    case ItemType::Page:
      // An empty text on a page number or date falls back to a pattern, so the item still shows
      // something on the canvas.
      return it.text.empty() ? "Page {n} of {m}" : it.text;
    case ItemType::Date:
      return it.picture.empty() ? "@D17" : it.picture;
    case ItemType::Line:
    case ItemType::Box:
      // Lines and boxes are drawn as bare shapes with no text.
      return {};
    case ItemType::Text:
    case ItemType::Image:
      return it.text;
  }
  // Reached only for a type value outside the cases listed above.
  return it.text;
}

ui::Align shape_align(HAlign a) {
  return a == HAlign::Center  ? ui::Align::Center
         : a == HAlign::Right ? ui::Align::Right
                              : ui::Align::Left;
}

}  // namespace

double designer_line_height(const FontSpec& f) {
  // Measured as the print measures a grown text: on a 1200 dpi device.
  constexpr double kDpi = 1200, kMmPerInch = 25.4;
  thread_local QImage device = [] {
    QImage i(1, 1, QImage::Format_ARGB32);
    // Dots per metre for 1200 dpi: 1200 / 25.4 * 1000 is about 47244.09, which rounds to 47244.
    const int dpm = static_cast<int>(kDpi / kMmPerInch * 1000 + 0.5);
    i.setDotsPerMeterX(dpm);
    i.setDotsPerMeterY(dpm);
    return i;
  }();
  const QFontMetricsF fm(qfont(f), &device);
  // The bounding box of "Ag" laid out with wrapping, converted from device dots back to
  // millimetres by dividing by the dots per millimetre (about 47.24).
  return fm.boundingRect(QRectF(0, 0, 1e7, 1e7), text_flags(HAlign::Left, VAlign::Top, true),
                         QStringLiteral("Ag"))
             .height() /
         (kDpi / kMmPerInch);
}

std::vector<ui::Shape> design_shapes(const DesignModel& model) {
  const Layout& l = model.layout();
  std::vector<ui::Shape> out;
  int id = 1;
  const int width = hundredths(model.canvas_width());
  std::vector<double> tops;
  for (size_t b = 0; b < l.bands.size(); ++b) {
    // Band tops are kept by band index so the item loop below can place items without asking the
    // model again.
    tops.push_back(model.band_top(b));
    ui::Shape s;
    s.id = id++;
    s.kind = "band";
    s.y = hundredths(tops.back());
    s.w = width;
    s.h = hundredths(model.band_extent(b));
    s.text = band_kind_name(l.bands[b].kind);
    out.push_back(std::move(s));
  }
  for (size_t b = 0; b < l.bands.size(); ++b) {
    for (size_t i = 0; i < l.bands[b].items.size(); ++i) {
      const Item& it = l.bands[b].items[i];
      ui::Shape s;
      s.id = id++;
      s.kind = item_type_name(it.type);
      s.x = hundredths(it.x);
      // An item's y is relative to its band: a band at 40 mm with an item at y 5 mm lands at 4500.
      s.y = hundredths(tops[b] + it.y);
      s.w = hundredths(it.w);
      s.h = hundredths(it.h);
      s.text = shown_text(it);
      s.font = it.font.family;
      s.font_size = static_cast<int>(std::lround(it.font.size));
      s.bold = it.font.bold;
      s.italic = it.font.italic;
      s.align = shape_align(it.align);
      s.selected = model.selected({b, i});
      // Only boxes take a fill colour; every other kind keeps the shape's default background.
      if (it.type == ItemType::Box) s.background = colour_of(it.fill);
      out.push_back(std::move(s));
    }
  }
  return out;
}

}  // namespace tarnuvo::report
