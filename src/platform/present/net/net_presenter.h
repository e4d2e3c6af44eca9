// The session's presenter: the runtime's messages go to the client over the session's TLS
// socket, the client's actions come back from it.
//
// Only the Qt thread that owns the socket writes to it (one writer); procedure threads queue
// their encoded frames and return at once. A client that lets more than 64 MiB lie unsent is
// dropped, as is one that sends anything but user actions and dialog answers, a frame larger
// than 1 MiB, or bytes that do not decode.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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
  // A message of the connection's own (the look, a file's piece); any thread, in order with
  // the runtime's.
  void send(const Message& message);
  // Where the bytes of a picture a window names come from (nullopt: none sent, the client shows
  // its own or none); each name is sent once, before the first window that names it.
  void set_pictures(std::function<std::optional<std::string>(const std::string& name)> source);
  // Who sends the file of a download request (on the asking thread); the request itself is not
  // forwarded.
  void set_downloads(std::function<void(const std::string& file)> download);
  // Waits until no more than `bytes` lie unsent (true), the client is gone or `timeout` passed
  // (false). Not on the socket's thread.
  bool wait_unsent_below(size_t bytes, std::chrono::milliseconds timeout);
  // Who takes the pieces of a file the client uploads for an open-file dialog (false: refused,
  // the client is dropped), and who names the whole copy of a dialog's upload ("" none). The
  // answer of an open-file dialog is then the copy's path, or cancelled when nothing came; a
  // save dialog is always answered cancelled (a client path never reaches the program).
  void set_uploads(std::function<bool(const FileChunk&)> take,
                   std::function<std::string(uint32_t dialog)> copy);
  // The client is gone or was dropped.
  bool dropped() const;
  // Bytes queued or in the socket, not yet sent.
  size_t unsent() const;
  // What the client sent and the runtime took; for logs and tests.
  uint64_t delivered() const { return delivered_.load(); }

 private:
  void queue(const std::string& bytes);
  void send_pictures(const ui::ToPresenter& message);
  void flush();                          // the socket's thread
  void read();                           // the socket's thread
  void drop(const std::string& reason);  // the socket's thread
  // An answer of a file dialog made the program's: the upload's copy, else cancelled.
  void file_answer(ui::DialogAnswer& answer);

  QSslSocket* socket_;
  std::function<void(const std::string&)> gone_;
  mutable std::mutex mutex_;
  std::string pending_;
  bool scheduled_ = false;
  bool dropped_ = false;
  std::atomic<size_t> in_socket_{0};
  std::atomic<uint64_t> delivered_{0};
  FrameReader reader_{kMaxFrameFromClient};
  std::function<std::optional<std::string>(const std::string&)> pictures_;
  std::set<std::string> pictures_sent_;  // under mutex_
  std::function<void(const std::string&)> downloads_;
  std::condition_variable written_;  // some bytes left, or the client was dropped
  std::function<bool(const FileChunk&)> upload_;
  std::function<std::string(uint32_t)> upload_copy_;
  std::map<ui::DialogId, bool> file_dialogs_;  // asked and not answered: save? (under mutex_)
};

}  // namespace tarnuvo::present
