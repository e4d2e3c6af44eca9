// The desktop presenter: shows the window models of the procedure threads in Qt widgets and sends
// the user's actions back.
//
// It lives on the GUI thread (the one that made the QApplication) and runs nothing but the
// presenter there. Procedure threads hand their messages to it through the runtime's Presenter
// interface; each message is queued to the GUI thread, so no procedure thread ever touches a
// widget, and the messages of one thread keep their order.
//
// The frame is a main window (menu bar, toolbar, status bar) whose MDI area holds the program's
// windows. While the program's application frame window is open, the main window is that
// window: its title, icon, menus, toolbar and wallpaper, and the windows opened then are MDI
// children. A window opened while no frame window is open is a top-level window of its own. A
// window is laid out from its declaration with Qt layouts: a prompt and the control after it share
// a row, consecutive buttons share a row, groups and sheets nest. Every widget carries its
// control's equate as its objectName.
//
// While a thread shows a window over another (a called form), its other windows take no input:
// only each thread's top window is enabled. Dialogs (message boxes, popup menus, file dialogs,
// calendars, the printer dialog) never block the GUI thread; the asking thread's windows wait for
// the answer.
//
// qt_presenter.cpp holds the connection and the windows' life, qt_layout.cpp the widgets of a
// window (each control type's make and show are a row in controls/control_kinds.h), qt_dialogs.cpp
// the dialogs, qt_keys the key codes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/presenter.h"

class QAction;
class QEvent;
class QIcon;
class QMdiSubWindow;
class QPoint;
class QSize;
class QMainWindow;
class QMenu;
class QMdiArea;
class QMessageBox;
class QObject;
class QPixmap;
class QScrollBar;
class QToolBar;
class QWidget;

namespace tarnuvo::present {

namespace detail {
struct View;
class Host;
}  // namespace detail

// The file a window names for a picture or icon: a leading "~" (built in) and ".\\" are dropped;
// then the name as given relative to the current folder, else in the resources folder
// (TARNUVO_RESOURCES when set, else the one the program was built with), letter case aside.
// Empty when there is no such file.
std::string find_resource(std::string_view file);

// The thin client: a picture comes from the session (remote_picture) or from the program's own
// resources, never from this machine's current folder or an absolute name.
void set_client_pictures(bool on);
// The bytes of a picture a window names, as the session sent them; any thread.
void remote_picture(const std::string& name, std::string bytes);

class QtPresenter {
 public:
  // Builds the frame (not shown yet) and connects to the runtime, replacing any other presenter.
  // Call on the GUI thread once a QApplication exists.
  QtPresenter();
  // A presenter of a runtime elsewhere (the thin client): what the user does goes to `remote`,
  // what the runtime says comes through receive(). The local runtime is left alone.
  explicit QtPresenter(std::function<void(const ui::FromPresenter&)> remote);
  // A message of the remote runtime; any thread (queued to the GUI thread, in order).
  void receive(const ui::ToPresenter& message);
  // Disconnects and deletes every widget it made. Messages still queued are dropped.
  ~QtPresenter();
  QtPresenter(const QtPresenter&) = delete;
  QtPresenter& operator=(const QtPresenter&) = delete;

  QMainWindow* frame() const;
  QMdiArea* mdi_area() const;
  // The open application frame window, 0 when none.
  ui::WindowId frame_window() const { return frame_window_; }

  // --- For tests and the frame; all on the GUI thread -----------------------------------------
  // The widget that holds the body of an open window (nullptr when it is not open).
  QWidget* window_widget(ui::WindowId window) const;
  // The window the user sees it in: its MDI child, its own top-level window, or the main window
  // for the frame window; nullptr when it is not open.
  QWidget* outer_widget(ui::WindowId window) const;
  // The newest open window with this title, 0 when none.
  ui::WindowId find_window(std::string_view title) const;
  // The window of a procedure thread that takes its input, 0 when none.
  ui::WindowId top_window(int thread) const;
  // The procedure name of an open window ("" when it is not open).
  std::string procedure_of(ui::WindowId window) const;
  // The keys an open window registered as alert keys.
  std::vector<int> alert_keys(ui::WindowId window) const;
  // The widget of a control by its equate; nullptr when the window or the control is unknown or
  // the control has no widget of its own.
  QWidget* control(ui::WindowId window, std::string_view equate) const;
  // The dialog of this kind now shown (the newest when several), nullptr when none: a
  // QMessageBox, a QMenu (popup), a QFileDialog, a QDialog holding a QCalendarWidget, or the
  // printer dialog (a QDialog whose QComboBox "Printer" offers the printers).
  QWidget* dialog(ui::DialogKind kind) const;
  QMessageBox* message_box() const;
  // The action of a menu, menu item or tool item by its equate; nullptr when unknown.
  QAction* action(ui::WindowId window, std::string_view equate) const;
  // The scroll bar beside a list (the list's own widget is control()); nullptr when none.
  QScrollBar* scroll_bar(ui::WindowId window, std::string_view equate) const;
  // Every action and answer sent has been taken (or refused) by its thread.
  bool settled() const;
  // Messages that did not fit what is shown (empty when all is well).
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  class Link;
  using View = detail::View;
  struct Dialog;
  friend class detail::Host;  // what the controls (controls/) use of the presenter

