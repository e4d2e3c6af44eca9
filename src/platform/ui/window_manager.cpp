/*
 * Runs one window procedure from start to end and sends each of its events to the right handler.
 * Run calls Init, then the event loop, then Kill. Init saves the previous procedure name and the
 * caller's records, and opens the files. Kill undoes these steps in reverse and restores that
 * state. Each event passes through the extensions, then the components, then the handler for its
 * kind, then the field and window handlers; a Notify or Fatal answer stops it. Extensions come
 * from a process-wide factory registry guarded by a mutex. Called procedures are numbered from 1
 * and run on this thread through Request_Code and Response_Code.
 */
#include "platform/ui/window_manager.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

namespace tarnuvo::ui {

using data::Level;

// --- Window extensions -----------------------------------------------------------------------

namespace {

// Factories in the order first installed, with the mutex guarding the vector against add and
// remove calls from other threads.
struct ExtensionRegistry {
  std::mutex mutex;
  std::vector<std::pair<std::string, WindowExtensionFactory>> factories;
};

ExtensionRegistry& extension_registry() {
  // A function-local static is built on first use with thread-safe initialisation, so it exists
  // before any caller touches it, whatever the order in which translation units start.
  static ExtensionRegistry registry;
  return registry;
}

// Copies the factories under the lock and calls them after releasing it, so a factory that calls
// add_window_extension cannot deadlock on the non-recursive mutex. Empty factories and factories
// returning null are skipped: from {a, empty, c returning nullptr} only a's extension is made.
std::vector<std::unique_ptr<WindowExtension>> make_extensions() {
  std::vector<WindowExtensionFactory> factories;
  {
    ExtensionRegistry& r = extension_registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [name, factory] : r.factories) factories.push_back(factory);
  }
  std::vector<std::unique_ptr<WindowExtension>> made;
  for (const auto& factory : factories) {
    if (!factory) continue;
    if (auto e = factory()) made.push_back(std::move(e));
  }
  return made;
}

}  // namespace

void add_window_extension(std::string_view name, WindowExtensionFactory factory) {
  ExtensionRegistry& r = extension_registry();
  std::lock_guard lock(r.mutex);
  // Replacing in place keeps the entry's position, so event order stays the order first installed.
  for (auto& [n, f] : r.factories) {
    if (n == name) {
      f = std::move(factory);
      return;
    }
  }
  r.factories.emplace_back(std::string(name), std::move(factory));
}

void remove_window_extension(std::string_view name) {
  ExtensionRegistry& r = extension_registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.factories, [name](const auto& entry) { return entry.first == name; });
}

WindowManagerClass::WindowManagerClass(Window& window, std::string procedure_name,
                                       data::ErrorManager& errors)
    : window_(window), procedure_name_(std::move(procedure_name)), errors_(errors) {}

WindowManagerClass::~WindowManagerClass() {
  if (initialised_ && !killed_) {
    // Not virtual from here: the derived part is gone; release what this class holds.
    WindowManagerClass::Kill();
  }
}

void WindowManagerClass::AddFile(data::RelationManager& file) { files_.push_back(&file); }

void WindowManagerClass::AddItem(WindowComponent& item) { items_.push_back(&item); }

void WindowManagerClass::AddCalledProcedure(Procedure procedure, bool child_form) {
  called_.emplace_back(std::move(procedure), child_form);
}

void WindowManagerClass::AddDropInsert(int control, int number,
                                       std::function<void(const std::string&)> prime,
                                       std::function<std::vector<std::string>()> items) {
  drop_inserts_.push_back(DropInsert{control, number, std::move(prime), std::move(items)});
}

// Numbers count from 1; anything out of range answers false instead of indexing, e.g. number 3
// with two procedures.
bool WindowManagerClass::is_child_form(int number) const {
  return number >= 1 && number <= static_cast<int>(called_.size()) &&
         called_[static_cast<size_t>(number - 1)].second;
}

int WindowManagerClass::first_field() const {
  // A FirstField of 0 or one that cannot take the focus falls back to the first focusable control
  // searched from 0.
  if (window_.focusable(FirstField)) return FirstField;
  return window_.next_focusable(0);
}

