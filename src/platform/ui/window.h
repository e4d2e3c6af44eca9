// A window: a retained model of controls owned by the thread that opened it, and its event loop.
//
// A window procedure declares the controls in order (containers with begin()/end() or a body
// function), binds controls to its variables, opens the window and runs its loop:
//
//   Window w("Update_Units", "Form Units");
//   w.prompt("?UNI:Unit:Prompt", "Unit:");
//   w.entry("?UNI:UNIT", "@s34").bind(field_binding(...));
//   w.button("?OK", "&OK").tooltip("Accept data and close the window");
//   w.open();
//   while (w.accept()) { const Event& e = w.event(); ... }
//
// Everything here belongs to the window's thread: nothing is locked, and no other thread may
// touch a Window. Changes are sent to the presenter as one batch each time the thread blocks for
// input (accept() with nothing to do, a dialog), or by flush().
//
// Nested loops: a window opened while another of the same thread is open goes over it (modal);
// only the thread's top window (the last one opened) takes user actions, which are refused for
// the others. Other threads' windows are not affected.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/picture.h"
#include "platform/ui/events.h"
#include "platform/ui/presenter.h"
#include "platform/ui/view_state.h"

namespace tarnuvo::ui {

// What a presenter may ask at most: notches of one wheel turn, a column's width (dialog units).
inline constexpr int kMaxWheelNotches = 100;
inline constexpr int kMaxColumnWidth = 10000;

namespace detail {
class ThreadContext;
struct WindowInput;
}  // namespace detail

// A variable shown in a control: get() for display(), set() for update(). set() answers false
// when it refuses the value (the control is then flagged, as for text that cannot be read).
struct Binding {
  std::function<Value()> get;
  std::function<bool(const Value&)> set;
};

class Window;

// A control of a window, for setting its properties in a chain.
class ControlRef {
 public:
  ControlRef(Window& window, int id) : window_(&window), id_(id) {}
  int id() const { return id_; }
  operator int() const { return id_; }
  ControlState& state() const;

  const ControlRef& text(std::string_view text) const;
  const ControlRef& tooltip(std::string_view text) const;
  const ControlRef& icon(std::string_view file) const;
  const ControlRef& picture(std::string_view picture) const;
  const ControlRef& hidden(bool on = true) const;
  const ControlRef& disabled(bool on = true) const;
  const ControlRef& read_only(bool on = true) const;
  const ControlRef& required(bool on = true) const;
  const ControlRef& bold(bool on = true) const;
  const ControlRef& color(int32_t color, int32_t background = kDefaultColor) const;
  const ControlRef& lines(int lines) const;
  const ControlRef& range(int64_t low, int64_t high, int64_t step = 1) const;
  const ControlRef& items(std::vector<std::string> items) const;
  const ControlRef& bind(Binding binding) const;

 private:
  Window* window_;
  int id_;
};

class Window {
 public:
  explicit Window(std::string procedure = {}, std::string title = {});
  // Closes the window when it is open.
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // --- Declaring controls ----------------------------------------------------------------
  // Adds a control inside the innermost open container; controls may be added while open too.
  // An equate names one control only: a second control with it is refused (answers id 0 and
  // adds nothing). The empty equate is allowed any number of times.
  ControlRef add(ControlType type, std::string_view equate, std::string_view text = {});
  // Controls added between begin(c) and end() go inside container c.
  void begin(int container);
  void end();

