#include "platform/present/qt/qt_presenter.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QWheelEvent>
#include <QWindowStateChangeEvent>
#include <algorithm>
#include <mutex>

#include "platform/present/qt/qt_keys.h"
#include "platform/present/qt/qt_menu_merge.h"
#include "platform/present/qt/qt_metrics.h"
#include "platform/present/qt/qt_mnemonics.h"
#include "platform/present/qt/qt_picture.h"
#include "platform/present/qt/qt_presenter_parts.h"
#include "platform/present/qt/qt_window_menu.h"

namespace tarnuvo::present {

using detail::EventWatch;
using detail::qs;
using detail::takes_focus;

// The runtime holds the link; the presenter detaches it before its widgets go, so a message
// that arrives late is dropped rather than queued to a dead object.
class QtPresenter::Link : public ui::Presenter {
 public:
  Link(QtPresenter* target, QObject* context) : target_(target), context_(context) {}
  void receive(const ui::ToPresenter& message) override {
    std::lock_guard lock(mutex_);
    if (!target_) return;
    QtPresenter* t = target_;
    QMetaObject::invokeMethod(
        context_, [t, message] { t->apply(message); }, Qt::QueuedConnection);
  }
  void detach() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
  }

 private:
  std::mutex mutex_;
  QtPresenter* target_;
  QObject* context_;
};

QtPresenter::QtPresenter() : QtPresenter(std::function<void(const ui::FromPresenter&)>()) {}

QtPresenter::QtPresenter(std::function<void(const ui::FromPresenter&)> remote)
    : remote_(std::move(remote)), frame_(std::make_unique<QMainWindow>()) {
  frame_->setObjectName("Frame");
  mdi_ = new QMdiArea(frame_.get());
  mdi_->setObjectName("MdiArea");
  frame_->setCentralWidget(mdi_);
  // Each child keeps its own size state: left to itself the area restores a maximised child as
  // soon as another is activated (a lookup, a closed child), and the user's maximised windows
  // come back small. New children open maximised while the one in front is (open_window).
  mdi_->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
  // A child closed: the one the user had in front before it comes back.
  mdi_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
  window_menu_ = frame_->menuBar()->addMenu("&Window");
  window_menu_->setObjectName("WindowMenu");
  QObject::connect(window_menu_->addAction("&Tile"), &QAction::triggered, mdi_,
                   &QMdiArea::tileSubWindows);
  QObject::connect(window_menu_->addAction("&Cascade"), &QAction::triggered, mdi_,
                   [this] { cascade(); });
  detail::list_open_windows(window_menu_, mdi_);
  new detail::MenuMerge(frame_.get(), mdi_);  // a maximised child's menus on the frame's bar
  QObject::connect(mdi_, &QMdiArea::subWindowActivated, mdi_,
                   [this](QMdiSubWindow* sub) { child_activated(sub); });
  tool_bar_ = frame_->addToolBar("Toolbar");
  tool_bar_->setObjectName("Toolbar");
  frame_->statusBar()->setObjectName("StatusBar");
  // The wallpaper covers the area whatever its size. A frame that grows (the user's, or its
  // menus and toolbar laid out after a window opened at start) gives a child that scrolls for
  // lack of room the room to show whole.
  new EventWatch(mdi_->viewport(), [this](QEvent* e) {
    if (e->type() != QEvent::Resize) return false;
    show_wallpaper();
    const auto* resize = static_cast<QResizeEvent*>(e);
    if (resize->size().width() > resize->oldSize().width() ||
        resize->size().height() > resize->oldSize().height()) {
      for (auto& [id, view] : views_) fit_child(*view);
    }
    return false;
  });
  // The frame window's procedure decides whether the program closes.
  new EventWatch(frame_.get(), [this](QEvent* e) {
    if (e->type() != QEvent::Close || frame_window_ == 0) return false;
    e->ignore();
    act(frame_window_, 0, ui::ActionKind::Close);
    return true;
  });

  // Alt+letter: the mnemonics of the child in front before the frame's menu, unless the child
  // takes that key itself (an alert key).
  new detail::WindowMnemonics(frame_.get(), mdi_, [this](QWidget* focus, int qt_key) {
    const int code = runtime_key(qt_key, Qt::AltModifier, {}).code;
    for (const auto& [id, view] : views_) {
      if (view->sub && view->sub->isAncestorOf(focus)) {
        return std::binary_search(view->state.alerts.begin(), view->state.alerts.end(), code);
      }
    }
    return false;
  });

  link_ = std::make_shared<Link>(this, frame_.get());
  if (!remote_) ui::connect_presenter(link_);
}

