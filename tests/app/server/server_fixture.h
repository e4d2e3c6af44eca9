// A listener on 127.0.0.1 in a fresh data folder with one user, its log read as it comes; and a
// logged-in client whose user is the headless presenter.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/present/headless/headless_presenter.h"
#include "platform/present/net/net_client.h"
#include "support/temp_folder.h"

namespace tarnuvo::server::test {

inline constexpr const char* kUser = "anna";
inline constexpr const char* kPassword = "correct horse";

class ServerFixture {
 public:
  // Makes the folder, adds the user and starts the listener (with `extra` arguments).
  explicit ServerFixture(const std::string& extra = "");
  ~ServerFixture();  // SIGTERM to the listener, then the folder goes

  const std::filesystem::path& folder() const { return temp_.path(); }
  int port() const { return port_; }
  const std::string& fingerprint() const { return fingerprint_; }
  bool started() const { return port_ > 0; }
  present::ClientOptions options() const;

  // Waits until the log holds `text` (after position `from`); its position, or npos.
  size_t wait_log(const std::string& text, std::chrono::milliseconds timeout, size_t from = 0);
  std::string log() const;
  // Waits until `n` sessions have ended; the log's text of the n-th ("exit status 0", "killed
  // by signal 9", ...), or "" when they did not end in time.
  std::string wait_ended(size_t n, std::chrono::milliseconds timeout);
  // Stops the listener (SIGTERM) and waits for it; its exit status.
  int stop(std::chrono::milliseconds timeout);

  // Runs the program binary with `args` in `folder`, `input` on its standard input.
  static int run(const std::filesystem::path& folder, const std::string& args,
                 const std::string& input);

 private:
  test_support::TempFolder temp_{"tarnuvo-server"};  // goes last, after the listener stopped
  int pid_ = -1;
  int port_ = 0;
  std::string fingerprint_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::string log_;
  bool log_ended_ = false;
};

inline constexpr present::Timeout kStep = std::chrono::seconds(30);

// A client logged in as kUser, the headless presenter mirroring its windows and acting for it.
class RemoteUser {
 public:
  explicit RemoteUser(ServerFixture& s);
  ~RemoteUser() { disconnect(); }
  RemoteUser(const RemoteUser&) = delete;
  RemoteUser& operator=(const RemoteUser&) = delete;
  const std::string& error() const { return error_; }
  // The process of this client's session (from the listener's log), or -1.
  int session() const { return session_; }
  // The client goes away, whatever is open.
  void disconnect();
  // The frame once it is open and takes input (0 when it did not within a minute).
  ui::WindowId frame();
  // Presses the frame's entry `equate` and waits for the window `title`; its id, or 0.
  ui::WindowId start(const std::string& equate, const std::string& title);
  // Bytes straight to the session, past the presenter's own checks.
  present::NetClient& wire() { return *client_; }
  // The session's refusal of action `seq` ("" when none came within `timeout`), and how many
  // actions it refused so far.
  std::string refusal(uint64_t seq, std::chrono::milliseconds timeout);
  size_t refused_count() const;
  // Waits until thread `thread` has taken action `seq` or refused it; false on timeout.
  bool wait_answered(int thread, uint64_t seq, std::chrono::milliseconds timeout);
  // The pictures the session sent so far (name and bytes), in order.
  std::vector<present::PictureBytes> pictures() const;

  std::shared_ptr<present::HeadlessPresenter> user;

 private:
  std::unique_ptr<present::NetClient> client_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::string error_;
  int session_ = -1;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::map<uint64_t, std::string> refused_;
  std::map<int, uint64_t> consumed_;
  std::vector<present::PictureBytes> pictures_;
};

// The program under test.
std::string program();

}  // namespace tarnuvo::server::test