  ControlRef sheet(std::string_view equate, const std::function<void()>& body = {});
  ControlRef tab(std::string_view equate, std::string_view text,
                 const std::function<void()>& body = {});
  ControlRef group(std::string_view equate, std::string_view text = {},
                   const std::function<void()>& body = {});
  ControlRef option(std::string_view equate, std::string_view text = {},
                    const std::function<void()>& body = {});
  ControlRef radio(std::string_view equate, std::string_view text, std::string_view value);
  ControlRef prompt(std::string_view equate, std::string_view text);
  ControlRef entry(std::string_view equate, std::string_view picture);
  ControlRef text(std::string_view equate, int lines = 3);
  // Read-only formatted text: set its text (plain) and rich (HTML) together.
  ControlRef rich_text(std::string_view equate);
  ControlRef canvas(std::string_view equate);  // its shapes: at(id).shapes
  ControlRef button(std::string_view equate, std::string_view text);
  ControlRef check(std::string_view equate, std::string_view text);
  ControlRef spin(std::string_view equate, std::string_view picture, int64_t low, int64_t high,
                  int64_t step = 1);
  ControlRef list(std::string_view equate, std::vector<Column> columns);
  ControlRef drop_list(std::string_view equate, std::vector<std::string> items = {});
  ControlRef drop_combo(std::string_view equate, std::string_view picture,
                        std::vector<std::string> items = {});
  ControlRef image(std::string_view equate, std::string_view file = {});
  ControlRef region(std::string_view equate);
  ControlRef string(std::string_view equate, std::string_view text);
  ControlRef progress(std::string_view equate, int64_t low = 0, int64_t high = 100);
  ControlRef menu(std::string_view equate, std::string_view text,
                  const std::function<void()>& body = {});
  ControlRef menu_item(std::string_view equate, std::string_view text);
  ControlRef toolbar(std::string_view equate, const std::function<void()>& body = {});
  ControlRef tool_item(std::string_view equate, std::string_view icon,
                       std::string_view tooltip = {});

  // --- The window --------------------------------------------------------------------------
  WindowId id() const { return id_; }  // 0 until opened
  int thread() const { return thread_; }
  const std::string& procedure() const { return procedure_; }
  const std::string& title() const { return title_; }
  void set_title(std::string_view title) { title_ = std::string(title); }
  const std::string& icon() const { return icon_; }
  void set_icon(std::string_view icon) { icon_ = std::string(icon); }
  WindowId modal_over() const { return modal_over_; }
  // The application frame (set before open()): presenters put its menus and toolbar on the
  // desktop's frame and open the other windows inside it.
  void set_frame(bool on = true) { frame_ = on; }
  bool frame() const { return frame_; }
  void set_wallpaper(std::string_view file) { wallpaper_ = std::string(file); }
  const std::string& wallpaper() const { return wallpaper_; }
  void set_maximized(bool on = true) { maximized_ = on; }
  bool maximized() const { return maximized_; }
  // The whole model as a presenter sees it.
  WindowState state() const;

  // --- Controls ----------------------------------------------------------------------------
  int control_count() const { return static_cast<int>(controls_.size()); }
  // 0 when no control has this equate (exact spelling).
  int id_of(std::string_view equate) const;
  // `id` must be 1..control_count().
  ControlState& at(int id) { return controls_[static_cast<size_t>(id - 1)]; }
  const ControlState& at(int id) const { return controls_[static_cast<size_t>(id - 1)]; }
  ControlState* find(std::string_view equate);
  const ControlState* find(std::string_view equate) const;
  bool valid(int id) const { return id >= 1 && id <= control_count(); }
  // It and its containers are not hidden, and each tab around it is its sheet's front tab.
  bool visible(int id) const;
  // It and its containers are not disabled.
  bool enabled(int id) const;
  // Controls the user can move the focus to, in order.
  bool focusable(int id) const;
  // The focusable control after (or before) `id`, round the window; 0 when there is none.
  int next_focusable(int id, bool backwards = false) const;
  // A button without a caption of its own (a calendar, a lookup, "...") right after an input, or
  // after another such button: that input's helper, for the mouse and Tab.
  bool input_helper(int id) const;
  // The tabs of a sheet, the radios of an option, in order.
  std::vector<int> children(int container, ControlType type) const;

  // --- Variables ---------------------------------------------------------------------------
  void bind(int id, Binding binding);
  bool bound(int id) const;
  // Shows each bound variable in its control (id 0: every bound control): formatted by the
  // control's picture; a check box checked when the value is not 0; an option's radio whose
  // value it holds; a drop-down list's item. Clears the control's flag.
  void display(int id = 0);
  // Reads each bound control's screen text back into its variable (id 0: every one). Text that
  // the picture cannot read, or a value the variable refuses, leaves the variable unchanged, the
  // text on screen and the control flagged; the answer is then false. A value read is shown
  // again as the picture formats it.
  bool update(int id = 0);
  // Why the control's screen text was not taken by the last update() (the picture's message, or
  // the variable's refusal); empty when it was.
  std::string unread_reason(int id) const;