void QtPresenter::receive(const ui::ToPresenter& message) { link_->receive(message); }

void QtPresenter::send(const ui::FromPresenter& message) {
  if (remote_) {
    remote_(message);
  } else {
    ui::deliver(message);
  }
}

QtPresenter::~QtPresenter() {
  ui::disconnect_presenter(link_.get());
  link_->detach();
  dialogs_.clear();
  views_.clear();
  frame_.reset();  // and every widget with it, while the rest of this object still lives
}

QMainWindow* QtPresenter::frame() const { return frame_.get(); }
QMdiArea* QtPresenter::mdi_area() const { return mdi_; }

// --- Reading ---------------------------------------------------------------------------------

QWidget* QtPresenter::window_widget(ui::WindowId window) const {
  auto it = views_.find(window);
  return it == views_.end() ? nullptr : it->second->body;
}

QWidget* QtPresenter::outer_widget(ui::WindowId window) const {
  auto it = views_.find(window);
  if (it == views_.end()) return nullptr;
  const View& v = *it->second;
  if (v.state.frame) return frame_.get();
  if (v.sub) return v.sub;
  return v.own.get();
}

ui::WindowId QtPresenter::find_window(std::string_view title) const {
  ui::WindowId found = 0;
  for (const auto& [id, view] : views_) {
    if (view->state.title == title) found = id;
  }
  return found;
}

ui::WindowId QtPresenter::top_window(int thread) const {
  auto it = top_.find(thread);
  return it == top_.end() ? 0 : it->second;
}

std::string QtPresenter::procedure_of(ui::WindowId window) const {
  auto it = views_.find(window);
  return it == views_.end() ? std::string() : it->second->state.procedure;
}

std::vector<int> QtPresenter::alert_keys(ui::WindowId window) const {
  auto it = views_.find(window);
  return it == views_.end() ? std::vector<int>() : it->second->state.alerts;
}

QWidget* QtPresenter::control(ui::WindowId window, std::string_view equate) const {
  auto it = views_.find(window);
  if (it == views_.end()) return nullptr;
  const View& v = *it->second;
  for (size_t i = 0; i < v.state.controls.size(); ++i) {
    if (v.state.controls[i].equate == equate) return v.widgets[i];
  }
  return nullptr;
}

QScrollBar* QtPresenter::scroll_bar(ui::WindowId window, std::string_view equate) const {
  auto it = views_.find(window);
  if (it == views_.end()) return nullptr;
  for (const auto& [id, bar] : it->second->bars) {
    if (it->second->state.controls[static_cast<size_t>(id - 1)].equate == equate) return bar;
  }
  return nullptr;
}

QWidget* QtPresenter::dialog(ui::DialogKind kind) const {
  QWidget* found = nullptr;
  for (const auto& [id, d] : dialogs_) {
    if (d->request.kind == kind) found = d->widget.get();
  }
  return found;
}

QMessageBox* QtPresenter::message_box() const {
  return qobject_cast<QMessageBox*>(dialog(ui::DialogKind::Message));
}

bool QtPresenter::settled() const {
  for (const auto& [thread, t] : threads_) {
    if (!t.ended && t.consumed < t.sent && refused_.count(t.sent) == 0) return false;
  }
  return true;
}

// --- Sending ---------------------------------------------------------------------------------

void QtPresenter::act(ui::WindowId window, int control, ui::ActionKind kind, std::string text,
                      int number, int key) {
  ui::UserAction a;
  a.window = window;
  a.control = control;
  a.kind = kind;
  a.text = std::move(text);
  a.number = number;
  a.key = key;
  act(std::move(a));
}

void QtPresenter::act(ui::UserAction a) {
  auto it = views_.find(a.window);
  if (it == views_.end()) return;
  a.seq = ++next_seq_;
  threads_[it->second->state.thread].sent = a.seq;
  send(a);
}

