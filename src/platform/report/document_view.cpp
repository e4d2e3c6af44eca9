/*
 * Turns a produced Document into plain text and HTML for the document view, and shows both in a
 * window. text_lines groups each page's non-empty text operations into lines in reading order.
 * page_text joins each line with spaces, and line_html lays each line out as a table row, with
 * empty cells for gaps and a filled box's colour as its background. document_text and
 * document_html lead each page with "Page n of m". WORDPREVIEW puts both forms into one rich text
 * control and runs the window's event loop until it is closed.
 */
#include "platform/report/document_view.h"

#include <algorithm>
#include <cmath>

#include "platform/report/report_style.h"
#include "platform/ui/window.h"

namespace tarnuvo::report {
namespace {

// Texts whose tops lie closer than this (millimetres) read as one line.
constexpr double kSameLine = 2.0;
// Screen pixels per millimetre of the page (96 dots per inch).
constexpr double kPxPerMm = 96 / 25.4;

// The texts of a page as lines: by top, then each line left to right.
std::vector<std::vector<const DrawOp*>> text_lines(const Page& page) {
  // Only Text operations with some text take part; lines, boxes and images are left out of the
  // view.
  std::vector<const DrawOp*> texts;
  for (const DrawOp& op : page.ops)
    if (op.kind == DrawOp::Text && !op.text.empty()) texts.push_back(&op);
  // The sort is stable, so texts with equal tops keep their order in the display list.
  std::stable_sort(texts.begin(), texts.end(),
                   [](const DrawOp* a, const DrawOp* b) { return a->rect.top() < b->rect.top(); });
  std::vector<std::vector<const DrawOp*>> lines;
  for (size_t i = 0; i < texts.size();) {
    // Each text is compared with the line's first top, not the previous one: tops 10, 11.9 and
    // 12.5 give the lines {10, 11.9} and {12.5}.
    size_t j = i + 1;
    while (j < texts.size() && texts[j]->rect.top() - texts[i]->rect.top() < kSameLine) ++j;
    std::vector<const DrawOp*> line(texts.begin() + static_cast<ptrdiff_t>(i),
                                    texts.begin() + static_cast<ptrdiff_t>(j));
    // Within a line, texts run left to right by their rectangle's left edge.
    std::stable_sort(line.begin(), line.end(), [](const DrawOp* a, const DrawOp* b) {
      return a->rect.left() < b->rect.left();
    });
    lines.push_back(std::move(line));
    i = j;
  }
  return lines;
}

std::string page_text(const Page& page) {
  std::string out;
  for (const auto& line : text_lines(page)) {
    for (size_t k = 0; k < line.size(); ++k) {
      // Four spaces separate texts that share a line.
      if (k > 0) out += "    ";
      out += line[k]->text;
    }
    out += "\n";
  }
  return out;
}

// `s` as HTML text, line ends as line breaks.
std::string html_escape(const std::string& s) {
  std::string out = markup_text(s);
  // Runs after escaping so that the inserted tags are not escaped themselves; each search resumes
  // at the "<" just written, which is never a line end.
  for (size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at))
    out.replace(at, 1, "<br/>");
  return out;
}

// Rounds millimetres to 96-dpi screen pixels, never below 1: 10 mm gives lround(37.795) = 38, and
// 0 mm gives 1.
std::string px(double mm) { return std::to_string(std::max(1L, std::lround(mm * kPxPerMm))); }

std::string span(const DrawOp& op) {
  const FontSpec& f = op.font;
  std::string style = "font-family:'" + html_escape(f.family) + "'; font-size:" +
                      std::to_string(std::lround(f.size * 10) / 10.0).substr(0, 5) + "pt;";
  if (f.bold) style += " font-weight:bold;";
  if (f.italic) style += " font-style:italic;";
  if (f.underline) style += " text-decoration:underline;";
  return "<span style=\"" + style + "\">" + html_escape(op.text) + "</span>";
}

// One line of a page: a table row with a cell per text at its place, gaps as empty cells.
std::string line_html(const std::vector<const DrawOp*>& line, const Page& page, double left,
                      double gap) {
  // The line's vertical extent, from its highest top to its lowest bottom.
  double top = 1e9, bottom = -1e9;
  for (const DrawOp* op : line) {
    top = std::min(top, op->rect.top());
    bottom = std::max(bottom, op->rect.bottom());
  }
  std::string background;
  const double middle = (top + bottom) / 2;
  // The last filled box in the list whose vertical span holds the line's middle gives the row's
  // background.
  for (const DrawOp& op : page.ops)
    if (op.kind == DrawOp::Box && !op.fill.empty() && middle >= op.rect.top() &&
        middle <= op.rect.bottom())
      background = " bgcolor=\"" + html_escape(op.fill) + "\"";
  std::string out = "<table cellspacing=\"0\" cellpadding=\"0\"" + background +
                    " style=\"margin-top:" + px(std::max(0.0, gap)) + "px;\"><tr>";
  double x = left;
  for (size_t k = 0; k < line.size(); ++k) {
    const DrawOp* op = line[k];
    // A gap wider than 0.2 mm becomes an empty spacer cell; with x = 20 and a text at 35, the cell
    // is 15 mm, or 57 px.
    if (op->rect.left() > x + 0.2) {
      out += "<td width=\"" + px(op->rect.left() - x) + "\"></td>";
      x = op->rect.left();
    }
    // A box reaching over the next text's place ends there (its text is drawn from its left).
    double right = op->rect.right();
    if (k + 1 < line.size() && op->align == HAlign::Left &&
        line[k + 1]->rect.left() > op->rect.left())
      right = std::min(right, line[k + 1]->rect.left());
    // At least 1 mm wide, so a text cut back to its own left edge still gets a cell.
    right = std::max(right, x + 1);
    const char* align = op->align == HAlign::Right    ? "right"
                        : op->align == HAlign::Center ? "center"
                                                      : "left";
    out += "<td width=\"" + px(right - x) + "\" align=\"" + align + "\" valign=\"top\">" +
           span(*op) + "</td>";
    // The next cell's gap is measured from where this one ended, not from the text's own right
    // edge.
    x = right;
  }
  return out + "</tr></table>\n";
}

}  // namespace

