/*
 * Implements the error manager: a fixed message table, one-pass placeholder filling, and
 * per-thread status kept in a map keyed by thread id under one mutex. Throw and Ask compose a box
 * from the calling thread's status, record the message id and count on that status, then show the
 * box. The sink is copied out under the lock and called without it. A fatal throw forces a single
 * OK button, appends the end-of-program suffix, then calls the fatal handler, which is also copied
 * out under the lock.
 */
#include "platform/data/error_manager.h"

#include <cstdio>
#include <cstdlib>

namespace tarnuvo::data {
namespace {

constexpr unsigned kYesNo = Button_Yes | Button_No;

// The error table. Texts in double quotes elsewhere in the system are quoted here as they stand.
constexpr MessageDef kMessages[] = {
    {Msg_AccessDenied, Level::Notify, Icon::Exclamation, Button_Ok, Button_Ok, "Access Denied",
     "Access to %File was denied. The file is open read-only, so changes cannot be saved."},
    {Msg_RecordChanged, Level::Notify, Icon::Exclamation, Button_Ok, Button_Ok,
     "Record Was Not Updated", "This record was changed by another station."},
    {Msg_ConfirmCancel, Level::Benign, Icon::Question, kYesNo, Button_No, "Changes will be lost!",
     "Are you sure you want to cancel?"},
    {Msg_ConfirmDelete, Level::Benign, Icon::Question, kYesNo, Button_No, "Confirm Delete",
     "Are you sure you want to delete the highlighted record?"},
    {Msg_CreateFailed, Level::Program, Icon::Stop, Button_Ok, Button_Ok, "File Creation Error",
     "%File could not be created. Error %ErrorCode: %Error."},
    {Msg_FieldNotInList, Level::Notify, Icon::Exclamation, Button_Ok, Button_Ok, "Value Error",
     "The value of %Field must be in the list : %Message."},
    {Msg_FieldOutOfRange, Level::Notify, Icon::Exclamation, Button_Ok, Button_Ok, "Range Error",
     "The value of %Field must be in range %Message."},
    {Msg_TransactionCancelled, Level::Notify, Icon::Exclamation, Button_Ok, Button_Ok,
     "Transaction cancelled",
     "The changes to %File were not saved: another station is using the file. Please try "
     "again."},
    {Msg_ProcedureNotDefined, Level::Program, Icon::Stop, Button_Ok, Button_Ok,
     "Procedure not defined", "The Procedure %Message has not been defined."},
    {Msg_InvalidKey, Level::Notify, Icon::Exclamation, Button_Ok, Button_Ok, "Invalid Key",
     "Invalid key in %File: %Message."},
    {Msg_AutoIncrementError, Level::Notify, Icon::Question, kYesNo, Button_No,
     "Auto Increment Error",
     "The next number of %File could not be assigned (%Message).|Do you want to try again?"},
    {Msg_DeleteFailed, Level::Notify, Icon::Question, kYesNo, Button_No, "Record Delete Error",
     "The record could not be deleted from %File. Error %ErrorCode: %Error.|Do you want to try "
     "again?"},
    {Msg_SaveRecord, Level::Benign, Icon::Question, Button_Yes | Button_No | Button_Cancel,
     Button_Cancel, "Save Record", "Do you want to save the changes to this record?"},
    {Msg_DuplicateKey, Level::Notify, Icon::Exclamation, Button_Ok, Button_Ok,
     "Duplicate Key Error", "Adding this record creates a duplicate entry for the key: %Message"},
    {Msg_OpenFailed, Level::Program, Icon::Stop, Button_Ok, Button_Ok, "File Open Error",
     "%File could not be opened. Error %ErrorCode: %Error."},
    {Msg_AddFailed, Level::Program, Icon::Stop, Button_Ok, Button_Ok, "Record Insert Error",
     "The record could not be added to %File. Error %ErrorCode: %Error."},
    {Msg_PutFailed, Level::Program, Icon::Stop, Button_Ok, Button_Ok, "Record Update Error",
     "The record could not be written to %File. Error %ErrorCode: %Error."},
    {Msg_FetchFailed, Level::Program, Icon::Stop, Button_Ok, Button_Ok, "Record Retrieval Error",
     "The record could not be read from %File. Error %ErrorCode: %Error."},
    {Msg_EntryUnreadable, Level::Notify, Icon::Exclamation, Button_Ok, Button_Ok, "Value Error",
     "The value of %Field cannot be taken: %Message"},
};

// Appended straight to the text, so its two leading spaces are the only separation from the
// message.
constexpr std::string_view kFatalSuffix = "  Press OK to end this application";

// Replaces every placeholder of `text` in one pass, so a value that itself holds "%File" is not
// expanded again.
std::string fill(std::string_view text, const ThreadStatus& s, std::string_view message) {
  // Every value is copied into a string up front, so the status is read once for each fill.
  struct Placeholder {
    std::string_view name;
    std::string value;
  };
  const Placeholder placeholders[] = {
      {"%File", s.file},
      {"%Field", s.field},
      {"%Message", std::string(message)},
      {"%ErrorCode", std::to_string(s.error_code)},
      {"%Error", s.error_text},
      {"%Procedure", s.procedure},
  };
  std::string out;
  // A "%" that starts no known name is copied as it stands. Example: "Error %ErrorCode: %Error."
  // with code 5 and text "x" gives "Error 5: x.", because at that position both "%Error" and
  // "%ErrorCode" match and the longer one wins.
  for (size_t i = 0; i < text.size();) {
    const Placeholder* hit = nullptr;
    if (text[i] == '%') {
      // Longest name first: "%ErrorCode" before "%Error".
      for (const auto& p : placeholders)
        if (text.substr(i, p.name.size()) == p.name && (!hit || p.name.size() > hit->name.size()))
          hit = &p;
    }
    if (hit) {
      out += hit->value;
      i += hit->name.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

// Built at static initialisation with the stderr sink and the exit handler.
ErrorManager GlobalErrorManager;

// Never waits for input: it turns each "|" into a line break and answers the box's default button.
Button StderrSink::show(const MessageBox& box) {
  std::string text = box.text;
  for (char& c : text)
    if (c == '|') c = '\n';
  std::fprintf(stderr, "[%s] %s\n", box.caption.c_str(), text.c_str());
  return box.default_button;
}

// Linear scan; the first entry with that id is returned.
const MessageDef* find_message(int id) {
  for (const auto& m : kMessages)
    if (m.id == id) return &m;
  return nullptr;
}

ErrorManager::ErrorManager()
    : sink_(std::make_shared<StderrSink>()), fatal_([] { std::exit(EXIT_FAILURE); }) {}

std::shared_ptr<MessageSink> ErrorManager::set_sink(std::shared_ptr<MessageSink> sink) {
  // A null argument becomes a stderr sink, so show() always has a sink to call.
  if (!sink) sink = std::make_shared<StderrSink>();
  std::lock_guard lock(mutex_);
  // The swap leaves the replaced sink in `sink`, which is returned. A thread already inside show()
  // holds its own shared_ptr, so the old sink lives until that call ends.
  sink_.swap(sink);
  return sink;
}

ErrorManager::FatalHandler ErrorManager::set_fatal_handler(FatalHandler handler) {
  // Same pattern as set_sink: a null handler becomes std::exit, and the replaced handler is
  // returned.
  if (!handler) handler = [] { std::exit(EXIT_FAILURE); };
  std::lock_guard lock(mutex_);
  fatal_.swap(handler);
  return handler;
}

// operator[] adds a default status the first time a thread uses it; the entry stays until
// forget_thread.
ThreadStatus& ErrorManager::mine() { return status_[std::this_thread::get_id()]; }

void ErrorManager::SetProcedureName(std::string_view name) {
  std::lock_guard lock(mutex_);
  mine().procedure = name;
}

void ErrorManager::SetFile(std::string_view file_text) {
  std::lock_guard lock(mutex_);
  mine().file = file_text;
}

void ErrorManager::SetField(std::string_view field) {
  std::lock_guard lock(mutex_);
  mine().field = field;
}

void ErrorManager::SetErrors(int error_code, std::string_view error_text) {
  std::lock_guard lock(mutex_);
  auto& s = mine();
  s.error_code = error_code;
  s.error_text = error_text;
}

// Locks through SetErrors; it takes no lock itself.
void ErrorManager::ClearErrors() { SetErrors(0, {}); }

ThreadStatus ErrorManager::status() const {
  std::lock_guard lock(mutex_);
  // find instead of mine(), so this const read never adds an entry; a thread without one gets a
  // default status.
  auto it = status_.find(std::this_thread::get_id());
  return it == status_.end() ? ThreadStatus{} : it->second;
}

void ErrorManager::forget_thread() {
  std::lock_guard lock(mutex_);
  status_.erase(std::this_thread::get_id());
}

MessageBox ErrorManager::compose(int id, std::string_view message) const {
  // The status is copied out, so placeholder filling runs without the lock.
  ThreadStatus s = status();
  MessageBox box;
  if (const MessageDef* m = find_message(id)) {
    box.caption = m->caption;
    box.text = fill(m->text, s, message);
    box.icon = m->icon;
    box.buttons = m->buttons;
    box.default_button = m->default_button;
  } else {
    // An unknown id uses `message` itself as the template, with an empty %Message, OK as its only
    // button, and the Stop icon. Example: compose(99) with file "CUS", code 2 and text "x" gives
    // "CUS: error 2 x".
    box.caption = "Error " + std::to_string(id);
    box.text =
        fill(message.empty() ? std::string_view("%File: error %ErrorCode %Error") : message, s, {});
    box.icon = Icon::Stop;
  }
  return box;
}

Button ErrorManager::show(const MessageBox& box) {
  std::shared_ptr<MessageSink> sink;
  {
    std::lock_guard lock(mutex_);
    // The sink is copied under the lock and called outside it, so a box waiting for the user does
    // not block other threads.
    sink = sink_;
  }
  Button b = sink->show(box);
  // An answer outside box.buttons becomes the default. Example: a sink answering Button_Ok to
  // Msg_ConfirmDelete gives Button_No.
  return (b & box.buttons) ? b : box.default_button;
}

Level ErrorManager::Throw(int id, std::string_view message) {
  const MessageDef* m = find_message(id);
  // An id not in the table throws at level Program.
  return ThrowAt(id, m ? m->level : Level::Program, message);
}

Level ErrorManager::ThrowAt(int id, Level level, std::string_view message) {
  // compose() runs before the lock is taken because it calls status(), which locks the same
  // non-recursive mutex.
  MessageBox box = compose(id, message);
  {
    std::lock_guard lock(mutex_);
    mine().message = id;
    ++mine().shown;
  }
  if (level == Level::Fatal) {
    box.text += kFatalSuffix;
    // A fatal box always offers only OK, whatever the table says.
    box.buttons = Button_Ok;
    box.default_button = Button_Ok;
    show(box);
    FatalHandler handler;
    {
      std::lock_guard lock(mutex_);
      handler = fatal_;
    }
    // Called outside the lock; if the handler returns, the caller gets Level::Fatal.
    handler();
    return Level::Fatal;
  }
  // The button of a non-fatal throw is discarded; the level is answered regardless.
  show(box);
  return level;
}

Button ErrorManager::Ask(int id, std::string_view message) {
  MessageBox box = compose(id, message);
  {
    std::lock_guard lock(mutex_);
    mine().message = id;
    ++mine().shown;
  }
  // Answers the button; the table's level plays no part here.
  return show(box);
}

}  // namespace tarnuvo::data