void QtPresenter::answer(int thread, ui::DialogAnswer a) {
  a.seq = ++next_seq_;
  threads_[thread].sent = a.seq;
  send(a);
}

// --- Receiving -------------------------------------------------------------------------------

void QtPresenter::apply(const ui::ToPresenter& message) {
  std::visit(
      [this](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, ui::WindowOpened>) {
          open_window(m.window);
        } else if constexpr (std::is_same_v<T, ui::WindowChanged>) {
          change_window(m);
        } else if constexpr (std::is_same_v<T, ui::ListRows>) {
          auto it = views_.find(m.window);
          if (it == views_.end() || m.control < 1 ||
              m.control > static_cast<int>(it->second->state.controls.size())) {
            errors_.push_back("rows of an unknown list");
            return;
          }
          ui::ControlState& c = it->second->state.controls[static_cast<size_t>(m.control - 1)];
          c.rows = m.rows;
          c.choice = m.choice;
          c.scroll = m.scroll;
          show_control(*it->second, c);
        } else if constexpr (std::is_same_v<T, ui::WindowClosed>) {
          close_window(m.window);
        } else if constexpr (std::is_same_v<T, ui::TopWindow>) {
          set_top(m.thread, m.window);
        } else if constexpr (std::is_same_v<T, ui::DialogRequest>) {
          show_dialog(m);
        } else if constexpr (std::is_same_v<T, ui::ThreadWaiting>) {
          ThreadInfo& t = threads_[m.thread];
          t.consumed = std::max(t.consumed, m.consumed);
          // The focus the thread kept while the user's actions were on their way shows now.
          if (auto top = views_.find(top_window(m.thread)); top != views_.end()) {
            show_focus(*top->second);
          }
        } else if constexpr (std::is_same_v<T, ui::ThreadEnded>) {
          thread_ended(m.thread, m.consumed);
        } else if constexpr (std::is_same_v<T, ui::ActionRefused>) {
          refused_.insert(m.seq);
        }
      },
      message);
}

void QtPresenter::open_window(const ui::WindowState& state) {
  close_window(state.id);  // a reconnect sends open windows whole again
  auto view = std::make_unique<View>();
  View& v = *view;
  v.state = state;
  v.widgets.assign(state.controls.size(), nullptr);
  v.body = new QWidget;
  v.body->setObjectName(qs(state.procedure));
  if (!state.frame) detail::paper_window(v.body, state.wallpaper);
  build(v, 0, v.body);
  for (const ui::ControlState& c : state.controls) show_control(v, c);

  // Tab order as declared.
  QWidget* previous = nullptr;
  for (size_t i = 0; i < state.controls.size(); ++i) {
    QWidget* w = v.widgets[i];
    if (!w || !takes_focus(state.controls[i].type)) continue;
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }

  // The wheel anywhere else in the window: over the control under the pointer, or over none.
  new EventWatch(v.body, [this, id = state.id](QEvent* e) {
    if (e->type() != QEvent::Wheel) return false;
    auto* wheel = static_cast<QWheelEvent*>(e);
    int notches = wheel->angleDelta().y() / 120;
    auto it = views_.find(id);
    if (notches == 0 || it == views_.end()) return true;
    const View& vw = *it->second;
    int control = 0;
    for (QWidget* w = vw.body->childAt(wheel->position().toPoint()); w && w != vw.body && !control;
         w = w->parentWidget()) {
      auto at = std::find(vw.widgets.begin(), vw.widgets.end(), w);
      if (at != vw.widgets.end()) control = static_cast<int>(at - vw.widgets.begin()) + 1;
    }
    act(id, control, ui::ActionKind::Wheel, {}, notches);
    return true;
  });

  ui::WindowId id = state.id;
  View* vp = &v;
  auto ask_close = [this, id, vp](QEvent* e) {
    if (e->type() != QEvent::Close || vp->closing) return false;
    e->ignore();  // the window's procedure decides
    act(id, 0, ui::ActionKind::Close);
    return true;
  };
  if (state.frame) {
    // Its menus and toolbar are the main window's; its body (controls of other kinds) stays
    // hidden.
    v.own.reset(v.body);
    views_[id] = std::move(view);
    dress_frame(v);
  } else if (frame_window_ != 0) {
    views_[id] = std::move(view);
    open_child(v, ask_close);
  } else {
    // No frame: a window of its own, in the middle of the screen.
    v.own.reset(v.body);
    v.body->setWindowFlag(Qt::Window);
    v.body->setWindowTitle(qs(state.title));
    v.body->setWindowIcon(window_icon(state.icon));
    new EventWatch(v.body, ask_close);
    views_[id] = std::move(view);
    v.body->adjustSize();
    detail::widen_for_title(v.body);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect r = v.body->frameGeometry();
      r.moveCenter(screen->availableGeometry().center());
      v.body->move(r.topLeft());
    }
    v.body->show();
  }
  // The window a thread opens last is its top one (the thread names it so in the same batch,
  // but the batch may reach us in two parts): it takes the user's input as soon as it shows,
  // or a click and keys meant for it would be lost on a greyed window.
  set_top(state.thread, state.id);
}

