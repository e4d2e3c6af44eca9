// Windows as widgets: a window's controls laid out from its declaration and the model's state
// shown in them, each through its control type's row (controls/control_kinds.h); the focus and
// the keys the runtime answers, and what the user typed, sent back.
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <algorithm>

#include "platform/present/qt/controls/control_kinds.h"
#include "platform/present/qt/qt_keys.h"
#include "platform/present/qt/qt_presenter_parts.h"
#include "platform/ui/events.h"

namespace tarnuvo::present {

using detail::EventWatch;

// --- Layout ----------------------------------------------------------------------------------

void QtPresenter::build(View& v, int container, QWidget* parent) {
  // An option box laid out in columns: its radios fill rows of `across` cells. A group laid out
  // across: its controls stand side by side, `across` to a row.
  int across = 0;
  bool side_by_side = false;
  if (container > 0 && static_cast<size_t>(container) <= v.state.controls.size()) {
    const ui::ControlState& box = v.state.controls[static_cast<size_t>(container - 1)];
    if (box.type == ui::ControlType::Option) across = std::max(0, box.across);
    if (box.type == ui::ControlType::Group && box.across > 0) {
      across = box.across;
      side_by_side = true;
    }
  }
  detail::Form form(parent, across, container == 0, side_by_side);
  for (const ui::ControlState& c : v.state.controls) {
    if (c.parent != container) continue;
    const detail::ControlKind* kind = detail::kind_of(c.type);
    if (!kind) {
      errors_.push_back(std::string("no widget for a ") + ui::control_type_name(c.type));
      continue;
    }
    form.next(c);
    detail::Making making{detail::Host(*this), v, c, parent, form, kind->grows};
    QWidget* w = kind->make(making);
    if (!w) continue;  // placed by its make
    making.slot() = w;
    if (kind->focus) {
      watch_focus(w, v.state.id, c.id);
      watch_keys(w, v.state.id, c.id);
    }
    form.place(w, kind->place, making.grows);
  }
  form.finish();
}

void QtPresenter::show_control(View& v, const ui::ControlState& c) {
  if (const detail::ControlKind* kind = detail::kind_of(c.type)) kind->show(v, c);
}

QAction* QtPresenter::action(ui::WindowId window, std::string_view equate) const {
  auto it = views_.find(window);
  if (it == views_.end()) return nullptr;
  for (const auto& [id, a] : it->second->actions) {
    if (it->second->state.controls[static_cast<size_t>(id - 1)].equate == equate) return a;
  }
  return nullptr;
}

// Focus the user gives a control (a click, Tab) is told to the runtime, which then owns it.
void QtPresenter::watch_focus(QWidget* w, ui::WindowId window, int id) {
  w->setFocusPolicy(Qt::StrongFocus);
  new EventWatch(w, [this, window, id](QEvent* e) {
    if (e->type() != QEvent::FocusIn) return false;
    Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
    if (why == Qt::OtherFocusReason || why == Qt::ActiveWindowFocusReason) return false;
    auto it = views_.find(window);
    if (it != views_.end() && it->second->state.focus != id) {
      it->second->state.focus = id;  // the user moved it; the runtime follows
      act(window, id, ui::ActionKind::Focus);
    }
    return false;
  });
}

namespace {

// Whether Alt, now released, went down alone: no other key nor a click came meanwhile. It looks
// at every key of the program, before any shortcut or mnemonic takes one.
class AltAlone : public QObject {
 public:
  // The one watch of the program, made when the first control is watched.
  static AltAlone& watch() {
    static QPointer<AltAlone> one;
    if (!one) one = new AltAlone(qApp);
    return *one;
  }
  static bool released_alone(const QKeyEvent* k) {
    AltAlone& w = watch();
    const bool alone = k->key() == Qt::Key_Alt && !k->isAutoRepeat() && w.alone_;
    w.alone_ = false;
    return alone;
  }
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t == QEvent::KeyPress || t == QEvent::ShortcutOverride) {
      auto* k = static_cast<QKeyEvent*>(e);
      if (k->key() != Qt::Key_Alt) {
        alone_ = false;
      } else if (t == QEvent::KeyPress && !k->isAutoRepeat()) {
        alone_ = true;
      }
    } else if (t == QEvent::MouseButtonPress || t == QEvent::Wheel) {
      alone_ = false;
    }
    return false;
  }

 private:
  explicit AltAlone(QObject* app) : QObject(app) { app->installEventFilter(this); }
  bool alone_ = false;
};

}  // namespace

