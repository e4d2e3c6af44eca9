#include "platform/report/display_list.h"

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

}  // namespace tarnuvo::report
