// What the desktop presenter's files share: the state kept per window and per dialog, and
// small helpers. Not for use outside present/qt.
#pragma once

#include <QAbstractSpinBox>
#include <QColor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QObject>
#include <QPalette>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/present/qt/qt_presenter.h"

class QAction;
class QEvent;
class QIcon;
class QPixmap;
class QMdiSubWindow;
class QScrollBar;
class QWidget;

namespace tarnuvo::present {
namespace detail {

inline QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A picture or icon file as find_resource() finds it; null when there is none or it cannot be
// read (no error: a window may name files this installation lacks).
QPixmap picture(std::string_view file);
QIcon icon(std::string_view file);

// 00BBGGRR, as the model keeps colours; the system colour of window backgrounds is the palette's.
inline QColor color_of(int32_t c) {
  if (c == ui::kWindowColor) return QGuiApplication::palette().color(QPalette::Window);
  return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
}

// Calls `on_event` for the events of one object, before the object sees them (true: eaten). The
// watched object owns it.
class EventWatch : public QObject {
 public:
  EventWatch(QObject* watched, std::function<bool(QEvent*)> on_event)
      : QObject(watched), on_event_(std::move(on_event)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override { return on_event_(e); }

 private:
  std::function<bool(QEvent*)> on_event_;
};

// Controls the user can give the focus to (their row in controls/control_kinds.h says).
bool takes_focus(ui::ControlType t);

// A spin box: the typed text is the runtime's, as in an entry; its arrows, Up and Down and the
// wheel are steps that the runtime takes (`on_step` gets how many, up > 0).
class SpinBox : public QAbstractSpinBox {
 public:
  SpinBox(QWidget* parent, std::function<void(int)> on_step)
      : QAbstractSpinBox(parent), on_step_(std::move(on_step)) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setKeyboardTracking(false);
  }
  QLineEdit* edit() const { return lineEdit(); }
  void stepBy(int steps) override {
    if (on_step_ && steps != 0) on_step_(steps);
  }

 protected:
  StepEnabled stepEnabled() const override {
    return isReadOnly() || !isEnabled() ? StepNone : (StepUpEnabled | StepDownEnabled);
  }

 private:
  std::function<void(int)> on_step_;
};

// Byte offsets of UTF-8 text and character positions of a QString, both ways.
inline int utf8_offset(const QString& text, int position) {
  return static_cast<int>(text.left(position).toUtf8().size());
}
inline int qt_position(const std::string& text, int offset) {
  if (offset < 0 || static_cast<size_t>(offset) > text.size()) return -1;
  return static_cast<int>(QString::fromUtf8(text.data(), offset).size());
}

// One open window: its model and the widgets that show it (owned by the MDI area).
struct View {
  ui::WindowState state;
  QMdiSubWindow* sub = nullptr;  // an MDI child, or
  std::unique_ptr<QWidget> own;  // a top-level window of its own (the frame's: hidden body)
  QWidget* body = nullptr;
  std::vector<QObject*> dress;      // the frame window's menus and toolbar on the main window
  std::vector<QWidget*> widgets;    // by control id - 1; nullptr where a control has none
  std::map<int, QScrollBar*> bars;  // a list's scroll bar, by its control id
  std::map<int, QAction*> actions;  // menus, menu items and tool items, by control id
  bool closing = false;             // we close it ourselves: let the close event through
  bool was_top = false;             // it has been its thread's window that takes input
  std::map<int, int> cursors;       // a multi-line text's cursor as the runtime last set it
};

// What the controls use of the presenter: sending the user's actions, watching focus and keys,
// building nested containers. A copy is a handle on the same presenter.
class Host {
 public:
  explicit Host(QtPresenter& p) : p_(&p) {}
  void act(ui::WindowId window, int control, ui::ActionKind kind, std::string text = {},
           int number = 0, int key = 0) const {
    p_->act(window, control, kind, std::move(text), number, key);
  }
  // An action with its points (a canvas's): window and control set.
  void act(ui::UserAction a) const { p_->act(std::move(a)); }
  void watch_focus(QWidget* w, ui::WindowId window, int id) const {
    p_->watch_focus(w, window, id);
  }
  void watch_keys(QWidget* w, ui::WindowId window, int id) const { p_->watch_keys(w, window, id); }
  void send_typed(ui::WindowId window, int id) const { p_->send_typed(window, id); }
  // Both: a control the user gives the focus to and whose keys the runtime answers.
  void watch(QWidget* w, ui::WindowId window, int id) const {
    watch_focus(w, window, id);
    watch_keys(w, window, id);
  }
  // Lays out the controls inside `container` (a group, an option box, a tab) in `parent`.
  void build(View& v, int container, QWidget* parent) const { p_->build(v, container, parent); }
  // An open window's view, nullptr once it is closed (a widget's late signal checks first).
  View* view(ui::WindowId window) const {
    auto it = p_->views_.find(window);
    return it == p_->views_.end() ? nullptr : it->second.get();
  }
  QMainWindow* frame() const { return p_->frame_.get(); }
  // Window > Tile, Cascade, ... and the clipboard items, done here as well as sent.
  void arrange(const std::string& equate) const { p_->arrange(equate); }

 private:
  QtPresenter* p_;
};

}  // namespace detail

struct QtPresenter::Dialog {
  ui::DialogRequest request;
  std::unique_ptr<QWidget> widget;  // a message box, popup menu, file dialog or calendar
};

}  // namespace tarnuvo::present
