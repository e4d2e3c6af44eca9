// The document view's text: the texts of each page in reading order, a line per row of texts,
// each page led by its number.
#include "platform/report/document_view.h"

#include <gtest/gtest.h>

namespace tarnuvo::report {
namespace {

DrawOp text(double x, double y, const char* t) {
  DrawOp op;
  op.kind = DrawOp::Text;
  op.rect = QRectF(x, y, 40, 5);
  op.text = t;
  return op;
}

TEST(DocumentText, PagesReadTopToBottomAndLeftToRight) {
  Document doc;
  doc.pages.resize(2);
  DrawOp line;
  line.kind = DrawOp::Line;
  line.rect = QRectF(10, 30, 180, 0);
  // Drawn out of order; a text a little lower on the same row still shares its line.
  doc.pages[0].ops = {text(150, 40, "$40.00"), text(10, 20, "Invoice"), line,
                      text(10, 40.8, "Chair"), text(120, 20, "000-009"), text(10, 60, "")};
  doc.pages[1].ops = {text(10, 20, "Total: $40.00")};
  EXPECT_EQ(document_text(doc),
            "Page 1 of 2\n\n"
            "Invoice    000-009\n"
            "Chair    $40.00\n"
            "\n"
            "Page 2 of 2\n\n"
            "Total: $40.00\n");
  EXPECT_EQ(document_text(Document{}), "");
}

}  // namespace
}  // namespace tarnuvo::report
