/*
 * Applies the tab style to every tab widget that exists now and, through an application-wide event
 * filter, to each one polished later. When the colour vector enables it, selected header palette
 * roles are overridden.
 */
#include "app/client/look.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QHeaderView>
#include <QPalette>
#include <QTabWidget>

namespace tarnuvo::client {
namespace {

// The low byte is red: 0x0000FF gives red 255, and 0xFF0000 gives blue 255.
QColor colour(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Gives every tab sheet the style as it is made.
class TabStyle : public QObject {
 public:
  explicit TabStyle(QObject* parent) : QObject(parent) {}
  void set(int style) {
    flat_ = style == 2;
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* tabs = qobject_cast<QTabWidget*>(w)) tabs->setDocumentMode(flat_);
    }
  }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Polish) {
      if (auto* tabs = qobject_cast<QTabWidget*>(object)) tabs->setDocumentMode(flat_);
    }
    // Returning false lets every event go on to its target.
    return false;
  }

 private:
  bool flat_ = false;
};

}  // namespace

void apply_look(int tab_style, const std::vector<int32_t>& c) {
  // Created and installed once, parented to qApp so that it lives as long as the application.
  static TabStyle* tabs = [] {
    auto* t = new TabStyle(qApp);
    qApp->installEventFilter(t);
    return t;
  }();
  tabs->set(tab_style);
  // The tab style is applied even when the colours are off. Only [1], [2], [4] and [5] are read,
  // and -1 keeps the palette's own colour.
  if (c.size() < 6 || c[0] != 1) return;
  QPalette p = QApplication::palette("QHeaderView");
  if (c[1] != -1) p.setColor(QPalette::ButtonText, colour(c[1]));
  if (c[2] != -1) {
    p.setColor(QPalette::Button, colour(c[2]));
    p.setColor(QPalette::Window, colour(c[2]));
  }
  if (c[4] != -1) p.setColor(QPalette::Light, colour(c[4]));
  if (c[5] != -1) {
    p.setColor(QPalette::Dark, colour(c[5]));
    p.setColor(QPalette::Mid, colour(c[5]));
  }
  QApplication::setPalette(p, "QHeaderView");
}

}  // namespace tarnuvo::client
