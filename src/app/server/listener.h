// The listener: `tarnuvo --port N [--listen ADDR] [--max-sessions K]`. It accepts connections
// on ADDR (127.0.0.1 unless given) and hands each to a fresh `tarnuvo --session-fd FD` process
// once the connection has sent its first byte; it opens no data file and reads no byte of a
// connection it hands on. A connection that sends nothing costs only its socket: it is closed
// after kFirstByteDeadline, or when kMaxSilentConnections newer ones wait. At most
// kMaxWaitingLogins sessions may be not yet logged in (kMaxWaitingLoginsPerAddress from one
// address), and K in all; when full, the oldest session whose client has not said Hello yet
// makes room, else the client is told the server is busy. It logs each session's user, its end
// (exit status or signal) and its peak memory; SIGTERM ends every session as a disconnect, then
// it.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace tarnuvo::server {

struct ListenerOptions {
  int port = 0;  // 0: any free port (printed)
  std::string address = "127.0.0.1";
  int max_sessions = 64;
  std::string today;      // tests: "YYYY-MM-DD", every session's date (--today)
  int login_ms = 30'000;  // how long a connection has to log in (--login-ms, for tests)
};

// The login limit a session was started with: its `--login-ms`, or the listener's default.
int login_ms_of(int argc, char** argv);

inline constexpr int kMaxWaitingLogins = 32;
inline constexpr int kMaxWaitingLoginsPerAddress = 8;
inline constexpr int kMaxSilentConnections = 128;
inline constexpr std::chrono::seconds kFirstByteDeadline{5};

int run_listener(const ListenerOptions& options);

// `tarnuvo --add-user NAME`, `--remove-user NAME`, `--fingerprint`: in the current folder.
// --add-user takes a password of at least kMinPasswordLength characters; for a name that exists,
// it changes the password (and says so).
inline constexpr size_t kMinPasswordLength = 8;
int add_user_command(const std::string& name);
int remove_user_command(const std::string& name);
int fingerprint_command();

// The private folder a listener gave its session process `pid` for the client's files, read from
// the process's command line; empty when `pid` is no session.
std::filesystem::path session_upload_folder(int pid);

}  // namespace tarnuvo::server

namespace tarnuvo::server {
// The server's commands on a command line: `--port`, `--session-fd`, `--add-user`,
// `--remove-user`, `--fingerprint`. Answers the exit status, or -1 when the line holds none of
// them (the desktop program then runs).
int server_command(int argc, char** argv);
}  // namespace tarnuvo::server