// --- Life --------------------------------------------------------------------------------------

uint8_t WindowManagerClass::Run() {
  // Kill runs even when Init failed, so files opened before the failure are still closed. Response
  // stays RequestCancelled unless a handler changed it.
  if (Init() == Level::Benign) RunEventLoop();
  Kill();
  Response_Code = Response;
  return Response;
}

Level WindowManagerClass::Init() {
  // A second Init answers Benign without repeating any step.
  if (initialised_) return Level::Benign;
  initialised_ = true;
  previous_procedure_ = errors_.status().procedure;
  errors_.SetProcedureName(procedure_name_);
  Request = Request_Code;
  // Cleared so a procedure this window calls later does not inherit this window's request.
  Request_Code = 0;
  Response_Code = 0;
  // Taken before any file opens, so the snapshot holds the caller's state.
  if (Request == SelectRecord) caller_records_ = std::make_unique<data::ThreadRecords>();
  BindNames();
  // Only files whose Open succeeded go into opened_. If A, B and C are added and B fails, Init
  // stops and Kill closes only A.
  for (data::RelationManager* f : files_) {
    Level l = f->Open();
    if (l != Level::Benign) return l;
    opened_.push_back(f);
  }
  if (Level l = InitLists(); l != Level::Benign) return l;
  if (Level l = PrimeFields(); l != Level::Benign) return l;
  window_.open();
  if (window_.icon().empty()) window_.set_icon(application_icon());
  window_.alert(key::Enter);
  InitOpened();
  SetAlertKeys();
  // Made last, after the window is open, so each extension's Init sees an open window.
  extensions_ = make_extensions();
  for (auto& e : extensions_) e->Init(*this);
  return Level::Benign;
}

void WindowManagerClass::RunEventLoop() {
  // A forced reset fills the components and shows the window once before the first accept.
  Reset(true);
  for (;;) {
    // Reading a control back before its event may tell the user something itself.
    shown_before_event_ = errors_.status().shown;
    if (!window_.accept()) break;
    // Only Fatal, or accept returning false, ends the loop.
    if (TakeEvent() == Level::Fatal) break;
  }
}

Level WindowManagerClass::Kill() {
  // A repeated Kill answers Notify and releases nothing twice.
  if (killed_) return Level::Notify;
  killed_ = true;
  window_.close();
  // Files close in the reverse of their opening order.
  for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) (*it)->Close();
  opened_.clear();
  for (WindowComponent* item : items_) item->Kill();
  for (auto& e : extensions_) e->Kill(*this);
  // Only a select request has caller records. Chosen files are kept before Restore, so they alone
  // keep the lookup's record.
  if (caller_records_) {
    if (Response == RequestCompleted)
      for (const data::FileManager* f : keep_on_completion_) caller_records_->Keep(*f);
    caller_records_->Restore();
    caller_records_.reset();
  }
  // Without Init there is no saved name to give back.
  if (initialised_) errors_.SetProcedureName(previous_procedure_);
  return Level::Benign;
}

void WindowManagerClass::KeepOnCompletion(const data::FileManager& file) {
  keep_on_completion_.push_back(&file);
}

void WindowManagerClass::SetAlertKeys() {
  window_.alert(key::Enter);
  for (WindowComponent* item : items_) item->SetAlerts(window_);
}

// --- Events --------------------------------------------------------------------------------------

Level WindowManagerClass::TakeEvent() {
  const Event& e = event();
  for (auto& extension : extensions_) {
    // Any non-Benign answer from an extension ends the event here.
    Level l = extension->TakeEvent(*this, e);
    if (l != Level::Benign) return l;
  }
  for (WindowComponent* item : items_) {
    // From a component only Notify and Fatal stop the event; other levels fall through.
    Level l = item->TakeEvent(e);
    if (l == Level::Notify) return Level::Notify;
    if (l == Level::Fatal) return Level::Fatal;
  }
  Level rv = Level::Benign;
  switch (e.code) {
    case EventCode::Accepted:
      rv = TakeAccepted();
      break;
    case EventCode::Rejected:
      rv = TakeRejected();
      break;
    case EventCode::Selected:
      rv = TakeSelected();
      break;
    case EventCode::NewSelection:
      rv = TakeNewSelection();
      break;
    case EventCode::Completed:
      rv = TakeCompleted();
      break;
    case EventCode::CloseWindow:
    case EventCode::CloseDown:
      rv = TakeCloseEvent();
      break;
    default:
      break;
  }
  if (rv != Level::Benign) return rv;
  // Field handling only applies to events carrying a control.
  if (e.control != 0) {
    rv = TakeFieldEvent();
    if (rv != Level::Benign) return rv;
  }
  return TakeWindowEvent();
}