void QtPresenter::watch_keys(QWidget* w, ui::WindowId window, int id) {
  AltAlone::watch();
  new EventWatch(w, [this, window, id](QEvent* e) {
    if (e->type() == QEvent::KeyRelease) {
      const bool alone = AltAlone::released_alone(static_cast<QKeyEvent*>(e));
      return alone && menu_key(window, id, ui::key::Alt);
    }
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (e->type() == QEvent::KeyPress && k->key() == Qt::Key_F10 &&
        (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
      return menu_key(window, id, ui::key::F10);
    RuntimeKey key = runtime_key(k->key(), k->modifiers(), k->text().toStdString());
    auto it = views_.find(window);
    if (key.code == 0 || it == views_.end()) return false;
    const View& v = *it->second;
    const std::vector<int>& alerts = v.state.alerts;
    bool alerted = std::binary_search(alerts.begin(), alerts.end(), key.code);
    if (!alerted && key.code != ui::key::Enter && key.code != ui::key::Esc) return false;
    if (e->type() == QEvent::ShortcutOverride) {
      e->accept();  // ours, not a menu shortcut's
      return true;
    }
    send_typed(window, id);
    int number = 0;
    if (auto* text = qobject_cast<QPlainTextEdit*>(v.widgets[static_cast<size_t>(id - 1)])) {
      // Where the cursor stands, for Enter in a full text.
      number = detail::utf8_offset(text->toPlainText(), text->textCursor().position()) + 1;
    }
    act(window, id, ui::ActionKind::Key, key.text, number, key.code);
    return true;
  });
}

// Alt pressed alone and F10 open the menu bar the window's menus are on (its own, or the frame's
// when they stand there or it has none) on its first menu. Only in a window of the frame's thread
// that asks for them as alert keys do they go to the runtime instead, which translates them there.
bool QtPresenter::menu_key(ui::WindowId window, int id, int code) {
  auto it = views_.find(window);
  if (it == views_.end()) return false;
  const View& v = *it->second;
  const std::vector<int>& alerts = v.state.alerts;
  auto frame = views_.find(frame_window_);
  const bool frames_thread = frame != views_.end() && frame->second->state.thread == v.state.thread;
  if (frames_thread && std::binary_search(alerts.begin(), alerts.end(), code)) {
    send_typed(window, id);
    act(window, id, ui::ActionKind::Key, {}, 0, code);
    return true;
  }
  QMenuBar* bar = v.body ? v.body->findChild<QMenuBar*>() : nullptr;
  if (!bar || !bar->isVisible()) bar = frame_window_ != 0 ? frame_->menuBar() : bar;
  if (!bar || !bar->isEnabled()) return false;
  for (QAction* menu : bar->actions()) {
    if (!menu->isVisible() || !menu->isEnabled() || !menu->menu()) continue;
    bar->setFocus(Qt::ShortcutFocusReason);
    bar->setActiveAction(menu);
    return true;
  }
  return false;
}

void QtPresenter::send_typed(ui::WindowId window, int id) {
  auto it = views_.find(window);
  if (it == views_.end() || id < 1 || id > static_cast<int>(it->second->widgets.size())) return;
  QWidget* w = it->second->widgets[static_cast<size_t>(id - 1)];
  QLineEdit* line = nullptr;
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    line = combo->lineEdit();
  } else if (auto* spin = dynamic_cast<detail::SpinBox*>(w)) {
    line = spin->edit();
  } else {
    line = qobject_cast<QLineEdit*>(w);
  }
  if (line) {
    if (!line->isModified()) return;
    line->setModified(false);
    act(window, id, ui::ActionKind::Type, line->text().toStdString());
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
    if (!text->document()->isModified()) return;
    text->document()->setModified(false);
    act(window, id, ui::ActionKind::Type, text->toPlainText().toStdString());
  }
}

void QtPresenter::show_focus(View& v) {
  int f = v.state.focus;
  if (f < 1 || f > static_cast<int>(v.widgets.size())) return;
  QWidget* w = v.widgets[static_cast<size_t>(f - 1)];
  auto top = top_.find(v.state.thread);
  if (!w || top == top_.end() || top->second != v.state.id || w->hasFocus()) return;
  // Already its window's focus, with the keyboard's mark asked for, in a window that is not
  // active: taking it again changes nothing, and the redraw would repaint the whole control (a
  // list at each page it turns).
  if (w->window()->focusWidget() == w && w->window()->testAttribute(Qt::WA_KeyboardFocusChange))
    return;
  // Only in the child the user has in front: the focus would bring another child forward (a
  // thread working behind the user's window must not take it). A child keeps its focus for when
  // it comes forward.
  if (v.sub && mdi_->activeSubWindow() != v.sub) return;
  // While the user's actions are still on their way to the thread, the focus it names is older
  // than the user's own move (a click on OK that has not reached it): taking the focus then
  // would cancel the press under the user's mouse. It shows once the thread has caught up.
  if (auto t = threads_.find(v.state.thread); t != threads_.end() && !t->second.ended &&
                                              t->second.consumed < t->second.sent &&
                                              refused_.count(t->second.sent) == 0) {
    return;
  }
  w->setFocus(Qt::OtherFocusReason);
  // A focus the runtime moves is the keyboard's (Enter, a form opening): the style then draws
  // the focus mark, which it shows only after a keyboard focus change.
  w->window()->setAttribute(Qt::WA_KeyboardFocusChange);
  w->update();
}

}  // namespace tarnuvo::present
