// The produced pages of a print: a display list per page that any output replays (the PDF
// writer, the print preview; the printer and RTF later). Coordinates are millimetres from the
// page's top left corner.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <string>
#include <vector>

#include "platform/report/layout.h"

namespace tarnuvo::report {

struct DrawOp {
  enum Kind { Text, Line, Box, Image };
  Kind kind = Text;
  QRectF rect;  // Line: from rect.topLeft() to rect.bottomRight()
  std::string text;
  FontSpec font;
  HAlign align = HAlign::Left;
  VAlign valign = VAlign::Top;
  bool wrap = false;
  double pen = 0.2;
  std::string fill;
  QImage image;
};

struct Page {
  std::vector<DrawOp> ops;
};

// The Qt font of a font spec, and the Qt text flags of an alignment (with word wrap or not):
// the page production measures with them and every output draws with them.
QFont qfont(const FontSpec& f);
int text_flags(HAlign align, VAlign valign, bool wrap);

// Draws one page's display list with `painter`, at `k` device pixels per millimetre (fonts
// follow the device's own resolution). Every output draws its pages through this.
void replay_page(QPainter& painter, const Page& page, double k);

struct Document {
  double width = 210, height = 297;  // millimetres
  bool landscape = false;
  std::vector<Page> pages;
};

}  // namespace tarnuvo::report
