// Dialog units in pixels. A window declares widths in dialog units, a quarter of the font's
// average character; that average is the one of the letters A-Z and a-z, as dialog units are
// measured. (A font's own "average character width" leans on lower case and narrow letters: a
// column or entry sized by it cuts the texts its width was chosen for.)
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QScreen>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <algorithm>

namespace tarnuvo::present::detail {

inline int average_letter_width(const QFontMetrics& fm) {
  static const QString letters =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return std::max(1, (fm.horizontalAdvance(letters) / 26 + 1) / 2);
}

// The width a window needs for its whole title beside the title bar's icon and buttons. An MDI
// child's title bar is drawn here; a window of its own has the window manager's, whose title is
// bold in most themes and whose icon and three buttons, with their spacing, take more room.
inline int title_width(const QWidget* outer, const QString& title) {
  const int bar = outer->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, outer);
  if (!outer->isWindow()) return outer->fontMetrics().horizontalAdvance(title) + 5 * bar;
  QFont bold = outer->font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(title) + 8 * bar;
}

// A window (not maximised) grows to show its whole title, as far as the frame or the screen has
// room, and moves left where it would stick out.
inline void widen_for_title(QWidget* outer) {
  if (outer->isMaximized() || outer->isMinimized()) return;
  int room = title_width(outer, outer->windowTitle());
  if (room <= outer->width()) return;
  const QWidget* area = outer->isWindow() ? nullptr : outer->parentWidget();
  if (area) {
    room = std::min(room, area->width());
  } else if (const QScreen* screen = outer->screen()) {
    room = std::min(room, screen->availableGeometry().width());
  }
  if (room <= outer->width()) return;
  outer->resize(room, outer->height());
  if (area && outer->x() + room > area->width())
    outer->move(std::max(0, area->width() - room), outer->y());
}

}  // namespace tarnuvo::present::detail
