/*
 * Moves a maximised MDI child's menus into the frame's menu bar and hides the child's own bar;
 * unmerge puts the frame's menus back. Activation, state changes and destruction of watched
 * children all go through later(), which runs unmerge and then merge once per event-loop pass, so
 * the bar never holds two children's menus.
 */
#include "platform/present/qt/qt_menu_merge.h"

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace tarnuvo::present::detail {
namespace {

// Compares "&File" and "file " as equal: no mnemonic marks, no outer spaces, no case.
QString title_of(const QAction* a) { return a->text().remove('&').trimmed().toCaseFolded(); }

// A menu with at least one item the user can see.
bool shows_items(const QAction* menu) {
  if (!menu->isVisible() || menu->menu() == nullptr) return false;
  for (const QAction* item : menu->menu()->actions())
    if (item->isVisible() && !item->isSeparator()) return true;
  return false;
}

}  // namespace

MenuMerge::MenuMerge(QMainWindow* frame, QMdiArea* area)
    : QObject(frame), frame_(frame), area_(area) {
  connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
    if (sub) watch(sub);
    later();
  });
}

void MenuMerge::watch(QMdiSubWindow* sub) {
  watched_.removeAll(nullptr);
  if (watched_.contains(sub)) return;
  watched_.append(sub);
  connect(sub, &QMdiSubWindow::windowStateChanged, this, [this] { later(); });
  connect(sub, &QObject::destroyed, this, [this] { later(); });
}

void MenuMerge::later() {
  // Several signals in one pass cause only one rebuild.
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    unmerge();
    merge();
  });
}

void MenuMerge::unmerge() {
  QMenuBar* bar = frame_->menuBar();
  if (frame_menus_.isEmpty() && !child_bar_) return;
  // Whatever the frame added meanwhile stays, after its menus as they were.
  QList<QAction*> added;
  for (QAction* a : bar->actions()) {
    if (!frame_menus_.contains(a) && !(child_bar_ && child_bar_->actions().contains(a)))
      added.append(a);
    bar->removeAction(a);
  }
  for (const QPointer<QAction>& a : frame_menus_)
    if (a) bar->addAction(a);
  for (QAction* a : added) bar->addAction(a);
  frame_menus_.clear();
  // The child's bar was hidden by merge; it shows again once its menus leave the frame.
  if (child_bar_) child_bar_->show();
  child_bar_ = nullptr;
}

void MenuMerge::merge() {
  QMdiSubWindow* sub = area_->activeSubWindow();
  // A child that is not maximised keeps its own bar, and the frame's menus stay as unmerge left
  // them.
  if (!sub || !(sub->windowState() & Qt::WindowMaximized) || !sub->widget()) return;
  QMenuBar* own = sub->widget()->findChild<QMenuBar*>();
  if (!own || own->actions().isEmpty()) return;
  QMenuBar* bar = frame_->menuBar();
  const QList<QAction*> frame_menus = bar->actions();
  QList<QAction*> theirs;
  for (QAction* a : own->actions())
    if (shows_items(a)) theirs.append(a);
  QList<QAction*> merged;
  for (QAction* a : frame_menus) {
    QAction* instead = nullptr;
    for (QAction* t : theirs)
      if (a->isVisible() && title_of(t) == title_of(a)) instead = t;
    if (instead) theirs.removeAll(instead);
    merged.append(instead ? instead : a);
  }
  // The rest before the frame's Window menu, else at the end.
  qsizetype at = merged.size();
  for (qsizetype i = 0; i < merged.size(); ++i)
    if (merged[i]->isVisible() && title_of(merged[i]) == "window") at = i;
  for (QAction* t : theirs) merged.insert(at++, t);
  // Recorded before removal so unmerge can restore the frame's menus in their order.
  for (QAction* a : frame_menus) frame_menus_.append(a);
  for (QAction* a : frame_menus) bar->removeAction(a);
  for (QAction* a : merged) bar->addAction(a);
  child_bar_ = own;
  own->hide();
}

}  // namespace tarnuvo::present::detail