void QtPresenter::open_child(View& v, const std::function<bool(QEvent*)>& ask_close) {
  const ui::WindowId id = v.state.id;
  // Where the new child goes depends on the one the user had in front.
  QMdiSubWindow* active = mdi_->activeSubWindow();
  const bool maximized = active && active->isMaximized();
  QMdiSubWindow* caller = nullptr;
  if (auto over = views_.find(v.state.modal_over); over != views_.end()) caller = over->second->sub;
  if (!caller) caller = active;
  // Its body scrolls inside it when the frame is smaller than the body asks.
  auto* area = new QScrollArea;
  area->setObjectName("WindowArea");
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(v.body);
  v.sub = mdi_->addSubWindow(area);
  v.sub->setWindowTitle(qs(v.state.title));
  v.sub->setWindowIcon(window_icon(v.state.icon));
  v.sub->setAttribute(Qt::WA_DeleteOnClose, false);
  new EventWatch(v.sub, ask_close);
  new EventWatch(v.sub, [this, id, sub = v.sub](QEvent* e) {
    // Minimised, maximised or restored; a child's activation is no size change.
    if (e->type() != QEvent::WindowStateChange) return false;
    const Qt::WindowStates sizes = Qt::WindowMinimized | Qt::WindowMaximized;
    if ((static_cast<QWindowStateChangeEvent*>(e)->oldState() & sizes) !=
        (sub->windowState() & sizes)) {
      act(id, 0, ui::ActionKind::Sized);
    }
    return false;
  });
  // Maximised when it asks to be, or when the one in front is.
  if (maximized || v.state.maximized) {
    v.sub->showMaximized();
  } else {
    v.sub->show();
    v.sub->resize(child_size(v, v.body->sizeHint()));
    v.sub->move(place(v.sub->size(), caller, v.state.modal_over != 0));
  }
}

QSize QtPresenter::child_size(const View& v, QSize body) const {
  // As big as asked, never smaller than the body's minimum, within the frame, and wide enough
  // for its title beside the icon and the title bar's buttons.
  const QSize room = mdi_->viewport()->size();
  auto* area = static_cast<QScrollArea*>(v.sub->widget());
  const QSize chrome = v.sub->size() - area->size();
  const int bar = v.sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, v.sub);
  const int title = v.sub->fontMetrics().horizontalAdvance(qs(v.state.title)) + 5 * bar;
  const QSize least = v.body->minimumSizeHint();
  QSize size = (body.expandedTo(least) + chrome).expandedTo(QSize(title, 0));
  if (room.isEmpty()) return size;
  // Only a frame smaller than the body's minimum makes it scroll; the scroll bar then takes
  // room beside (or under) the body.
  const int extent = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
  if (least.height() + chrome.height() > room.height()) size.rwidth() += extent;
  if (least.width() + chrome.width() > room.width()) size.rheight() += extent;
  return size.boundedTo(room);
}

