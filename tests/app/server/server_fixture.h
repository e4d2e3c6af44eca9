// A listener on 127.0.0.1 in a fresh data folder with one user, its log read as it comes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/present/net/net_client.h"

namespace tarnuvo::server::test {

inline constexpr const char* kUser = "anna";
inline constexpr const char* kPassword = "correct horse";

class ServerFixture {
 public:
  // Makes the folder, adds the user and starts the listener (with `extra` arguments).
  explicit ServerFixture(const std::string& extra = "");
  ~ServerFixture();  // SIGTERM to the listener, then the folder goes

  const std::filesystem::path& folder() const { return folder_; }
  int port() const { return port_; }
  const std::string& fingerprint() const { return fingerprint_; }
  bool started() const { return port_ > 0; }
  present::ClientOptions options() const;

  // Waits until the log holds `text` (after position `from`); its position, or npos.
  size_t wait_log(const std::string& text, std::chrono::milliseconds timeout, size_t from = 0);
  std::string log() const;
  // Stops the listener (SIGTERM) and waits for it; its exit status.
  int stop(std::chrono::milliseconds timeout);

  // Runs the program binary with `args` in `folder`, `input` on its standard input.
  static int run(const std::filesystem::path& folder, const std::string& args,
                 const std::string& input);

 private:
  std::filesystem::path folder_;
  int pid_ = -1;
  int port_ = 0;
  std::string fingerprint_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::string log_;
  bool log_ended_ = false;
};

// The program under test.
std::string program();

}  // namespace tarnuvo::server::test
