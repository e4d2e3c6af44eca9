/*
 * Sends Alt+letter or Alt+digit typed in the active MDI child to the child's own control with that
 * mnemonic, ahead of the frame's menu shortcuts. An application-wide event filter claims the key
 * at ShortcutOverride, remembering the target widget and key in pending_, then acts at the
 * matching KeyPress. At that press it clicks a button, focuses a label's buddy or switches a tab.
 * The own_key callback leaves keys the child handles itself alone.
 */
#include "platform/present/qt/qt_mnemonics.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>

namespace tarnuvo::present::detail {
namespace {

bool letter_or_digit(int key) {
  return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
}

// QKeySequence::mnemonic gives Alt plus the character after "&", so "Open Output &File" matches
// Qt::Key_F.
bool has_mnemonic(const QString& text, int key) {
  return QKeySequence::mnemonic(text) ==
         QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key)));
}

// Visibility is judged against the child's body, so a widget on a hidden tab page never matches.
bool usable(QWidget* w, QWidget* top) { return w->isEnabled() && w->isVisibleTo(top); }

}  // namespace

WindowMnemonics::WindowMnemonics(QWidget* owner, QMdiArea* area,
                                 std::function<bool(QWidget*, int)> own_key)
    : QObject(owner), area_(area), own_key_(std::move(own_key)) {
  // Filtering the whole application sees each widget's key events before delivery; the destructor
  // removes the filter.
  qApp->installEventFilter(this);
}

WindowMnemonics::~WindowMnemonics() { qApp->removeEventFilter(this); }

QWidget* WindowMnemonics::target(int qt_key) const {
  QMdiSubWindow* sub = area_->activeSubWindow();
  if (!sub || !sub->widget() || !sub->widget()->isEnabled()) return nullptr;
  QWidget* body = sub->widget();
  // The first usable match in findChildren order wins when two widgets share a mnemonic.
  for (QWidget* w : body->findChildren<QWidget*>()) {
    if (!usable(w, body)) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && has_mnemonic(b->text(), qt_key)) return b;
    if (auto* l = qobject_cast<QLabel*>(w);
        l && l->buddy() && usable(l->buddy(), body) && has_mnemonic(l->text(), qt_key)) {
      return l;
    }
    if (auto* tabs = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->isTabEnabled(i) && tabs->isTabVisible(i) &&
            has_mnemonic(tabs->tabText(i), qt_key)) {
          return tabs;
        }
      }
    }
  }
  return nullptr;
}

bool WindowMnemonics::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  // The keypad bit is masked so that Alt with a keypad digit still counts.
  const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
  if (mods != Qt::AltModifier || !letter_or_digit(k->key())) return false;
  // Only keys typed in the active child of this frame.
  auto* focus = qobject_cast<QWidget*>(watched);
  QMdiSubWindow* sub = area_->activeSubWindow();
  if (!focus || !sub || !sub->isAncestorOf(focus) || focus->window() != area_->window()) {
    return false;
  }
  if (e->type() == QEvent::ShortcutOverride) {
    QWidget* w = own_key_ && own_key_(focus, k->key()) ? nullptr : target(k->key());
    if (!w) return false;
    pending_ = w;
    pending_key_ = k->key();
    // Accepting the override makes Qt send a KeyPress to the focus widget instead of firing the
    // menu's shortcut.
    e->accept();  // a key for the window, not a shortcut of the menu bar
    return true;
  }
  // A press acts only after an accepted override for the same key; QPointer empties pending_ if
  // that widget was deleted meanwhile.
  if (!pending_ || pending_key_ != k->key()) return false;
  QWidget* w = pending_;
  pending_ = nullptr;
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    // As a button's own mnemonic does: the focus on it, then a click.
    b->setFocus(Qt::ShortcutFocusReason);
    b->click();
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->buddy()->setFocus(Qt::ShortcutFocusReason);
  } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
    for (int i = 0; i < tabs->count(); ++i) {
      if (tabs->isTabEnabled(i) && has_mnemonic(tabs->tabText(i), pending_key_)) {
        tabs->setCurrentIndex(i);
        break;
      }
    }
  }
  return true;
}

}  // namespace tarnuvo::present::detail