void QtPresenter::fit_child(View& v) {
  // A control shown or grown after the window opened (a tab, a longer list of columns): the
  // window grows to keep its body whole rather than scroll, while the frame has room.
  if (!v.sub || v.sub->isMaximized() || v.sub->isMinimized()) return;
  auto* area = static_cast<QScrollArea*>(v.sub->widget());
  const QSize least = v.body->minimumSizeHint();
  const QSize seen = area->maximumViewportSize();
  if (least.width() <= seen.width() && least.height() <= seen.height()) return;
  const QSize size =
      child_size(v, least).expandedTo(v.sub->size()).boundedTo(mdi_->viewport()->size());
  if (size == v.sub->size()) return;
  v.sub->resize(size);
  // Still whole within the frame.
  const QSize room = mdi_->viewport()->size();
  QPoint at = v.sub->pos();
  at.setX(std::max(0, std::min(at.x(), room.width() - size.width())));
  at.setY(std::max(0, std::min(at.y(), room.height() - size.height())));
  v.sub->move(at);
}

void QtPresenter::cascade() {
  // A title bar's step down and right from one window to the next, each keeping its size (the
  // area's own cascade shrinks them to a fixed size, and their bodies then scroll); a window
  // the step would push past the frame stays whole within it.
  const QSize room = mdi_->viewport()->size();
  QPoint at(0, 0);
  for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::ActivationHistoryOrder)) {
    if (sub->isMinimized() || !sub->isVisible()) continue;
    if (sub->isMaximized()) sub->showNormal();
    const int step = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    sub->move(std::max(0, std::min(at.x(), room.width() - sub->width())),
              std::max(0, std::min(at.y(), room.height() - sub->height())));
    sub->raise();
    at += QPoint(step, step);
  }
}

QPoint QtPresenter::place(QSize size, QMdiSubWindow* caller, bool over_caller) const {
  const QSize room = mdi_->viewport()->size();
  QPoint at(0, 0);
  if (caller && over_caller) {
    // A form called by a window: centred over it.
    at = caller->geometry().center() - QPoint(size.width() / 2, size.height() / 2);
  } else if (caller) {
    // Another window: a step down and right of the one in front (cascaded).
    int step = caller->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, caller);
    at = caller->pos() + QPoint(step, step);
    if (at.x() + size.width() > room.width() || at.y() + size.height() > room.height()) {
      at = QPoint(0, 0);
    }
  }
  // Whole within the frame when it fits there.
  at.setX(std::max(0, std::min(at.x(), room.width() - size.width())));
  at.setY(std::max(0, std::min(at.y(), room.height() - size.height())));
  return at;
}

QIcon QtPresenter::window_icon(const std::string& file) const {
  QIcon own = detail::icon(file);
  if (!own.isNull()) return own;
  // The program's own: the frame's icon.
  return frame_window_ != 0 ? frame_->windowIcon() : QApplication::windowIcon();
}

void QtPresenter::change_window(const ui::WindowChanged& change) {
  auto it = views_.find(change.window);
  if (it == views_.end()) {
    errors_.push_back("change of unknown window " + std::to_string(change.window));
    return;
  }
  View& v = *it->second;
  v.state.title = change.title;
  v.state.icon = change.icon;
  v.state.focus = change.focus;
  if (v.state.frame) {
    frame_->setWindowTitle(qs(change.title));
    frame_->setWindowIcon(detail::icon(change.icon));
    if (change.maximized != v.state.maximized) {
      if (change.maximized) {
        frame_->showMaximized();
      } else {
        frame_->showNormal();
      }
    }
  } else if (QWidget* outer = outer_widget(change.window)) {
    outer->setWindowTitle(qs(change.title));
    outer->setWindowIcon(window_icon(change.icon));
    detail::widen_for_title(outer);  // a longer title shows whole
  }
  v.state.maximized = change.maximized;
  v.state.alerts = change.alerts;
  for (const ui::ControlState& c : change.controls) {
    if (c.id < 1 || c.id > static_cast<int>(v.state.controls.size())) {
      errors_.push_back("change of unknown control " + std::to_string(c.id));
      continue;
    }
    v.state.controls[static_cast<size_t>(c.id - 1)] = c;
    show_control(v, c);
  }
  fit_child(v);
  show_focus(v);
}

