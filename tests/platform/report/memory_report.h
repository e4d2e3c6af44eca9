// Test helpers of the report engine: a report over rows in memory, small layouts and numbered
// pages.
#pragma once

#include <string>
#include <vector>

#include "platform/report/runtime_report.h"

namespace tarnuvo::report {

struct Row {
  std::string group;
  int n;
};

// A report over rows in memory, bound as G and N; the save and restore operations keep the
// current and previous row as a print procedure keeps its record images.
class MemoryReport : public RuntimeReport {
 public:
  explicit MemoryReport(std::vector<Row> rows) : rows_(std::move(rows)) {
    bindings().bind_var("G", g_);
    bindings().bind_var("N", n_);
  }
  std::string opened;

 protected:
  void OpenView() override { next_ = 0; }
  void FetchNext() override {
    if (next_ >= rows_.size()) {
      FETCHERRORCODE = 33;
      g_ = "garbage";  // the end leaves the record undefined
      return;
    }
    FETCHERRORCODE = 0;
    g_ = rows_[next_].group;
    n_ = rows_[next_].n;
    ++next_;
  }
  void SaveCurrent() override {
    previous_ = current_;
    current_ = {g_, n_};
  }
  void RestoreCurrent() override { g_ = current_.group, n_ = current_.n; }
  void RestorePrevious() override { g_ = previous_.group, n_ = previous_.n; }

 private:
  std::vector<Row> rows_;
  size_t next_ = 0;
  std::string g_;
  int32_t n_ = 0;
  Row current_{}, previous_{};
};

inline Item text_item(ItemType type, std::string what, double h = 5) {
  Item it;
  it.type = type;
  it.w = 100;
  it.h = h;
  if (type == ItemType::Field)
    it.name = what;
  else if (type == ItemType::Expr)
    it.expr = what;
  else
    it.text = what;
  return it;
}

inline Band band(BandKind kind, double height, std::vector<Item> items, std::string group = {}) {
  Band b;
  b.kind = kind;
  b.height = height;
  b.items = std::move(items);
  b.group = std::move(group);
  return b;
}

inline Layout page_layout(double page_height) {
  Layout l;
  l.page_width = 100;
  l.page_height = page_height;
  l.margin_left = l.margin_top = l.margin_right = l.margin_bottom = 10;
  return l;
}

// Every text drawn, page by page, in drawing order.
inline std::vector<std::string> texts(const Document& doc) {
  std::vector<std::string> out;
  for (const Page& p : doc.pages)
    for (const DrawOp& op : p.ops)
      if (op.kind == DrawOp::Text) out.push_back(op.text);
  return out;
}

// A4 pages that differ visibly: page n has n black boxes and the text "Page n".
inline Document numbered_pages(int count) {
  Document doc;
  for (int n = 1; n <= count; ++n) {
    Page page;
    for (int b = 0; b < n; ++b) {
      DrawOp box;
      box.kind = DrawOp::Box;
      box.rect = QRectF(20 + 30 * b, 40, 20, 20);
      box.fill = "#000000";
      page.ops.push_back(box);
    }
    DrawOp text;
    text.rect = QRectF(20, 20, 100, 10);
    text.text = "Page " + std::to_string(n);
    page.ops.push_back(text);
    doc.pages.push_back(page);
  }
  return doc;
}

}  // namespace tarnuvo::report
