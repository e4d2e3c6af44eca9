#include "platform/present/qt/qt_rich_text.h"

#include <QTextBrowser>

namespace tarnuvo::present::detail {
namespace {

// What a browser shows, kept to tell a change from a repeat of the same content.
constexpr const char* kShown = "tarnuvo_rich_shown";

}  // namespace

QWidget* make_rich_text(QWidget* parent) {
  auto* browser = new QTextBrowser(parent);
  browser->setReadOnly(true);
  browser->setOpenLinks(false);
  browser->setTabChangesFocus(true);  // Tab leaves it, as it leaves every other control
  browser->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  browser->setUndoRedoEnabled(false);
  return browser;
}

void show_rich_text(QWidget* widget, const ui::ControlState& c) {
  auto* browser = static_cast<QTextBrowser*>(widget);
  const QByteArray content = QByteArray::fromStdString(c.rich.empty() ? c.text : c.rich);
  if (browser->property(kShown).toByteArray() == content) return;
  browser->setProperty(kShown, content);
  if (c.rich.empty()) {
    browser->setPlainText(QString::fromStdString(c.text));
  } else {
    browser->setHtml(QString::fromStdString(c.rich));
  }
}

}  // namespace tarnuvo::present::detail
