// Drop-downs: the combo the user types into or chooses from, and the list the user only chooses
// from.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "platform/present/qt/controls/control_kinds.h"

namespace tarnuvo::present::detail {
namespace {

// The open list shows the window's colours, set once as it is made: the combo's own background
// (a focus highlight, a mark), set as it is shown, is for the field, not for the items.
void plain_popup(QComboBox* combo) {
  const QPalette plain = combo->parentWidget() ? combo->parentWidget()->palette() : QPalette();
  QPalette palette = combo->view()->palette();
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Text, QPalette::Window})
    palette.setColor(role, plain.color(role));  // set, not inherited from the combo
  combo->view()->setPalette(palette);
}

}  // namespace

QWidget* make_drop_combo(Making& m) {
  // What the user types is what the runtime gets, item or not (the runtime chooses the item it
  // names); only a choice from the open list is a choice. The combo's own completion and its
  // matching of typed text to an item on leaving are off: they would send a choice in place of
  // the text, or change it.
  const Host host = m.host;
  const ui::WindowId window = m.window();
  const int id = m.c.id;
  auto* combo = new QComboBox(m.parent);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setCompleter(nullptr);
  plain_popup(combo);
  limit_width(combo, m.c, 36);
  QObject::connect(combo->lineEdit(), &QLineEdit::editingFinished, combo,
                   [host, window, id] { host.send_typed(window, id); });
  QObject::connect(combo, &QComboBox::activated, combo, [host, window, id, combo](int i) {
    QLineEdit* line = combo->lineEdit();
    if (!combo->view()->isVisible() && line->isModified()) {
      host.send_typed(window, id);  // the combo matched typed text on leaving: still typed
      return;
    }
    line->setModified(false);
    host.act(window, id, ui::ActionKind::Choose, combo->itemText(i).toStdString());
  });
  return combo;
}

QWidget* make_drop_list(Making& m) {
  auto* combo = new QComboBox(m.parent);
  plain_popup(combo);
  QObject::connect(combo, &QComboBox::activated, combo,
                   [host = m.host, window = m.window(), id = m.c.id, combo](int i) {
                     host.act(window, id, ui::ActionKind::Choose, combo->itemText(i).toStdString());
                   });
  return combo;
}

void show_drop_combo(View& v, const ui::ControlState& c) {
  QWidget* w = show_common(v, c);
  if (!w) return;
  mark_state(w, c);
  auto* combo = static_cast<QComboBox*>(w);
  QLineEdit* edit = combo->lineEdit();
  QSignalBlocker block(combo);
  QStringList items;
  for (const std::string& item : c.items) items << qs(item);
  QStringList shown_items;
  for (int i = 0; i < combo->count(); ++i) shown_items << combo->itemText(i);
  bool typing = edit->hasFocus() && edit->isModified();
  if (shown_items != items) {
    QString keep = edit->text();
    combo->clear();
    combo->addItems(items);
    edit->setText(keep);
  }
  edit->setReadOnly(c.read_only);
  const QString text = qs(c.text);
  if (edit->text() != text && !typing) {
    QSignalBlocker block_edit(edit);
    edit->setText(text);
    edit->setModified(false);
  }
}

void show_drop_list(View& v, const ui::ControlState& c) {
  QWidget* w = show_common(v, c);
  if (!w) return;
  auto* combo = static_cast<QComboBox*>(w);
  QSignalBlocker block(combo);
  combo->clear();
  for (const std::string& item : c.items) combo->addItem(qs(item));
  combo->setCurrentIndex(c.choice - 1);
}

}  // namespace tarnuvo::present::detail
