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
  doc.pages[0].ops = {text(150, 40, "$40.00"), text(10, 20, "Invoice"),  line,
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

// The formatted view: texts escaped, fonts kept, a right-aligned text in a right-aligned cell
// ending where it ends on the page, a filled box as the line's background, pages marked.
TEST(DocumentHtml, LinesBecomeCellsAtTheirPlacesWithTheirFontsAndPageMarks) {
  Document doc;
  doc.margin_left = 10;
  doc.pages.resize(2);
  DrawOp bar;
  bar.kind = DrawOp::Box;
  bar.rect = QRectF(10, 18, 180, 8);
  bar.fill = "#e8e8e8";
  DrawOp heading = text(10, 20, "Tom & <Jerry>");
  heading.font.bold = true;
  heading.font.italic = true;
  DrawOp amount = text(150, 20, "$40.00");
  amount.align = HAlign::Right;
  doc.pages[0].ops = {bar, amount, heading};
  doc.pages[1].ops = {text(10, 20, "Total")};
  const std::string html = document_html(doc);
  auto has = [&html](const std::string& part) {
    return ::testing::AssertionResult(html.find(part) != std::string::npos) << part << " not in\n"
                                                                            << html;
  };
  EXPECT_TRUE(has("Page 1 of 2"));
  EXPECT_TRUE(
      has("<hr/>\n<p align=\"center\" style=\"color:#707070; font-size:8pt;\">Page 2 of 2"));
  EXPECT_TRUE(has("bgcolor=\"#e8e8e8\""));
  EXPECT_TRUE(has("font-weight:bold; font-style:italic;\">Tom &amp; &lt;Jerry&gt;</span>"));
  // The heading's cell is 40 mm (151 px) wide from the margin; a gap to 150 mm; the amount's
  // cell 40 mm, right-aligned.
  EXPECT_TRUE(has("<td width=\"151\" align=\"left\""));
  EXPECT_TRUE(has("<td width=\"378\"></td><td width=\"151\" align=\"right\""));
  EXPECT_EQ(html.find("Total"), html.rfind("Total"));
}

}  // namespace
}  // namespace tarnuvo::report
