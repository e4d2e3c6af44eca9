/*
 * Appends the MDI area's sub-windows to a menu each time the menu is about to show. A
 * "lists_windows" property on the menu stops a second call from connecting twice. Each rebuild
 * first removes the entries tagged "window_item", so the menu's own items stay. Choosing an entry
 * restores the window if it is minimised and activates it.
 */
#include "platform/present/qt/qt_window_menu.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

namespace tarnuvo::present::detail {

void list_open_windows(QMenu* menu, QMdiArea* area) {
  if (menu->property("lists_windows").toBool()) return;
  menu->setProperty("lists_windows", true);
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, area] {
    // The list of the last showing goes first.
    for (QAction* a : menu->actions()) {
      if (a->property("window_item").toBool()) {
        menu->removeAction(a);
        a->deleteLater();
      }
    }
    // Windows are listed in creation order and numbered from 1. A '&' in a title is doubled so it
    // shows literally, and the tenth window onwards gets no digit shortcut.
    const QList<QMdiSubWindow*> subs = area->subWindowList(QMdiArea::CreationOrder);
    if (subs.isEmpty()) return;
    QAction* separator = menu->addSeparator();
    separator->setProperty("window_item", true);
    int n = 0;
    for (QMdiSubWindow* sub : subs) {
      ++n;
      // "&1 Quotations": the first nine chosen by their digit.
      QString title = sub->windowTitle();
      title.replace('&', "&&");
      const QString text = n <= 9 ? QString("&%1 %2").arg(n).arg(title) : title;
      QAction* item = menu->addAction(text);
      item->setObjectName("WindowItem");
      item->setProperty("window_item", true);
      item->setCheckable(true);
      item->setChecked(sub == area->activeSubWindow());
      // A QPointer is used, so choosing the entry of a window closed since the menu was built does
      // nothing.
      QPointer<QMdiSubWindow> target = sub;
      QObject::connect(item, &QAction::triggered, area, [area, target] {
        if (!target) return;
        if (target->isMinimized()) target->showNormal();
        area->setActiveSubWindow(target);
      });
    }
  });
}

}  // namespace tarnuvo::present::detail
