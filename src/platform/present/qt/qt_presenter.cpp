#include "platform/present/qt/qt_presenter.h"

#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QWheelEvent>
#include <algorithm>
#include <mutex>

#include "platform/present/qt/qt_presenter_parts.h"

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

QtPresenter::QtPresenter() : frame_(std::make_unique<QMainWindow>()) {
  frame_->setObjectName("Frame");
  mdi_ = new QMdiArea(frame_.get());
  mdi_->setObjectName("MdiArea");
  frame_->setCentralWidget(mdi_);
  QMenu* window_menu = frame_->menuBar()->addMenu("&Window");
  window_menu->setObjectName("WindowMenu");
  QObject::connect(window_menu->addAction("&Tile"), &QAction::triggered, mdi_,
                   &QMdiArea::tileSubWindows);
  QObject::connect(window_menu->addAction("&Cascade"), &QAction::triggered, mdi_,
                   &QMdiArea::cascadeSubWindows);
  frame_->addToolBar("Toolbar")->setObjectName("Toolbar");
  frame_->statusBar()->setObjectName("StatusBar");

  link_ = std::make_shared<Link>(this, frame_.get());
  ui::connect_presenter(link_);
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

ui::WindowId QtPresenter::find_window(std::string_view title) const {
  ui::WindowId found = 0;
  for (const auto& [id, view] : views_) {
    if (view->state.title == title) found = id;
  }
  return found;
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
  auto it = views_.find(window);
  if (it == views_.end()) return;
  ui::UserAction a;
  a.seq = ++next_seq_;
  a.window = window;
  a.control = control;
  a.kind = kind;
  a.text = std::move(text);
  a.number = number;
  a.key = key;
  threads_[it->second->state.thread].sent = a.seq;
  ui::deliver(a);
}

void QtPresenter::answer(int thread, ui::DialogAnswer a) {
  a.seq = ++next_seq_;
  threads_[thread].sent = a.seq;
  ui::deliver(a);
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

  v.sub = mdi_->addSubWindow(v.body);
  v.sub->setWindowTitle(qs(state.title));
  v.sub->setAttribute(Qt::WA_DeleteOnClose, false);
  ui::WindowId id = state.id;
  View* vp = &v;
  new EventWatch(v.sub, [this, id, vp](QEvent* e) {
    if (e->type() != QEvent::Close || vp->closing) return false;
    e->ignore();  // the window's procedure decides
    act(id, 0, ui::ActionKind::Close);
    return true;
  });
  views_[id] = std::move(view);
  v.sub->show();
  // Wide enough for its title beside the icon and the title bar's buttons.
  int bar = v.sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, v.sub);
  int need = v.sub->fontMetrics().horizontalAdvance(qs(state.title)) + 5 * bar;
  if (v.sub->width() < need) v.sub->resize(need, v.sub->height());
  set_top(state.thread, top_.count(state.thread) ? top_[state.thread] : 0);
  show_focus(v);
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
  v.sub->setWindowTitle(qs(change.title));
  for (const ui::ControlState& c : change.controls) {
    if (c.id < 1 || c.id > static_cast<int>(v.state.controls.size())) {
      errors_.push_back("change of unknown control " + std::to_string(c.id));
      continue;
    }
    v.state.controls[static_cast<size_t>(c.id - 1)] = c;
    show_control(v, c);
  }
  show_focus(v);
}

void QtPresenter::close_window(ui::WindowId window) {
  auto it = views_.find(window);
  if (it == views_.end()) return;
  View& v = *it->second;
  v.closing = true;
  mdi_->removeSubWindow(v.sub);
  delete v.sub;  // and the body with it
  views_.erase(it);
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
    view->body->setEnabled(!asking && id == window);
  }
  auto top = views_.find(window);
  if (!asking && top != views_.end()) {
    mdi_->setActiveSubWindow(top->second->sub);
    show_focus(*top->second);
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
