// The runtime's side of the presenter protocol: what the window runtime tells a presenter, what a
// presenter tells the runtime, and how a presenter connects.
//
// A presenter shows window models and sends the user's actions back; it never runs business
// code. Each procedure thread sends its messages itself, in order, when it blocks for input
// (window changes come as one batch per block) or ends. Threads interleave freely; the messages
// of one thread never overtake each other.
//
// User actions and dialog answers carry a sequence number chosen by the presenter (increasing);
// a thread reports the last one it took in ThreadWaiting and ThreadEnded, so a presenter can wait
// until its action has been dealt with. An action the runtime cannot carry out (the window is not
// the top window of its thread, the control is disabled, ...) is answered with ActionRefused.
//
// The encoding of these messages to bytes is in present/protocol.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/view_state.h"

namespace tarnuvo::ui {

using DialogId = uint32_t;

// --- Runtime to presenter ----------------------------------------------------------------

// A window opened (or the whole model again, after a presenter connected).
struct WindowOpened {
  WindowState window;
  bool operator==(const WindowOpened&) const = default;
};

// What changed in an open window: its header always, and each control that changed, whole.
struct WindowChanged {
  WindowId window = 0;
  std::string title;
  std::string icon;
  int focus = 0;
  std::vector<ControlState> controls;
  bool maximized = false;
  std::vector<int> alerts;
  bool operator==(const WindowChanged&) const = default;
};

// Only the page of a list changed: its rows, selected row and scroll position.
struct ListRows {
  WindowId window = 0;
  int control = 0;
  std::vector<Row> rows;
  int choice = 0;
  int scroll = 0;
  bool operator==(const ListRows&) const = default;
};

struct WindowClosed {
  WindowId window = 0;
  bool operator==(const WindowClosed&) const = default;
};

// The window of a thread that takes input now (the last one opened); 0 when it has none. The
// thread's other windows take no input while it is open.
struct TopWindow {
  int thread = 0;
  WindowId window = 0;
  bool operator==(const TopWindow&) const = default;
};

enum class DialogKind : uint8_t {
  Message = 1,  // answered with a button
  Popup,        // answered with an item number (0 = cancelled)
  File,         // answered with a path or cancelled
  Calendar,     // answered with a day number or cancelled
  OpenUrl,      // recorded, no answer
  Download,     // recorded, no answer
  Clipboard,    // the text goes on the user's clipboard; no answer
  Printer,      // answered with a printer's name or cancelled
  Status,       // the text shows in the frame's status bar; no answer
};

struct DialogRequest {
  DialogId id = 0;
  int thread = 0;
  WindowId window = 0;  // the thread's top window when it was asked (0 none)
  DialogKind kind = DialogKind::Message;
  std::string text;      // message text ("|" starts a line), popup items, URL, file to download,
                         // the printers offered ("|" between names)
  std::string caption;   // message caption, file dialog, calendar and printer dialog title
  uint8_t icon = 0;      // data::Icon of a message box
  unsigned buttons = 0;  // data::Button set of a message box
  unsigned default_button = 0;  // a data::Button, or the number of a button of `button_texts`;
                                // printer dialog: the number of the printer proposed (1-based)
  // A message box with buttons of its own texts, "&General|&Individual|&None" (then `buttons` is
  // 0, `default_button` and the answer's `button` are 1-based numbers of these texts).
  std::string button_texts;
  std::string mask;   // file dialog: "Text files|*.txt|All files|*.*"
  bool save = false;  // file dialog: to save (else to open)
  int32_t date = 0;   // calendar: the day number it starts at
  bool operator==(const DialogRequest&) const = default;
};

// The thread blocked for input (in an event loop or a dialog); it took every action up to
// `consumed`.
struct ThreadWaiting {
  int thread = 0;
  uint64_t consumed = 0;
  bool operator==(const ThreadWaiting&) const = default;
};

struct ThreadEnded {
  int thread = 0;
  uint64_t consumed = 0;
  bool operator==(const ThreadEnded&) const = default;
};

struct ActionRefused {
  uint64_t seq = 0;
  std::string reason;
  bool operator==(const ActionRefused&) const = default;
};

using ToPresenter = std::variant<WindowOpened, WindowChanged, ListRows, WindowClosed, TopWindow,
                                 DialogRequest, ThreadWaiting, ThreadEnded, ActionRefused>;

// --- Presenter to runtime ----------------------------------------------------------------

enum class ActionKind : uint8_t {
  Type = 1,     // text into an entry, text box, spin box or combo, then leave it (accepted)
  Press,        // a button, menu item, tool item, radio or region
  Key,          // key (and text for a character) in the control
  Pick,         // select visible list row `number`
  Open,         // double-click visible list row `number`
  Check,        // set a check box to `number` (0 or 1)
  Choose,       // choose the item `text` of a drop-down list or combo
  BringTab,     // bring the tab `control` to the front of its sheet
  Close,        // ask to close the window (its title-bar button)
  Focus,        // give the control the focus
  HeaderClick,  // click the header of column `number` of a list
  RightClick,   // right-click visible list row `number` (0: the list without a row)
  Wheel,        // turn the mouse wheel `number` notches (up > 0, down < 0) with the pointer over
                // `control` (0: over no control)
  ColumnWidth,  // the user made column `number` of a list `key` dialog units wide
  Sized,        // the user maximised, restored or minimised the window
  Toggle,       // click the expand box of tree row `number` (visible, 1-based)
  // A canvas, at x,y (hundredths of a millimetre from its top left corner); `key` holds Shift and
  // Ctrl as they were held.
  Click,   // a click at x,y
  Drag,    // a press at x,y released at x2,y2 (one action at the release)
  Drop,    // visible row `number` of the list `key` dropped at x,y
  Double,  // a double click at x,y
};

struct UserAction {
  uint64_t seq = 0;
  WindowId window = 0;
  int control = 0;
  ActionKind kind = ActionKind::Press;
  std::string text;
  int number = 0;
  int key = 0;
  int x = 0, y = 0, x2 = 0, y2 = 0;  // canvas points
  bool operator==(const UserAction&) const = default;
};

struct DialogAnswer {
  uint64_t seq = 0;
  DialogId dialog = 0;
  bool cancelled = false;
  unsigned button = 0;  // message box: a data::Button, or the number of one of its button_texts
  int item = 0;         // popup
  std::string path;     // file dialog; printer dialog: the printer's name
  int32_t date = 0;     // calendar
  bool operator==(const DialogAnswer&) const = default;
};

using FromPresenter = std::variant<UserAction, DialogAnswer>;

// --- Connection ----------------------------------------------------------------------------

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Called on the sending procedure thread (and, for ActionRefused of an unknown window, on the
  // thread that delivered the action). Must be thread-safe and return promptly; it must not
  // call deliver() of an action and wait for its result from inside.
  virtual void receive(const ToPresenter& message) = 0;
};

// Makes `presenter` the one presenter (replacing any other). Every thread sends its open windows
// whole again and asks its pending dialog again, at its next block for input; the sequence
// numbers it reports start again from 0 (a new presenter numbers its actions from 1).
void connect_presenter(std::shared_ptr<Presenter> presenter);
// Disconnects `presenter` when it is the connected one. Dialogs waiting for it are answered as
// cancelled (see dialogs.h).
void disconnect_presenter(const Presenter* presenter);
bool presenter_connected();

// Hands a user action or a dialog answer to the thread that owns its window or dialog.
// Thread-safe; returns at once. An action for a window that is not open is refused at once.
void deliver(const FromPresenter& message);

}  // namespace tarnuvo::ui
