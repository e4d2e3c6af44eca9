#include "platform/report/display_list.h"

#include <unistd.h>

#include <QColor>
#include <QPen>
#include <algorithm>
#include <atomic>

namespace tarnuvo::report {

QFont qfont(const FontSpec& f) {
  QFont q(QString::fromStdString(f.family));
  q.setPointSizeF(f.size);
  q.setBold(f.bold);
  q.setItalic(f.italic);
  q.setUnderline(f.underline);
  return q;
}

int text_flags(HAlign align, VAlign valign, bool wrap) {
  int flags = wrap ? Qt::TextWordWrap : 0;
  flags |= align == HAlign::Center  ? Qt::AlignHCenter
           : align == HAlign::Right ? Qt::AlignRight
                                    : Qt::AlignLeft;
  flags |= valign == VAlign::Center   ? Qt::AlignVCenter
           : valign == VAlign::Bottom ? Qt::AlignBottom
                                      : Qt::AlignTop;
  return flags;
}

void replay_page(QPainter& p, const Page& page, double k) {
  auto px = [k](const QRectF& r) {
    return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
  };
  for (const DrawOp& op : page.ops) {
    switch (op.kind) {
      case DrawOp::Text:
        p.setFont(qfont(op.font));
        p.setPen(Qt::black);
        p.drawText(px(op.rect), text_flags(op.align, op.valign, op.wrap),
                   QString::fromStdString(op.text));
        break;
      case DrawOp::Line:
        p.setPen(QPen(Qt::black, std::max(1.0, op.pen * k)));
        p.drawLine(QPointF(op.rect.left() * k, op.rect.top() * k),
                   QPointF(op.rect.right() * k, op.rect.bottom() * k));
        break;
      case DrawOp::Box:
        p.setPen(op.pen > 0 ? QPen(Qt::black, op.pen * k) : QPen(Qt::NoPen));
        p.setBrush(op.fill.empty() ? QBrush(Qt::NoBrush)
                                   : QBrush(QColor(QString::fromStdString(op.fill))));
        p.drawRect(px(op.rect));
        p.setBrush(Qt::NoBrush);
        break;
      case DrawOp::Image:
        p.drawImage(px(op.rect), op.image);
        break;
    }
  }
}

ReplayResult replay_document(QPagedPaintDevice& device, const Document& doc, double k) {
  QPainter painter;
  if (!painter.begin(&device)) return ReplayResult::CannotBegin;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (i > 0 && !device.newPage()) {
      painter.end();
      return ReplayResult::CannotTurnPage;
    }
    replay_page(painter, doc.pages[i], k);
  }
  return painter.end() ? ReplayResult::Done : ReplayResult::CannotEnd;
}

std::string markup_text(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
  return out;
}

std::string part_file_name(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".part-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace tarnuvo::report