void QtPresenter::close_window(ui::WindowId window) {
  auto it = views_.find(window);
  if (it == views_.end()) return;
  View& v = *it->second;
  v.closing = true;
  if (v.state.frame) undress_frame(v);
  if (v.sub) {
    // The user goes back to the window this one was over (else to its thread's window that
    // takes input), activated before this one goes: left to itself the MDI area would bring
    // whichever child it activated last, maybe another thread's.
    if (mdi_->activeSubWindow() == v.sub) {
      QMdiSubWindow* back = nullptr;
      if (auto over = views_.find(v.state.modal_over); over != views_.end()) {
        back = over->second->sub;
      } else if (auto top = views_.find(top_window(v.state.thread));
                 top != views_.end() && top->first != window) {
        back = top->second->sub;
      }
      if (back) mdi_->setActiveSubWindow(back);
    }
    mdi_->removeSubWindow(v.sub);
    delete v.sub;  // and the body with it
  }
  views_.erase(it);  // a window of its own goes with its view
}

void QtPresenter::set_top(int thread, ui::WindowId window) {
  if (window == 0) {
    top_.erase(thread);
  } else {
    top_[thread] = window;
  }
  bool asking = false;
  for (const auto& [id, d] : dialogs_) asking = asking || d->request.thread == thread;
  for (auto& [id, view] : views_) {
    if (view->state.thread != thread) continue;
    enable_view(*view, !asking && id == window);
  }
  auto top = views_.find(window);
  if (top == views_.end()) return;
  View& v = *top->second;
  v.was_top = true;
  // In front even while its thread asks: the dialog shows over it.
  if (v.sub) {
    mdi_->setActiveSubWindow(v.sub);
  } else if (!asking && v.own && !v.state.frame) {
    v.own->raise();
    v.own->activateWindow();
  }
  if (!asking) show_focus(v);
}

void QtPresenter::child_activated(QMdiSubWindow* sub) {
  // A window under another of its thread takes no input and never comes in front of it: a
  // click on it, or the window manager handing the frame back, brings the top one.
  if (!sub) return;
  for (const auto& [id, view] : views_) {
    if (view->sub != sub) continue;
    // A window showing as it opens: it is named top right after.
    if (!view->was_top) return;
    auto top = views_.find(top_window(view->state.thread));
    if (top != views_.end() && top->first != id && top->second->sub && !top->second->closing) {
      mdi_->setActiveSubWindow(top->second->sub);
    } else {
      show_focus(*view);
    }
    return;
  }
}

void QtPresenter::enable_view(View& v, bool on) {
  // A child that stops taking input keeps the keyboard focus it holds (on the area around its
  // body): left to itself, Qt would hand it to the next widget of the frame, another child's,
  // which the frame then brings to the front (at once, or when it is active again after a
  // question).
  if (!on && v.sub && v.sub->window()->focusWidget() &&
      v.body->isAncestorOf(v.sub->window()->focusWidget())) {
    v.sub->widget()->setFocus(Qt::OtherFocusReason);  // its scroll area, around the body
  }
  v.body->setEnabled(on);
  if (!v.state.frame || frame_window_ != v.state.id) return;
  frame_->menuBar()->setEnabled(on);
  for (QObject* o : v.dress) {
    if (auto* bar = qobject_cast<QToolBar*>(o)) bar->setEnabled(on);
  }
}

// --- The application frame -------------------------------------------------------------------