  void apply(const ui::ToPresenter& message);
  void open_window(const ui::WindowState& state);
  // A window as an MDI child of the frame: in a scroll area, sized and placed. `ask_close`
  // watches its close box.
  void open_child(View& v, const std::function<bool(QEvent*)>& ask_close);
  // The size of an MDI child whose body asks for `body`: never below the body's minimum, within
  // the frame's client area.
  QSize child_size(const View& v, QSize body) const;
  // A child whose body outgrew it grows (within the frame) instead of scrolling.
  void fit_child(View& v);
  // Window > Cascade: the children stepped from the top left, each keeping its size.
  void cascade();
  void change_window(const ui::WindowChanged& change);
  void close_window(ui::WindowId window);
  // The thread's window that takes input (it becomes the active child); the others of the
  // thread take none.
  void set_top(int thread, ui::WindowId window);
  void child_activated(QMdiSubWindow* sub);
  void show_dialog(const ui::DialogRequest& request);
  void show_message(const ui::DialogRequest& request);
  void show_popup(const ui::DialogRequest& request);
  void show_file_dialog(const ui::DialogRequest& request);
  void show_calendar(const ui::DialogRequest& request);
  void show_printer_dialog(const ui::DialogRequest& request);
  // Shows a dialog's widget and takes its thread's input until finish() answers it.
  void ask(const ui::DialogRequest& request, std::unique_ptr<QWidget> widget);
  void finish(ui::DialogId id, ui::DialogAnswer answer);
  void thread_ended(int thread, uint64_t consumed);

  void build(View& view, int container, QWidget* parent);
  void show_control(View& view, const ui::ControlState& state);
  void show_focus(View& view);
  // Sends a user action on a control of `window` (control 0: the window itself).
  void act(ui::WindowId window, int control, ui::ActionKind kind, std::string text = {},
           int number = 0, int key = 0);
  void act(ui::UserAction a);  // window and control set; seq is given here
  void watch_focus(QWidget* widget, ui::WindowId window, int id);
  // The keys the runtime answers in a control that is not a list (Enter, Esc, the window's alert
  // keys) go to it; the rest stay with the widget.
  void watch_keys(QWidget* widget, ui::WindowId window, int id);
  // What the user typed into a text control and did not send yet goes to the runtime as typed.
  void send_typed(ui::WindowId window, int id);
  // Alt pressed alone (ui::key::Alt) or F10 in a control of `window`; true when taken.
  bool menu_key(ui::WindowId window, int id, int code);
  // The frame window's menus and toolbar onto the main window, and away again.
  void dress_frame(View& view);
  void undress_frame(View& view);
  void show_wallpaper();
  // ?TILE, ?CASCADE, ?ARRANGE: the MDI children arranged here, the press still sent.
  void arrange(const std::string& equate);
  void enable_view(View& view, bool on);
  // Where a new MDI child of this size goes: centred over the window that called it, or a step
  // from the one in front; always within the frame when it fits.
  QPoint place(QSize size, QMdiSubWindow* caller, bool over_caller) const;
  // A window's icon: its own, else the program's (the frame's).
  QIcon window_icon(const std::string& file) const;
  void answer(int thread, ui::DialogAnswer answer);
  // To the runtime: the local one, or the remote one's link.
  void send(const ui::FromPresenter& message);

  std::function<void(const ui::FromPresenter&)> remote_;
  std::shared_ptr<Link> link_;
  std::unique_ptr<QMainWindow> frame_;
  QMdiArea* mdi_ = nullptr;       // owned by frame_
  QMenu* window_menu_ = nullptr;  // the built-in menu, hidden while a frame window shows its own
  QToolBar* tool_bar_ = nullptr;  // the built-in (empty) toolbar, likewise
  ui::WindowId frame_window_ = 0;
  std::unique_ptr<QPixmap> wallpaper_;  // the frame window's, as its file holds it
  std::map<ui::WindowId, std::unique_ptr<View>> views_;
  std::map<ui::DialogId, std::unique_ptr<Dialog>> dialogs_;
  std::map<int, ui::WindowId> top_;
  struct ThreadInfo {
    uint64_t sent = 0;
    uint64_t consumed = 0;
    bool ended = false;
  };
  std::map<int, ThreadInfo> threads_;
  std::set<uint64_t> refused_;
  std::vector<std::string> errors_;
  uint64_t next_seq_ = 0;
};

}  // namespace tarnuvo::present
