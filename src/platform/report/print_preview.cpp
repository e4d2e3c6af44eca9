/*
 * Renders a single page of a Document into PNG bytes at a chosen zoom and runs the preview window
 * that shows those pages. Print_Preview creates the controls, then keeps one current page index.
 * The show lambda redraws that page and refreshes the counter and button states, and go clamps a
 * move before calling show. The event loop maps the buttons, PgUp/PgDn and zoom changes onto these
 * two lambdas and ends with true only when Print was chosen.
 */
#include "platform/report/print_preview.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/image/image.h"
#include "platform/ui/window.h"

namespace tarnuvo::report {
namespace {

// At 100 % a page is drawn at 96 dots per inch.
constexpr double kScreenDpi = 96;
constexpr const char* kFitWidth = "Fit width";

}  // namespace

const std::vector<std::string>& preview_zooms() {
  static const std::vector<std::string> zooms = {kFitWidth, "50 %",  "75 %",
                                                 "100 %",   "150 %", "200 %"};
  return zooms;
}

int preview_zoom_percent(std::string_view zoom) {
  // "Fit width" is drawn at 100 %, and the image control's fit mode does the scaling.
  if (zoom == kFitWidth) return 100;
  const auto& zooms = preview_zooms();
  if (std::find(zooms.begin(), zooms.end(), zoom) == zooms.end()) return 0;
  // A step such as "150 %" gives 150, because stoi reads the leading digits and stops at the
  // space.
  return std::stoi(std::string(zoom));
}

std::string page_png(const Document& doc, size_t index, int percent) {
  if (index >= doc.pages.size() || percent <= 0) return {};
  // For a 210 mm wide page at 100 %, k = 96 / 25.4 ≈ 3.78 px/mm, which gives 794 px; at 50 % it
  // gives 397 px.
  const double dpi = kScreenDpi * percent / 100.0;
  const double k = dpi / 25.4;
  // The max with 1 keeps the image at least one pixel wide and high when a size rounds to zero.
  QImage image(std::max(1, static_cast<int>(std::lround(doc.width * k))),
               std::max(1, static_cast<int>(std::lround(doc.height * k))), QImage::Format_RGB32);
  // The image's own resolution makes point sizes come out as on paper at this zoom.
  image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
  image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    replay_page(p, doc.pages[index], k);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

bool Print_Preview(const Document& pages) {
  const int count = static_cast<int>(pages.pages.size());
  ui::Window w("Print_Preview", "Print Preview");
  w.set_maximized();
  const int first = w.button("?FIRST", "&First").tooltip("Go to the first page");
  const int previous = w.button("?PREVIOUS", "P&revious").tooltip("Go to the previous page");
  const int next = w.button("?NEXT", "&Next").tooltip("Go to the next page");
  const int last = w.button("?LAST", "&Last").tooltip("Go to the last page");
  const int counter = w.string("?PAGE", "");
  w.prompt("?ZOOM:Prompt", "&Zoom:");
  const int zoom = w.drop_list("?ZOOM", preview_zooms());
  const int print = w.button("?PRINT", "&Print").tooltip("Print the pages");
  const int close = w.button("?CLOSE", "&Close").tooltip("Close the preview without printing");
  const int picture = w.image("?PAGEIMAGE");
  // The preview opens on the first zoom step, "Fit width"; both the choice and the shown text are
  // set.
  w.at(zoom).choice = 1;
  w.at(zoom).text = preview_zooms().front();
  image::ImageViewer viewer;
  viewer.Init(w, picture);
  viewer.SetBkColor(0x808080);
  // PgDn and PgUp arrive as AlertKey events and turn the page.
  w.alert(ui::key::PgDn);
  w.alert(ui::key::PgUp);

  int page = 0;  // 0-based
  auto show = [&] {
    const std::string& z = w.at(zoom).text;
    viewer.LoadFromBlob(page_png(pages, static_cast<size_t>(page), preview_zoom_percent(z)));
    // As wide as the area (the rest of the page below it), else its real size; scroll bars
    // reach what does not show.
    w.at(picture).fit = z == kFitWidth ? ui::kFitWidthScroll : ui::kFitScroll;
    // An empty document shows "Page 0 of 0".
    w.at(counter).text =
        "Page " + std::to_string(count == 0 ? 0 : page + 1) + " of " + std::to_string(count);
    // With no pages, both comparisons hold, so every navigation button and Print are disabled.
    w.at(first).disabled = w.at(previous).disabled = page <= 0;
    w.at(next).disabled = w.at(last).disabled = page >= count - 1;
    w.at(print).disabled = count == 0;
  };
  auto go = [&](int to) {
    // The upper bound max(0, count - 1) keeps an empty document at page 0; a move that lands on
    // the current page skips the redraw.
    to = std::clamp(to, 0, std::max(0, count - 1));
    if (to == page) return;
    page = to;
    show();
  };
  show();
  w.open();
  bool printed = false;
  while (w.accept()) {
    const ui::Event& e = w.event();
    if (e.code == ui::EventCode::CloseWindow || e.code == ui::EventCode::CloseDown) break;
    if (e.code == ui::EventCode::AlertKey) {
      // PgDn goes forward and the other alert key, PgUp, goes back.
      go(page + (e.key == ui::key::PgDn ? 1 : -1));
      continue;
    }
    if (e.code != ui::EventCode::Accepted) continue;
    if (e.control == first) {
      go(0);
    } else if (e.control == previous) {
      go(page - 1);
    } else if (e.control == next) {
      go(page + 1);
    } else if (e.control == last) {
      go(count - 1);
    } else if (e.control == zoom) {
      // A new zoom redraws the same page.
      show();
    } else if (e.control == print && count > 0) {
      printed = true;
      break;
    } else if (e.control == close) {
      break;
    }
  }
  // The window is closed on every way out of the loop.
  w.close();
  return printed;
}

}  // namespace tarnuvo::report
