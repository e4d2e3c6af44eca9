/*
 * Shows a message in a status bar for kStatusShownMs milliseconds, or until the next key or mouse
 * press anywhere in the application, whichever comes first. On first use, a filter object named
 * kName is made a child of the bar and installed on the application. Later calls find it by that
 * name, so each bar has only one filter.
 */
#include "platform/present/qt/qt_status_line.h"

#include <QApplication>
#include <QEvent>
#include <QStatusBar>

namespace tarnuvo::present::detail {
namespace {

// Clears the bar's message at the next key or mouse press anywhere in the program.
class ClearAtNextAction : public QObject {
 public:
  static constexpr const char* kName = "ClearAtNextAction";
  explicit ClearAtNextAction(QStatusBar* bar) : QObject(bar), bar_(bar) {
    setObjectName(kName);
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type t = e->type();
    if ((t == QEvent::KeyPress || t == QEvent::MouseButtonPress) &&
        !bar_->currentMessage().isEmpty())
      bar_->clearMessage();
    // Returning false lets every event go on to its target; the filter only watches.
    return false;
  }

 private:
  QStatusBar* bar_;
};

}  // namespace

void say_in_status_line(QStatusBar* bar, const QString& text) {
  if (bar->findChild<QObject*>(ClearAtNextAction::kName, Qt::FindDirectChildrenOnly) == nullptr)
    new ClearAtNextAction(bar);
  bar->showMessage(text, kStatusShownMs);
}

}  // namespace tarnuvo::present::detail
