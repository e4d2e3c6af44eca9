#include "platform/report/document_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/window.h"

namespace tarnuvo::report {
namespace {

// Texts whose tops lie closer than this (millimetres) read as one line.
constexpr double kSameLine = 2.0;

std::string page_text(const Page& page) {
  std::vector<const DrawOp*> texts;
  for (const DrawOp& op : page.ops)
    if (op.kind == DrawOp::Text && !op.text.empty()) texts.push_back(&op);
  std::stable_sort(texts.begin(), texts.end(), [](const DrawOp* a, const DrawOp* b) {
    return a->rect.top() < b->rect.top();
  });
  // Lines by top, then each line left to right.
  std::string out;
  for (size_t i = 0; i < texts.size();) {
    size_t j = i + 1;
    while (j < texts.size() && texts[j]->rect.top() - texts[i]->rect.top() < kSameLine) ++j;
    std::vector<const DrawOp*> line(texts.begin() + static_cast<ptrdiff_t>(i),
                                    texts.begin() + static_cast<ptrdiff_t>(j));
    std::stable_sort(line.begin(), line.end(), [](const DrawOp* a, const DrawOp* b) {
      return a->rect.left() < b->rect.left();
    });
    for (size_t k = 0; k < line.size(); ++k) {
      if (k > 0) out += "    ";
      out += line[k]->text;
    }
    out += "\n";
    i = j;
  }
  return out;
}

}  // namespace

std::string document_text(const Document& doc) {
  std::string out;
  const size_t count = doc.pages.size();
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += "\n";
    out += "Page " + std::to_string(i + 1) + " of " + std::to_string(count) + "\n\n";
    out += page_text(doc.pages[i]);
  }
  return out;
}

void WORDPREVIEW(const Document& pages) {
  ui::Window w("WordPreview", "Document Preview");
  w.set_maximized();
  const int body = w.text("?DOCUMENT", 20).read_only();
  w.at(body).text = document_text(pages);
  const size_t count = pages.pages.size();
  w.string("?STATUS", std::to_string(count) + (count == 1 ? " page, " : " pages, ") +
                          (pages.landscape ? "landscape" : "portrait"));
  const int close = w.button("?CLOSE", "&Close").tooltip("Close the document");
  w.open();
  w.select(body);
  while (w.accept()) {
    const ui::Event& e = w.event();
    if (e.code == ui::EventCode::CloseWindow || e.code == ui::EventCode::CloseDown) break;
    if (e.code == ui::EventCode::Accepted && e.control == close) break;
  }
  w.close();
}

}  // namespace tarnuvo::report