Level WindowManagerClass::TakeAccepted() {
  const int c = event().control;
  // The c != 0 test keeps an unset OkControl of 0 from matching window-level events.
  if (c != 0 && c == OkControl) {
    if (Request == ViewRecord) {
      window_.post(EventCode::CloseWindow);
    } else {
      window_.accept_all();
    }
    return Level::Notify;
  }
  if (c != 0 && c == CancelControl) {
    Response = RequestCancelled;
    window_.post(EventCode::CloseWindow);
    return Level::Notify;
  }
  // Every drop insert registered on the control runs until one answers non-Benign.
  for (const DropInsert& d : drop_inserts_) {
    if (d.control == c) {
      if (Level l = take_drop_insert(d); l != Level::Benign) return l;
    }
  }
  return HandleAccepted();
}

// Example: items {"Red","Blue"}, typed "Green". The record is primed and the insert runs. If it
// completes, the items are refilled and choice becomes Green's 1-based index, or 0 if it is still
// absent. Empty text or an exact, case-sensitive match does nothing.
Level WindowManagerClass::take_drop_insert(const DropInsert& d) {
  if (!window_.valid(d.control)) return Level::Benign;
  std::string typed(clip(window_.at(d.control).text));
  const auto& items = window_.at(d.control).items;
  if (typed.empty() || std::find(items.begin(), items.end(), typed) != items.end()) {
    return Level::Benign;
  }
  if (d.prime) d.prime(typed);
  uint8_t response = RunCalledProcedure(d.number, InsertRecord);
  ControlState& c = window_.at(d.control);
  if (response == RequestCompleted) {
    if (d.items) c.items = d.items();
    c.text = typed;
    auto it = std::find(c.items.begin(), c.items.end(), typed);
    c.choice = it == c.items.end() ? 0 : static_cast<int>(it - c.items.begin()) + 1;
    window_.update(d.control);
    return Level::Benign;
  }
  // If the insert did not complete, the text is emptied, the focus returns, and Notify stops
  // further accept handling.
  c.text.clear();
  c.choice = 0;
  window_.update(d.control);
  window_.select(d.control);
  return Level::Notify;
}

namespace {

// The name the user knows a control by: its prompt's text without "&" and the closing ":"
// ("Unit Price"), else its equate without the "?" ("PRO:UNITPRICE").
std::string control_name(const Window& w, int id) {
  const std::string& equate = w.at(id).equate;
  const std::string prompt_equate = equate + ":Prompt";
  // Equates compare case-insensitively: "?PRO:UnitPrice" finds a prompt whose equate is
  // "?pro:unitprice:prompt".
  auto same = [](std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) ==
             std::tolower(static_cast<unsigned char>(y));
    });
  };
  std::string name;
  // The search stops at the first matching prompt whose cleaned text is not empty. For example,
  // "&Unit Price: " becomes "Unit Price".
  for (int i = 1; i <= w.control_count() && name.empty(); ++i) {
    const ControlState& c = w.at(i);
    if (c.type != ControlType::Prompt || !same(c.equate, prompt_equate)) continue;
    for (char ch : c.text)
      if (ch != '&') name += ch;
    name = std::string(clip(name));
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
  }
  // The fallback drops one leading "?".
  if (name.empty()) name = equate.starts_with('?') ? equate.substr(1) : equate;
  return name;
}

}  // namespace

Level WindowManagerClass::TakeRejected() {
  // Never refused silently: unless the variable that refused the value said why itself, the
  // message names the entry and says why.
  const int c = event().control;
  // If the message count has changed since the event began, something already told the user, and
  // no second message is thrown.
  if (window_.valid(c) && errors_.status().shown == shown_before_event_) {
    errors().SetField(control_name(window_, c));
    errors().Throw(data::Msg_EntryUnreadable, event().text);
  }
  window_.select(c);
  return Level::Notify;
}

