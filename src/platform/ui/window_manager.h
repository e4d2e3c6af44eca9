// The class library's window manager: the life of one window procedure and the behaviour every
// window of the system shares.
//
// Run() initialises (Init), runs the event loop unless the initialisation failed, releases
// (Kill) and leaves the response in Response_Code. Init follows the window-procedure pattern:
//   1. the error manager is given the procedure's name;
//   2. the thread's Request_Code becomes the window's Request;
//   3. Request_Code and Response_Code are set to 0;
//   4. BindNames() (names for the expression evaluator);
//   5. every file added with AddFile() is opened through its relation manager;
//   6. InitLists(), then PrimeFields() (a form primes its record here); either can stop Init;
//   7. the window opens; it takes the application icon when it has none;
//   8. Enter is registered as an alert key; InitOpened(); SetAlertKeys().
// Kill closes the window, closes the files Init opened (also when Init stopped after opening
// them), kills the components and gives the error manager back the previous procedure name.
//
// A lookup (request select) runs on its caller's thread and shares the caller's record buffers,
// BLOBs and positions; its lists, and every window it calls, re-point them as they read. So Init
// takes them all before it opens anything (data::ThreadRecords) and Kill puts them all back,
// except the file of the chosen record (KeepOnCompletion) when the lookup completed: the caller
// finds its own records as it left them and the chosen one where it expects it.
//
// Events: each event goes first to the components (AddItem; Notify from one consumes it), then
// by kind to TakeAccepted, TakeRejected, TakeSelected, TakeNewSelection, TakeCompleted or
// TakeCloseEvent, then TakeFieldEvent for field events, then TakeWindowEvent. Each answers a
// level: Benign goes on, Notify consumes the event, Fatal ends the loop (the window closes).
// The Take operations are the library's; the Handle operations are where a window procedure adds
// its own handling (they answer Benign unless overridden).
//
// Enter acting as Tab (HandleWindowEvent): on the Enter alert key, keys still waiting are
// dropped; on a list with a selected row the row is opened (a double click); on a button the
// button is pressed; in a multi-line text with room for another line a new line starts;
// anywhere else the focus moves on as with Tab, past the buttons without a caption beside an
// input (calendar, lookup, "..."), which the mouse and Tab still reach.
//
// All of it runs on the window's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/error_manager.h"
#include "platform/data/relation_manager.h"
#include "platform/data/thread_records.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"

namespace tarnuvo::ui {

// A part of a window that takes part in its events and resets: a list over the browse engine,
// a toolbar, ...
class WindowComponent {
 public:
  virtual ~WindowComponent() = default;
  // Sees every event before the window manager; Notify consumes it, Fatal ends the loop.
  virtual data::Level TakeEvent(const Event&) { return data::Level::Benign; }
  virtual void SetAlerts(Window&) {}
  virtual void Reset(bool /*force*/) {}
  virtual void UpdateWindow() {}
  virtual void Kill() {}
};

class WindowManagerClass;

// Behaviour installed once for every window of the program (the focus highlight, the mouse
// wheel). Each window manager makes its own extension objects from the installed factories when
// its window has opened, at the end of Init; they see every event before anything else (Notify
// consumes it, Fatal ends the loop) and are killed with the window.
class WindowExtension {
 public:
  virtual ~WindowExtension() = default;
  virtual void Init(WindowManagerClass&) {}
  virtual data::Level TakeEvent(WindowManagerClass&, const Event&) { return data::Level::Benign; }
  virtual void Kill(WindowManagerClass&) {}
};

using WindowExtensionFactory = std::function<std::unique_ptr<WindowExtension>()>;

// Installs `factory` under `name` for the windows initialised from now on; a name installed
// again replaces its factory in place. Extensions act in the order first installed.
// Thread-safe.
void add_window_extension(std::string_view name, WindowExtensionFactory factory);
// Removes the factory installed under `name`; windows already open keep their extension.
void remove_window_extension(std::string_view name);

class WindowManagerClass {
 public:
  WindowManagerClass(Window& window, std::string procedure_name,
                     data::ErrorManager& errors = data::GlobalErrorManager);
  // Releases (Kill) when that has not happened.
  virtual ~WindowManagerClass();
  WindowManagerClass(const WindowManagerClass&) = delete;
  WindowManagerClass& operator=(const WindowManagerClass&) = delete;

  // --- Set-up, before Run ------------------------------------------------------------------
  // A data file the window uses: opened by Init, closed by Kill.
  void AddFile(data::RelationManager& file);
  void AddItem(WindowComponent& item);
  // The procedures this window calls, numbered from 1 in the order added. A child form is one
  // that writes records of the window's file's children (see FormWindow).
  void AddCalledProcedure(Procedure procedure, bool child_form = false);
  // A drop-down list or combo whose insert procedure (called procedure `number`) runs when the
  // user leaves it holding a text that none of its items is: `prime` puts the text into the
  // catalog's cleared record; when the procedure completes, `items` gives the items again and
  // the text is chosen; when it is cancelled the text is emptied and the control takes the focus.
  void AddDropInsert(int control, int number, std::function<void(const std::string&)> prime,
                     std::function<std::vector<std::string>()> items);

