// The desktop client: `tarnuvo --connect HOST:PORT [--user U] [--fingerprint F] [--downloads DIR]`.
// It shows the windows of a session on a server in the desktop presenter and sends the user's
// actions back; it runs no program code and opens no data file.
//
// The connection's steps, each on the GUI thread with its waits on a worker thread:
//   1. TLS 1.3 to the server; its certificate's fingerprint is compared with the pin of the
//      host and port (--fingerprint, else ~/.config/tarnuvo/servers). None yet: the user is
//      shown the fingerprint and asked; confirmed, it is pinned. Another one: refused, naming
//      both digests; nothing is sent.
//      A confirmed fingerprint is pinned and the client connects anew.
//   2. Hello both ways, then the login dialog; the password goes to the server and is kept
//      nowhere. A server that is busy says so instead of the handshake.
//   3. The session's windows; a connection lost before the frame closed is said, then the
//      client ends. What the user does goes out through the outbox, on a thread of its own, an
//      upload's pieces included; a save dialog is answered cancelled and never shown.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/client/downloads.h"
#include "app/client/outbox.h"

class QObject;
class QWidget;

namespace tarnuvo::present {
class NetClient;
class QtPresenter;
}  // namespace tarnuvo::present

namespace tarnuvo::client {

struct ClientConfig {
  std::string host;
  int port = 0;
  std::string user;
  std::string fingerprint;          // --fingerprint: the pin, over the pins file's
  std::filesystem::path downloads;  // where downloaded documents go
  std::filesystem::path pins;       // the pins file
  // How often a send the server takes nothing from looks whether the connection still stands
  // (a slow server is waited for, a gone one ends the client).
  std::chrono::milliseconds write_check{10000};
};

// Reads the client's command line; false with `error` when it is not one. `argv` without
// --connect is not a client's: `is_client` false.
bool parse_client_line(int argc, char** argv, ClientConfig& out, bool& is_client,
                       std::string& error);

// Runs the client when the command line asks for one: its exit status, or -1 (the command line
// holds no --connect).
int client_command(int argc, char** argv);

// An upload this large shows its progress in the status bar.
inline constexpr uint64_t kUploadProgressFrom = uint64_t{4} << 20;

class Client {
 public:
  // `ended` runs once on the GUI thread with the client's exit status: 0 after the session's
  // frame closed or the user gave up, 1 when refused, unreachable or the connection was lost.
  Client(ClientConfig config, std::function<void(int)> ended);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Connects (GUI thread; returns at once).
  void start();
  // The session's windows, once logged in (nullptr before).
  present::QtPresenter* presenter() const { return presenter_.get(); }
  // What the client asks or says now ("Fingerprint", "Login", "Refused", "Busy", "Lost" by
  // objectName), nullptr when nothing.
  QWidget* prompt() const { return prompt_; }
  // The last file downloaded whole (empty before).
  const std::filesystem::path& last_download() const { return last_download_; }
  // How many times a send waited a whole write_check on a server still there (0 before the
  // connection).
  uint64_t stalls() const;

 private:
  void connected(std::unique_ptr<present::NetClient> net, const std::string& error);
  void greet();  // Hello both ways, then the login dialog
  void ask_login(const std::string& why);
  void login(std::string user, std::string password);
  void logged_in();
  // On the outbox's thread: an open-file dialog's answer, its file sent first (progress in the
  // status bar from kUploadProgressFrom bytes).
  void send_file_answer(present::NetClient* net, const ui::DialogAnswer& answer, bool save);
  void status(const std::string& text);  // the frame's status bar
  // A warning over the frame that needs no answer (objectName `name`).
  void tell(const char* name, const std::string& text);
  // A session's link, on this desktop; said when it cannot open.
  void open_link(const std::string& url);
  void lost(bool frame_closed);
  void say(const char* name, const std::string& text, int status);
  void end(int status);
  void post(std::function<void()> work);  // to the GUI thread

  ClientConfig config_;
  std::function<void(int)> ended_;
  std::unique_ptr<QObject> context_;
  std::unique_ptr<present::NetClient> net_;
  std::unique_ptr<present::QtPresenter> presenter_;
  QWidget* prompt_ = nullptr;
  std::filesystem::path last_download_;
  FileDialogs file_dialogs_;
  std::unique_ptr<Outbox> outbox_;  // what goes to the session; made at the login
  std::thread worker_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  bool ended_once_ = false;
};

}  // namespace tarnuvo::client