Level WindowManagerClass::TakeSelected() { return HandleSelected(); }

Level WindowManagerClass::TakeNewSelection() { return HandleNewSelection(); }

Level WindowManagerClass::TakeFieldEvent() { return HandleFieldEvent(); }

Level WindowManagerClass::TakeWindowEvent() { return HandleWindowEvent(); }

Level WindowManagerClass::TakeCloseEvent() {
  // If HandleCloseRequest answers Benign, Fatal ends the loop and the window closes; otherwise
  // Notify keeps it open.
  return HandleCloseRequest() == Level::Benign ? Level::Fatal : Level::Notify;
}

Level WindowManagerClass::TakeCompleted() {
  Response = RequestCompleted;
  window_.post(EventCode::CloseWindow);
  return Level::Notify;
}

Level WindowManagerClass::HandleWindowEvent() {
  const Event& e = event();
  // Only the Enter alert key is handled; everything else passes through as Benign.
  if (e.code != EventCode::AlertKey || e.key != key::Enter) return Level::Benign;
  window_.flush_keys();
  const int focus = window_.focus();
  if (!window_.valid(focus)) {
    window_.enter_as_tab();
    return Level::Notify;
  }
  const ControlState& c = window_.at(focus);
  switch (c.type) {
    case ControlType::List:
      // Choices are 1-based, so 0 means no row is selected.
      if (c.choice >= 1 && c.choice <= static_cast<int>(c.rows.size())) {
        // A double click on the current row: a lookup selects it, a list opens it.
        window_.post(EventCode::Accepted, focus, key::MouseLeft2);
      } else {
        window_.enter_as_tab();
      }
      break;
    case ControlType::Button:
      window_.post(EventCode::Accepted, focus, key::Enter);
      break;
    case ControlType::Text: {
      // Room for another line: a new line at the cursor. Full: to the start of the next line
      // when one follows the cursor, else on to the next control.
      int lines = 1 + static_cast<int>(std::count(c.text.begin(), c.text.end(), '\n'));
      // A negative cursor counts as the end. With "ab\ncd" and 2 lines allowed: at cursor 1 a
      // newline follows, so Down and Home; at cursor 4 none follows, so tab.
      size_t at = c.cursor < 0 ? c.text.size() : static_cast<size_t>(c.cursor);
      if (lines < c.lines) {
        window_.press_key(key::Enter, {}, false);
      } else if (at < c.text.size() && c.text.find('\n', at) != std::string::npos) {
        window_.press_key(key::Down, {}, false);
        window_.press_key(key::Home, {}, false);
      } else {
        window_.enter_as_tab();
      }
      break;
    }
    default:
      window_.enter_as_tab();
      break;
  }
  return Level::Notify;
}

// --- Calls and screen --------------------------------------------------------------------------

uint8_t WindowManagerClass::RunCalledProcedure(int number, uint8_t request) {
  // In view mode nothing is called and no message is shown.
  if (Request == ViewRecord) return RequestCancelled;
  if (number < 1 || number > static_cast<int>(called_.size()) ||
      !called_[static_cast<size_t>(number - 1)].first) {
    errors_.Throw(data::Msg_ProcedureNotDefined, std::to_string(number));
    return RequestCancelled;
  }
  // The callee's Init reads and clears Request_Code. Response_Code is zeroed so the value read
  // afterwards comes from this call.
  Request_Code = request;
  Response_Code = 0;
  // A copy: the call may add procedures to this window.
  Procedure p = called_[static_cast<size_t>(number - 1)].first;
  p();
  return Response_Code;
}

void WindowManagerClass::Reset(bool force) {
  // Components reset before the window is redisplayed.
  for (WindowComponent* item : items_) item->Reset(force);
  UpdateWindow();
}

void WindowManagerClass::UpdateWindow() {
  window_.display();
  for (WindowComponent* item : items_) item->UpdateWindow();
}

bool WindowManagerClass::Update() { return window_.update(); }

}  // namespace tarnuvo::ui
