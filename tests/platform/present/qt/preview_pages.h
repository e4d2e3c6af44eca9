// A small printed document for the print preview's tests.
#pragma once

#include <string>

#include "platform/report/display_list.h"

namespace tarnuvo::present {

// Three A4 pages, each with a heading, a ruled line and a shaded box.
inline report::Document three_pages() {
  report::Document doc;
  for (int n = 1; n <= 3; ++n) {
    report::Page page;
    report::DrawOp heading;
    heading.rect = QRectF(20, 20, 170, 12);
    heading.text = "Invoice 10" + std::to_string(n) + " - page " + std::to_string(n) + " of 3";
    heading.font.size = 16;
    heading.font.bold = true;
    page.ops.push_back(heading);
    report::DrawOp rule;
    rule.kind = report::DrawOp::Line;
    rule.rect = QRectF(20, 34, 170, 0);
    rule.pen = 0.5;
    page.ops.push_back(rule);
    report::DrawOp box;
    box.kind = report::DrawOp::Box;
    box.rect = QRectF(20, 40 + 20 * n, 170, 15);
    box.fill = "#d0d8e8";
    page.ops.push_back(box);
    report::DrawOp line;
    line.rect = QRectF(24, 44 + 20 * n, 160, 8);
    line.text = "Chair, oak   2 x 20.00";
    page.ops.push_back(line);
    // A money column, right-aligned: its amounts end at one edge whatever their length.
    report::DrawOp amount;
    amount.rect = QRectF(150, 44 + 20 * n, 36, 8);
    amount.align = report::HAlign::Right;
    amount.text = n == 2 ? "$1,240.00" : "$40.00";
    page.ops.push_back(amount);
    doc.pages.push_back(page);
  }
  return doc;
}

}  // namespace tarnuvo::present
