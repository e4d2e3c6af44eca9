// The error manager: levels, the table of numbered messages, and the window through which they
// reach the user.
//
// Every operation of the file, relation and window classes answers a Level. When a manager has to
// tell the user something it throws one of the numbered messages below; the error manager fills
// its placeholders from the calling thread's status (%File, %Field, %ErrorCode, %Error,
// %Procedure) and the text given with the call (%Message), shows it through the installed
// MessageSink and answers the message's level (or, for a question, the button pressed).
//
// A message of level Fatal is shown with "  Press OK to end this application" and then ends the
// program through the fatal handler (std::exit by default; tests install their own).
//
// Threads: one ErrorManager serves every thread. The status (current procedure, file, field, last
// error) is kept per thread; the sink, the fatal handler and the status table are guarded by a
// mutex. The sink is called outside the lock, so a message box that waits for the user blocks
// only its own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace tarnuvo::data {

// The one-byte answer of every operation.
enum class Level : uint8_t {
  Benign = 0,  // success
  User = 1,
  Program = 2,
  Fatal = 3,   // the program ends after the message
  Cancel = 4,  // the user declined
  Notify = 5,  // the operation did not happen; the caller decides what follows
};

// The numbered messages of the error table.
enum Msg : int {
  Msg_AccessDenied = 2,
  Msg_RecordChanged = 7,   // "Record Was Not Updated"
  Msg_ConfirmCancel = 10,  // "Changes will be lost!"
  Msg_ConfirmDelete = 11,
  Msg_CreateFailed = 12,     // "File Creation Error"
  Msg_FieldNotInList = 17,   // "Value Error"
  Msg_FieldOutOfRange = 18,  // "Range Error"
  Msg_TransactionCancelled = 24,
  Msg_ProcedureNotDefined = 27,
  Msg_InvalidKey = 30,
  Msg_AutoIncrementError = 35,
  Msg_DeleteFailed = 36,  // "Record Delete Error", asks whether to try again
  Msg_SaveRecord = 38,
  Msg_DuplicateKey = 40,
  Msg_OpenFailed = 41,
  Msg_AddFailed = 42,
  Msg_PutFailed = 43,
  Msg_FetchFailed = 44,
  Msg_EntryUnreadable = 45,  // "Value Error": a typed text the entry's picture cannot read
};

enum class Icon : uint8_t { Information, Exclamation, Question, Stop };

// Buttons of a message box; a set of them is a bit mask.
enum Button : unsigned {
  Button_Ok = 1,
  Button_Yes = 2,
  Button_No = 4,
  Button_Cancel = 8,
  Button_Retry = 16,
  Button_Abort = 32,
  Button_Ignore = 64,
};

// One message box as the user sees it. A "|" in the text starts a new line.
struct MessageBox {
  std::string text;
  std::string caption;
  Icon icon = Icon::Exclamation;
  unsigned buttons = Button_Ok;
  Button default_button = Button_Ok;
};

// Where message boxes go: the window layer connects this to the presenter. show() blocks until the
// user answers and returns the button pressed (one of box.buttons).
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual Button show(const MessageBox& box) = 0;
};

// Writes the box to stderr and answers its default button.
class StderrSink : public MessageSink {
 public:
  Button show(const MessageBox& box) override;
};

// One entry of the error table.
struct MessageDef {
  int id;
  Level level;  // what throwing it answers
  Icon icon;
  unsigned buttons;
  Button default_button;
  const char* caption;
  const char* text;  // with %File, %Field, %Message, %ErrorCode, %Error, %Procedure
};

// The table entry of message `id`; nullptr when there is none.
const MessageDef* find_message(int id);

// What a thread last told the error manager.
struct ThreadStatus {
  std::string procedure;  // the window procedure running
  std::string file;       // text for %File
  std::string field;      // text for %Field
  int error_code = 0;     // the storage error behind the last file error (0 = none)
  std::string error_text;
  int message = 0;     // the last message thrown on this thread (0 = none)
  uint64_t shown = 0;  // how many messages were thrown or asked on this thread
};

class ErrorManager {
 public:
  ErrorManager();
  ErrorManager(const ErrorManager&) = delete;
  ErrorManager& operator=(const ErrorManager&) = delete;

  // --- Where messages go ------------------------------------------------------------------
  // Installs `sink` for every thread (nullptr: the stderr sink) and answers the one it replaces.
  std::shared_ptr<MessageSink> set_sink(std::shared_ptr<MessageSink> sink);
  // Called after a fatal message has been shown; answers the handler it replaces. A handler that
  // returns makes the throw answer Level::Fatal to its caller.
  using FatalHandler = std::function<void()>;
  FatalHandler set_fatal_handler(FatalHandler handler);

  // --- The calling thread's status ---------------------------------------------------------
  void SetProcedureName(std::string_view name);
  void SetFile(std::string_view file_text);
  void SetField(std::string_view field);
  void SetErrors(int error_code, std::string_view error_text);
  void ClearErrors();
  ThreadStatus status() const;
  // Drops the calling thread's status (when the thread ends).
  void forget_thread();

  // --- Messages ----------------------------------------------------------------------------
  // Shows message `id` with `message` as %Message and answers its level. An unknown id shows a
  // plain "Error <id>" box at level Program.
  Level Throw(int id, std::string_view message = {});
  // The same with the level given here in place of the table's.
  Level ThrowAt(int id, Level level, std::string_view message = {});
  // Shows message `id` (a question) and answers the button the user pressed.
  Button Ask(int id, std::string_view message = {});
  // The box message `id` would show on this thread now, placeholders filled.
  MessageBox compose(int id, std::string_view message = {}) const;

 private:
  ThreadStatus& mine();  // caller holds mutex_
  Button show(const MessageBox& box);

  mutable std::mutex mutex_;
  std::shared_ptr<MessageSink> sink_;
  FatalHandler fatal_;
  std::unordered_map<std::thread::id, ThreadStatus> status_;
};

// The process's error manager, through which every file manager reports.
extern ErrorManager GlobalErrorManager;

}  // namespace tarnuvo::data