void QtPresenter::dress_frame(View& v) {
  if (frame_window_ != 0 && frame_window_ != v.state.id) {
    if (auto old = views_.find(frame_window_); old != views_.end()) undress_frame(*old->second);
  }
  frame_window_ = v.state.id;
  window_menu_->menuAction()->setVisible(false);
  window_menu_->setTitle("Window");  // hidden, it leaves Alt+W to the frame's own menu
  tool_bar_->hide();
  // build() put the menus on the main window's menu bar and made the toolbar; the toolbar goes
  // on the main window here.
  for (QObject* o : v.dress) {
    if (auto* bar = qobject_cast<QToolBar*>(o)) frame_->addToolBar(bar);
  }
  // The open windows listed in the Window menu (the one that tiles them).
  for (const auto& [id, action] : v.actions) {
    if (action->objectName() == "?TILE" && action->parent()) {
      if (auto* menu = qobject_cast<QMenu*>(action->parent()))
        detail::list_open_windows(menu, mdi_);
    }
  }
  frame_->setWindowTitle(qs(v.state.title));
  frame_->setWindowIcon(detail::icon(v.state.icon));
  // Dialogs and windows without an icon of their own show the program's.
  if (!frame_->windowIcon().isNull()) QApplication::setWindowIcon(frame_->windowIcon());
  QPixmap paper = detail::picture(v.state.wallpaper);
  wallpaper_ = paper.isNull() ? nullptr : std::make_unique<QPixmap>(paper);
  show_wallpaper();
  // A first showing that nobody sized takes most of the screen, in its middle.
  if (!frame_->isVisible() && !frame_->testAttribute(Qt::WA_Resized)) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect area = screen->availableGeometry();
      QRect r(QPoint(0, 0), area.size() * 0.85);
      r.moveCenter(area.center());
      frame_->setGeometry(r);
    }
  }
  if (v.state.maximized) {
    frame_->showMaximized();
  } else {
    frame_->show();
  }
}

void QtPresenter::undress_frame(View& v) {
  for (QObject* o : v.dress) delete o;
  v.dress.clear();
  if (frame_window_ != v.state.id) return;
  frame_window_ = 0;
  window_menu_->menuAction()->setVisible(true);
  window_menu_->setTitle("&Window");
  wallpaper_.reset();
  show_wallpaper();
  frame_->hide();  // the frame window's procedure has ended it
}

void QtPresenter::show_wallpaper() {
  QSize size = mdi_->viewport()->size();
  if (!wallpaper_ || wallpaper_->isNull() || size.isEmpty()) {
    mdi_->setBackground(mdi_->palette().brush(QPalette::Dark));
    return;
  }
  // Scaled to cover the area, the middle of the picture kept.
  QPixmap scaled =
      wallpaper_->scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  QRect middle(QPoint(0, 0), size);
  middle.moveCenter(scaled.rect().center());
  mdi_->setBackground(QBrush(scaled.copy(middle)));
}

void QtPresenter::arrange(const std::string& equate) {
  // The clipboard items act on the text control that has the focus.
  if (equate == "?CUT" || equate == "?COPY" || equate == "?PASTE") {
    QWidget* focus = QApplication::focusWidget();
    const char* slot = equate == "?CUT" ? "cut" : equate == "?COPY" ? "copy" : "paste";
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
      QMetaObject::invokeMethod(edit, slot);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
      QMetaObject::invokeMethod(text, slot);
    } else if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->lineEdit()) {
      QMetaObject::invokeMethod(combo->lineEdit(), slot);
    }
    return;
  }
  if (equate == "?TILE") {
    mdi_->tileSubWindows();
  } else if (equate == "?CASCADE") {
    cascade();
  } else if (equate == "?ARRANGE") {
    // Minimised children in a row along the bottom, left to right, as many rows as they need.
    int x = 0, y = mdi_->viewport()->height();
    int row_height = 0;
    for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder)) {
      if (!sub->isMinimized()) continue;
      QSize size = sub->size();
      if (x > 0 && x + size.width() > mdi_->viewport()->width()) {
        x = 0;
        y -= row_height;
        row_height = 0;
      }
      row_height = std::max(row_height, size.height());
      sub->move(x, y - size.height());
      x += size.width();
    }
  }
}

void QtPresenter::thread_ended(int thread, uint64_t consumed) {
  ThreadInfo& t = threads_[thread];
  t.consumed = std::max(t.consumed, consumed);
  t.ended = true;
  top_.erase(thread);
  // Its dialogs go unanswered; their widgets go once their own signals are done.
  for (auto it = dialogs_.begin(); it != dialogs_.end();) {
    if (it->second->request.thread != thread) {
      ++it;
      continue;
    }
    it->second->widget.release()->deleteLater();
    it = dialogs_.erase(it);
  }
  std::vector<ui::WindowId> gone;
  for (const auto& [id, view] : views_) {
    if (view->state.thread == thread) gone.push_back(id);
  }
  for (ui::WindowId id : gone) close_window(id);
}

}  // namespace tarnuvo::present
