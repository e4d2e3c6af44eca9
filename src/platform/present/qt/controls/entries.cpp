// What the user types into: one-line entries, spin boxes and multi-line texts. What the user
// types stays theirs until they leave the control; then it goes to the runtime as typed.
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/core/picture.h"
#include "platform/present/qt/controls/control_kinds.h"
#include "platform/ui/events.h"

namespace tarnuvo::present::detail {
namespace {

bool is_number(const std::string& picture) {
  std::optional<Picture> p = Picture::parse(picture);
  return p && (p->kind() == Picture::Kind::Number || p->kind() == Picture::Kind::Scientific);
}

// A field the user cannot change (view mode) shows on the window's colour, not as an input;
// a colour the model gives, or a flag, still shows.
void look_read_only(QWidget* w, const ui::ControlState& c) {
  if (!c.read_only || c.flagged || c.background != ui::kDefaultColor) return;
  QPalette palette = w->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  w->setPalette(palette);
}

}  // namespace

QWidget* make_entry(Making& m) {
  auto* edit = new QLineEdit(m.parent);
  QObject::connect(
      edit, &QLineEdit::editingFinished, edit,
      [host = m.host, window = m.window(), id = m.c.id] { host.send_typed(window, id); });
  limit_width(edit, m.c, 12);
  return edit;
}

QWidget* make_spin(Making& m) {
  const Host host = m.host;
  const ui::WindowId window = m.window();
  const int id = m.c.id;
  auto* spin = new SpinBox(m.parent, [host, window, id](int steps) {
    host.send_typed(window, id);
    int key = steps > 0 ? ui::key::Up : ui::key::Down;
    for (int n = std::min(std::abs(steps), 10); n > 0; --n) {
      host.act(window, id, ui::ActionKind::Key, {}, 0, key);
    }
  });
  QObject::connect(spin, &QAbstractSpinBox::editingFinished, spin,
                   [host, window, id] { host.send_typed(window, id); });
  limit_width(spin, m.c, 36);
  // Its line edit may hold the focus itself.
  host.watch(spin->edit(), window, id);
  return spin;
}

QWidget* make_text(Making& m) {
  auto* edit = new QPlainTextEdit(m.parent);
  edit->setTabChangesFocus(true);  // Tab leaves it, as it leaves every other control
  new EventWatch(edit, [host = m.host, window = m.window(), id = m.c.id](QEvent* e) {
    if (e->type() == QEvent::FocusOut) host.send_typed(window, id);
    return false;
  });
  return edit;
}

void show_entry(View& v, const ui::ControlState& c) {
  QWidget* w = show_common(v, c);
  if (!w) return;
  mark_state(w, c);
  QLineEdit* edit = nullptr;
  if (auto* spin = dynamic_cast<SpinBox*>(w)) {
    spin->setReadOnly(c.read_only);
    edit = spin->edit();
  } else {
    edit = static_cast<QLineEdit*>(w);
  }
  edit->setReadOnly(c.read_only);
  // Amounts and quantities stand at the right edge, as in the lists.
  edit->setAlignment((is_number(c.picture) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  look_read_only(w, c);
  // What the user is typing stays until they leave the entry.
  const QString text = qs(c.text);
  if (edit->text() != text && !(edit->hasFocus() && edit->isModified())) {
    QSignalBlocker block(edit);
    edit->setText(text);
    edit->setModified(false);
  }
}

void show_text(View& v, const ui::ControlState& c) {
  QWidget* w = show_common(v, c);
  if (!w) return;
  mark_state(w, c);
  auto* edit = static_cast<QPlainTextEdit*>(w);
  edit->setReadOnly(c.read_only);
  look_read_only(w, c);
  bool replaced = false;
  const QString text = qs(c.text);
  if (edit->toPlainText() != text && !(edit->hasFocus() && edit->document()->isModified())) {
    edit->setPlainText(text);
    edit->document()->setModified(false);
    replaced = true;
  }
  // The runtime moved the cursor (Enter, the cursor keys): it stands there on screen too.
  auto last = v.cursors.find(c.id);
  if (c.cursor >= 0 && (replaced || last == v.cursors.end() || last->second != c.cursor)) {
    int at = qt_position(c.text, c.cursor);
    if (at >= 0 && at <= edit->document()->characterCount() - 1) {
      QTextCursor cursor = edit->textCursor();
      cursor.setPosition(at);
      edit->setTextCursor(cursor);
    }
  }
  v.cursors[c.id] = c.cursor;
}

}  // namespace tarnuvo::present::detail
