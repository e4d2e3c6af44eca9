// One menu bar: while an MDI child with menus of its own is maximised and in front, its menus
// stand on the frame's menu bar and its own bar is hidden. A child's menu takes the place of the
// frame's menu of the same title (its File for the frame's File); the others go before the
// frame's Window menu. A menu whose items are all hidden is left out. The frame's bar is as it
// was once the child is restored, leaves the front or closes.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenuBar;

namespace tarnuvo::present::detail {

class MenuMerge : public QObject {
 public:
  MenuMerge(QMainWindow* frame, QMdiArea* area);

  // Merges again as the child in front now stands (after the next turn of the event loop, when
  // a batch of changes has been shown).
  void later();

 private:
  void merge();
  void unmerge();
  void watch(QMdiSubWindow* sub);

  QMainWindow* frame_;
  QMdiArea* area_;
  bool pending_ = false;
  QPointer<QMenuBar> child_bar_;          // the merged child's own bar, hidden meanwhile
  QList<QPointer<QAction>> frame_menus_;  // the frame's bar as it was
  QList<QPointer<QMdiSubWindow>> watched_;
};

}  // namespace tarnuvo::present::detail
