// The session's presenter: the runtime's messages go to the client over the session's TLS
// socket, the client's actions come back from it.
//
// Only the Qt thread that owns the socket writes to it (one writer); procedure threads queue
// their encoded frames and return at once. A client that lets more than 64 MiB lie unsent is
// dropped, as is one that sends anything but user actions and dialog answers, a frame larger
// than 1 MiB, or bytes that do not decode.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/present/protocol.h"
#include "platform/ui/presenter.h"

class QSslSocket;

namespace tarnuvo::present {

class NetPresenter : public ui::Presenter, public std::enable_shared_from_this<NetPresenter> {
 public:
  // `socket` is encrypted and logged in, and lives on the calling thread; `gone` runs there once,
  // with the reason, when the client is gone or dropped.
  static std::shared_ptr<NetPresenter> create(QSslSocket* socket,
                                              std::function<void(const std::string&)> gone);
  struct Key {
   private:
    explicit Key() = default;
    friend class NetPresenter;
  };
  NetPresenter(Key, QSslSocket* socket, std::function<void(const std::string&)> gone);

  void receive(const ui::ToPresenter& message) override;  // any thread
  // Bytes queued or in the socket, not yet sent.
  size_t unsent() const;
  // What the client sent and the runtime took; for logs and tests.
  uint64_t delivered() const { return delivered_.load(); }

 private:
  void flush();  // the socket's thread
  void read();   // the socket's thread
  void drop(const std::string& reason);  // the socket's thread

  QSslSocket* socket_;
  std::function<void(const std::string&)> gone_;
  mutable std::mutex mutex_;
  std::string pending_;
  bool scheduled_ = false;
  bool dropped_ = false;
  std::atomic<size_t> in_socket_{0};
  std::atomic<uint64_t> delivered_{0};
  FrameReader reader_{kMaxFrameFromClient};
};

}  // namespace tarnuvo::present
