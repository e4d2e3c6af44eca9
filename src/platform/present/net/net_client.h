// The client's end of a session: TLS 1.3 to the server, its certificate pinned by fingerprint,
// Hello both ways and the login; then frames both ways. Plain OpenSSL on a socket, no Qt, so
// that the drive tool and the tests can be clients on any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/present/protocol.h"

namespace tarnuvo::present {

// What a listener with no room for another connection sends instead of a TLS handshake, before it
// closes; NetClient::open then says kServerBusy rather than that TLS failed.
inline constexpr std::string_view kBusyRefusal = "tarnuvo: busy\n";
inline constexpr const char* kServerBusy = "The server is busy; try again in a moment";

struct ClientOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  std::string fingerprint;  // the server certificate's SHA-256 ("ab:cd:..."); required
  std::chrono::milliseconds timeout{10000};  // the connection and its handshake
  // How long a write waits on a socket the server takes nothing from before it looks whether the
  // connection still stands. A server that is there but slow (or stopped) is waited for, however
  // long; one whose connection was closed or reset, or whose process ended, ends the connection.
  std::chrono::milliseconds write_check{10000};
  // For tests of the server's refusals: the highest TLS version offered (0 = TLS 1.3 only), or
  // no TLS at all.
  int max_tls_version = 0;
  bool plain = false;
  // For tests of the server's limits by address: the local address to connect from ("": any).
  std::string from;
  // The desktop client's first look: any certificate is taken, and the caller compares
  // server_fingerprint() with its pin (or asks the user) before it sends a byte of its own.
  bool any_certificate = false;
};

class NetClient {
 public:
  ~NetClient();
  NetClient(const NetClient&) = delete;
  NetClient& operator=(const NetClient&) = delete;

  // Connects and finishes the TLS handshake, refusing a certificate of another fingerprint
  // before a byte is sent. nullptr with `error` on failure.
  static std::unique_ptr<NetClient> open(const ClientOptions& options, std::string& error);
  // The server certificate's SHA-256, lower-case hex without separators.
  const std::string& server_fingerprint() const { return fingerprint_; }
  // Hello both ways (the first time only): "", or why not. The server then waits for the login
  // as long as a user takes to type a password.
  std::string hello(uint8_t version = kProtocolVersion);
  // Hello both ways (the first time only), then the login; "" when logged in, else why not.
  std::string login(std::string_view user, std::string_view password,
                    uint8_t version = kProtocolVersion);

  // Thread-safe; false once the connection is gone.
  bool send(const Message& m);
  bool send_raw(std::string_view bytes);
  // Sends the encoded frame `bytes` only when that cannot wait: the connection not in another
  // thread's hands and the socket with room to spare for a small frame. False when nothing was
  // sent (send_raw it then).
  bool try_send_raw(std::string_view bytes);
  // The next message, waiting up to `timeout`; nullopt on timeout, when the connection is gone
  // (closed() tells) or on a bad frame.
  std::optional<Message> next(std::chrono::milliseconds timeout);
  bool closed() const { return closed_; }
  // Closes the connection; a write waiting on the socket gives up within a tenth of a second.
  void close();
  // How many times a write has waited a whole write_check on a server that was still there.
  uint64_t stalls() const { return stalls_.load(); }

 private:
  NetClient() = default;
  // Waits until the socket takes `events` (POLLIN or POLLOUT) for a write in progress: false when
  // the connection broke or is being closed.
  bool wait_to_write(short events);
  bool write_locked(std::string_view bytes);  // mutex_ held

  int fd_ = -1;
  void* ssl_ = nullptr;  // SSL*
  void* ctx_ = nullptr;  // SSL_CTX*
  std::mutex mutex_;     // one thread at a time on the TLS state
  FrameReader reader_{kMaxFrameToClient};
  std::atomic<bool> closed_{false};
  std::atomic<bool> closing_{false};
  std::atomic<uint64_t> stalls_{0};
  std::chrono::milliseconds write_check_{10000};
  bool hello_done_ = false;
  std::string fingerprint_;
};

}  // namespace tarnuvo::present