  // --- Opening and closing -------------------------------------------------------------------
  // Registers the window with its thread as the thread's top window and queues OpenWindow.
  // False when it was opened before.
  bool open();
  // Unregisters it; the presenter hears of it with the thread's next batch. accept() answers
  // false from now on.
  void close();
  bool is_open() const { return open_; }

  // --- The event loop ------------------------------------------------------------------------
  // The next event: one waiting in the window's queue, else (after sending the thread's changes
  // to the presenter) the next user action for this window, timer tick or posted event. False
  // when the window is closed or the runtime ends every loop. Before an Accepted event that
  // comes from the user or an accept-all pass, a bound control is updated from the screen; when
  // that fails the event is Rejected instead.
  bool accept();
  const Event& event() const { return event_; }
  // Queues an event behind those already waiting.
  void post(EventCode code, int control = 0, int key = 0);
  void post(Event event);
  // Gives `id` the focus and queues Selected for it; stops an accept-all pass.
  void select(int id);
  int focus() const { return focus_; }
  // Queues Accepted for every input control that shows and is enabled, in order, then
  // Completed. A select() during the pass stops it and drops the rest.
  void accept_all();
  bool accepting_all() const { return accept_all_; }
  // The key as though the user pressed it in the focused control. With `alerts` false an alert
  // key acts as the plain key would.
  void press_key(int key, std::string_view text = {}, bool alerts = true);
  // Enter acting as Tab: the focus moves on as Tab moves it, past the input helpers.
  void enter_as_tab();
  // Drops the keys still waiting: queued key actions for this window are taken and ignored.
  void flush_keys();
  void alert(int key) { alerts_.insert(key); }
  void unalert(int key) { alerts_.erase(key); }
  bool alerted(int key) const { return alerts_.count(key) != 0; }
  // Timer events every `hundredths` of a second while the window's loop waits; 0 stops them.
  void set_timer(int hundredths);
  int timer() const { return timer_; }
  // Sends the thread's pending changes to the presenter now.
  void flush();

 private:
  friend class detail::ThreadContext;
  friend struct detail::WindowInput;  // the handlers of keys and user actions (window_input.cpp)

  struct Pending {
    Event event;
    std::function<void(Window&)> apply;  // the user's change, made when the event is taken
    bool update_first = false;           // an Accepted whose control is read from the screen first
    bool pass = false;                   // part of an accept-all pass
  };

  void queue(Event e, std::function<void(Window&)> apply = {}, bool update_first = false,
             bool pass = false);
  Event make(EventCode code, int control, int key = 0, std::string text = {}) const;
  // The thread's batch for this window: appended to `out`.
  void collect(std::vector<ToPresenter>& out);
  void forget_sent() { announced_ = false; }
  // A user action: queues its events; answers why it was refused (empty when taken).
  std::string take_action(const UserAction& action);
  void translate_key(int control, int key, std::string_view text, bool alerts = true);
  void move_focus(int to);
  void leave_focus();
  bool is_input(int id) const;
  void show_value(ControlState& c, const Value& v);

  std::string procedure_;
  std::string title_;
  std::string icon_;
  WindowId id_ = 0;
  int thread_ = 0;
  WindowId modal_over_ = 0;
  bool open_ = false;
  bool closed_ = false;
  std::shared_ptr<detail::ThreadContext> context_;

  std::vector<ControlState> controls_;
  std::vector<Binding> bindings_;      // by control id - 1; empty functions when unbound
  std::map<int, std::string> unread_;  // by control id: why its text was not taken
  std::vector<int> containers_;        // begin()/end() stack
  int focus_ = 0;
  int edited_ = 0;  // a control whose text changed by keys since it took the focus
  std::set<int> alerts_;
  int timer_ = 0;
  std::chrono::steady_clock::time_point next_tick_;

  std::deque<Pending> pending_;
  Event event_;
  bool accept_all_ = false;

  // What the presenter was last sent.
  bool announced_ = false;
  std::vector<ControlState> sent_;
  std::string sent_title_, sent_icon_;
  int sent_focus_ = 0;
  bool sent_maximized_ = false;
  std::set<int> sent_alerts_;
  bool frame_ = false;
  std::string wallpaper_;
  bool maximized_ = false;
};

}  // namespace tarnuvo::ui