std::string document_html(const Document& doc) {
  std::string out = "<html><body style=\"color:#000000; background-color:#ffffff;\">\n";
  const size_t count = doc.pages.size();
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += "<hr/>\n";
    out += "<p align=\"center\" style=\"color:#707070; font-size:8pt;\">Page " +
           std::to_string(i + 1) + " of " + std::to_string(count) + "</p>\n";
    const Page& page = doc.pages[i];
    // y is the lowest bottom seen so far on the page, starting at the top margin.
    double y = doc.margin_top;
    for (const auto& line : text_lines(page)) {
      double top = 1e9, bottom = -1e9;
      for (const DrawOp* op : line) {
        top = std::min(top, op->rect.top());
        bottom = std::max(bottom, op->rect.bottom());
      }
      // Space between lines as on the page, up to a few lines' worth.
      const double gap = std::min(20.0, top - y);
      // The gap is the top minus the previous bottom, capped at 20 mm. A previous bottom of 40 and
      // a next top of 52 give 12 mm, or 45 px.
      out += line_html(line, page, doc.margin_left, gap);
      // max keeps y from moving back up after a short line under a taller one.
      y = std::max(y, bottom);
    }
  }
  return out + "</body></html>\n";
}

std::string document_text(const Document& doc) {
  std::string out;
  const size_t count = doc.pages.size();
  for (size_t i = 0; i < count; ++i) {
    // A blank line separates pages.
    if (i > 0) out += "\n";
    out += "Page " + std::to_string(i + 1) + " of " + std::to_string(count) + "\n\n";
    out += page_text(doc.pages[i]);
  }
  return out;
}

void WORDPREVIEW(const Document& pages) {
  ui::Window w("WordPreview", "Document Preview");
  w.set_maximized();
  const int body = w.rich_text("?DOCUMENT");
  // The control carries both forms: the plain text and the HTML.
  w.at(body).text = document_text(pages);
  w.at(body).rich = document_html(pages);
  const size_t count = pages.pages.size();
  w.string("?STATUS", std::to_string(count) + (count == 1 ? " page, " : " pages, ") +
                          (pages.landscape ? "landscape" : "portrait"));
  const int close = w.button("?CLOSE", "&Close").tooltip("Close the document");
  w.open();
  style_engine_window(w.procedure(), w);
  w.select(body);
  while (w.accept()) {
    const ui::Event& e = w.event();
    // Either close event ends the loop, and the window is closed below.
    if (e.code == ui::EventCode::CloseWindow || e.code == ui::EventCode::CloseDown) break;
    // Alert keys go to the engine's window event handler along with the window's procedure.
    if (e.code == ui::EventCode::AlertKey) engine_window_event(w.procedure(), w);
    // Pressing the Close button also ends the loop.
    if (e.code == ui::EventCode::Accepted && e.control == close) break;
  }
  w.close();
}

}  // namespace tarnuvo::report