  // --- Life ----------------------------------------------------------------------------------
  // Init; unless it failed, RunEventLoop; Kill. Puts Response into Response_Code and answers it.
  virtual uint8_t Run();
  virtual data::Level Init();
  virtual void RunEventLoop();
  // Notify when already released.
  virtual data::Level Kill();

  // Init's steps for a procedure to fill in.
  virtual void BindNames() {}
  virtual data::Level InitLists() { return data::Level::Benign; }
  virtual data::Level PrimeFields() { return data::Level::Benign; }
  // The fields a new record takes from its caller's record (its link to the parent), set after
  // it was cleared and before it is added: a form's reserved record carries them from its first
  // write, so none is ever stored under a parent number of 0.
  virtual void PrimeLinks() {}
  // Defaults of a new record, after it was primed.
  virtual void PrimeNewFields() {}
  virtual void InitOpened() {}
  // Registers the window's alert keys: Enter, the components', and the procedure's own.
  virtual void SetAlertKeys();

  // --- Events ----------------------------------------------------------------------------------
  virtual data::Level TakeEvent();
  // The OK control: in view mode closes the window, otherwise starts the accept-all pass that
  // ends in Completed. The cancel control: response cancelled, close request. A drop-down
  // insert. Then HandleAccepted.
  virtual data::Level TakeAccepted();
  // A control whose text could not be read: message 45 names it (its prompt) and says why,
  // unless the variable that refused it told the user already; it keeps the focus.
  virtual data::Level TakeRejected();
  virtual data::Level TakeSelected();
  virtual data::Level TakeNewSelection();
  virtual data::Level TakeFieldEvent();
  virtual data::Level TakeWindowEvent();
  // Close request or close-down: the window closes when HandleCloseRequest allows it.
  virtual data::Level TakeCloseEvent();
  // Response completed and close (a form writes its record here).
  virtual data::Level TakeCompleted();

  virtual data::Level HandleAccepted() { return data::Level::Benign; }
  virtual data::Level HandleSelected() { return data::Level::Benign; }
  virtual data::Level HandleNewSelection() { return data::Level::Benign; }
  virtual data::Level HandleFieldEvent() { return data::Level::Benign; }
  // Enter acting as Tab; a procedure's override runs this first.
  virtual data::Level HandleWindowEvent();
  // Benign allows the window to close.
  virtual data::Level HandleCloseRequest() { return data::Level::Benign; }

  // --- Calls and screen ------------------------------------------------------------------------
  // In view mode answers cancelled without calling. Otherwise sets Request_Code to `request`,
  // calls procedure `number` on this thread and answers Response_Code (cancelled, after message
  // 27, when there is no such procedure).
  virtual uint8_t RunCalledProcedure(int number, uint8_t request);
  // The components' Reset, then UpdateWindow.
  virtual void Reset(bool force = false);
  // Shows every bound variable, then the components' UpdateWindow.
  virtual void UpdateWindow();
  // Reads every bound control back into its variable; false when one could not be read.
  virtual bool Update();

  // --- State ---------------------------------------------------------------------------------
  Window& window() { return window_; }
  const Event& event() const { return window_.event(); }
  const std::string& procedure_name() const { return procedure_name_; }
  data::ErrorManager& errors() { return errors_; }
  // The first control that takes the focus (FirstField, else the window's first).
  int first_field() const;
  // A lookup's choice: when the window completes, `file` keeps the chosen record and position
  // instead of getting the caller's back.
  void KeepOnCompletion(const data::FileManager& file);

  uint8_t Request = 0;
  uint8_t Response = RequestCancelled;
  int OkControl = 0;
  int CancelControl = 0;
  int FirstField = 0;

 protected:
  bool is_child_form(int number) const;

 private:
  struct DropInsert {
    int control;
    int number;
    std::function<void(const std::string&)> prime;
    std::function<std::vector<std::string>()> items;
  };
  data::Level take_drop_insert(const DropInsert& d);

  Window& window_;
  std::string procedure_name_;
  data::ErrorManager& errors_;
  std::vector<data::RelationManager*> files_;
  std::vector<data::RelationManager*> opened_;
  std::vector<WindowComponent*> items_;
  std::vector<std::pair<Procedure, bool>> called_;
  std::vector<DropInsert> drop_inserts_;
  std::vector<std::unique_ptr<WindowExtension>> extensions_;
  std::string previous_procedure_;
  std::unique_ptr<data::ThreadRecords> caller_records_;  // a lookup's caller's records
  std::vector<const data::FileManager*> keep_on_completion_;
  bool initialised_ = false;
  bool killed_ = false;
  uint64_t shown_before_event_ = 0;  // the error manager's count of messages before this event
};

using WindowManager = WindowManagerClass;

}  // namespace tarnuvo::ui
