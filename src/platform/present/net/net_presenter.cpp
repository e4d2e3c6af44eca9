/*
 * Carries one client's session over a Qt TLS socket in both directions. Any thread's receive or
 * send encodes a frame, appends it to pending_ under mutex_ and posts at most one flush to the
 * socket's thread, which writes the whole batch. bytesWritten then records in in_socket_ what Qt
 * still holds, and wakes wait_unsent_below. On the socket's thread, read decodes incoming frames
 * and passes on only user actions, dialog answers, and file pieces that upload_ accepts for an
 * open-file dialog still awaiting its answer. Anything else, an overflowing queue or a failing
 * socket ends in drop, which empties the queue and runs `gone` once on a later turn of the event
 * loop.
 */
#include "platform/present/net/net_presenter.h"

#include <QMetaObject>
#include <QSslSocket>

namespace tarnuvo::present {

std::shared_ptr<NetPresenter> NetPresenter::create(QSslSocket* socket,
                                                   std::function<void(const std::string&)> gone) {
  // Key's constructor is private to NetPresenter, so presenters come only from create and always
  // sit in a shared_ptr, which queue's weak_from_this needs.
  auto p = std::make_shared<NetPresenter>(Key(), socket, std::move(gone));
  std::weak_ptr<NetPresenter> weak = p;
  QObject::connect(socket, &QSslSocket::readyRead, socket, [weak] {
    if (auto self = weak.lock()) self->read();
  });
  QObject::connect(socket, &QSslSocket::bytesWritten, socket, [weak](qint64) {
    if (auto self = weak.lock()) {
      // bytesToWrite is what Qt has not yet handed to the system; keeping it in in_socket_ lets
      // unsent() and queue's limit count those bytes too.
      const auto left = static_cast<size_t>(self->socket_->bytesToWrite());
      {
        // Under the lock: a waiter between its test and its wait would miss the wake-up.
        std::lock_guard lock(self->mutex_);
        self->in_socket_ = left;
      }
      self->written_.notify_all();
    }
  });
  QObject::connect(socket, &QSslSocket::disconnected, socket, [weak] {
    if (auto self = weak.lock()) self->drop("the client disconnected");
  });
  QObject::connect(
      socket, &QSslSocket::errorOccurred, socket, [weak](QAbstractSocket::SocketError e) {
        // A close by the peer reads as a plain disconnect; any other socket error carries Qt's
        // error text into the reason.
        if (auto self = weak.lock())
          self->drop(e == QAbstractSocket::RemoteHostClosedError
                         ? "the client disconnected"
                         : "the connection failed: " + self->socket_->errorString().toStdString());
      });
  // Whatever came with the login's frame.
  QMetaObject::invokeMethod(
      socket,
      [weak] {
        if (auto self = weak.lock()) self->read();
      },
      Qt::QueuedConnection);
  return p;
}

NetPresenter::NetPresenter(Key, QSslSocket* socket, std::function<void(const std::string&)> gone)
    : socket_(socket), gone_(std::move(gone)) {}

size_t NetPresenter::unsent() const {
  std::lock_guard lock(mutex_);
  return pending_.size() + in_socket_.load();
}

void NetPresenter::receive(const ui::ToPresenter& message) {
  if (pictures_) send_pictures(message);
  if (const auto* request = std::get_if<ui::DialogRequest>(&message)) {
    // With a downloads_ handler the request is served here and never reaches the client; without
    // one it is forwarded like any other message.
    if (request->kind == ui::DialogKind::Download && downloads_) {
      downloads_(request->text);
      return;
    }
    // Remembering the dialog with its save flag is what lets read accept uploaded pieces for it
    // and lets file_answer rewrite its answer.
    if (request->kind == ui::DialogKind::File) {
      std::lock_guard lock(mutex_);
      file_dialogs_[request->id] = request->save;
    }
  }
  queue(encode(to_message(message)));
}

void NetPresenter::send(const Message& message) { queue(encode(message)); }

void NetPresenter::set_pictures(
    std::function<std::optional<std::string>(const std::string& name)> source) {
  pictures_ = std::move(source);
}

void NetPresenter::set_downloads(std::function<void(const std::string& file)> download) {
  downloads_ = std::move(download);
}

bool NetPresenter::wait_unsent_below(size_t bytes, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // A drop also wakes the waiter, and the final && turns that wake into false. With bytes = 0 the
  // call waits until every queued byte has left Qt.
  return written_.wait_for(lock, timeout, [&] {
    return dropped_ || pending_.size() + in_socket_.load() <= bytes;
  }) && !dropped_;
}

void NetPresenter::set_uploads(std::function<bool(const FileChunk&)> take,
                               std::function<std::string(uint32_t dialog)> copy) {
  upload_ = std::move(take);
  upload_copy_ = std::move(copy);
}

bool NetPresenter::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void NetPresenter::send_pictures(const ui::ToPresenter& message) {
  std::vector<std::string> names;
  auto controls = [&names](const std::vector<ui::ControlState>& cs) {
    for (const ui::ControlState& c : cs) {
      if (!c.icon.empty()) names.push_back(c.icon);
    }
  };
  if (const auto* opened = std::get_if<ui::WindowOpened>(&message)) {
    names = {opened->window.icon, opened->window.wallpaper};
    controls(opened->window.controls);
  } else if (const auto* changed = std::get_if<ui::WindowChanged>(&message)) {
    names = {changed->icon};
    controls(changed->controls);
  }
  for (const std::string& name : names) {
    if (name.empty()) continue;
    {
      std::lock_guard lock(mutex_);
      // The name is claimed under the lock before the picture is looked up, so two threads naming
      // one picture send it once; the source itself runs outside the lock.
      if (!pictures_sent_.insert(name).second) continue;
    }
    if (std::optional<std::string> bytes = pictures_(name))
      queue(encode(PictureBytes{name, std::move(*bytes)}));
  }
}

void NetPresenter::queue(const std::string& bytes) {
  bool schedule = false;
  bool overflow = false;
  {
    std::lock_guard lock(mutex_);
    if (dropped_) return;
    // The limit counts what is queued, what Qt still holds and the new frame; crossing it discards
    // the whole queue and marks the presenter dropped, so later calls return at once.
    if (pending_.size() + in_socket_.load() + bytes.size() > kMaxFrameToClient) {
      overflow = true;
      dropped_ = true;
      pending_.clear();
    } else {
      pending_ += bytes;
      // Only the first frame after a flush posts one; later frames join pending_ and leave in that
      // same write.
      schedule = !scheduled_;
      scheduled_ = true;
    }
  }
  std::weak_ptr<NetPresenter> weak = weak_from_this();
  if (overflow) {
    QMetaObject::invokeMethod(
        socket_,
        [weak] {
          if (auto self = weak.lock())
            self->drop("more than 64 MiB lie unsent: the client is too slow");
        },
        Qt::QueuedConnection);
  } else if (schedule) {
    QMetaObject::invokeMethod(
        socket_,
        [weak] {
          if (auto self = weak.lock()) self->flush();
        },
        Qt::QueuedConnection);
  }
}

void NetPresenter::flush() {
  std::string out;
  {
    std::lock_guard lock(mutex_);
    // Cleared before the swap, so a frame queued after this point posts a new flush instead of
    // waiting in pending_.
    scheduled_ = false;
    if (dropped_) return;
    out.swap(pending_);
  }
  if (!out.empty()) {
    socket_->write(out.data(), static_cast<qint64>(out.size()));
    // Encrypted and handed to the system now, not on another turn of the event loop.
    socket_->flush();
  }
  in_socket_ = static_cast<size_t>(socket_->bytesToWrite());
}

void NetPresenter::read() {
  char buf[64 * 1024];
  while (socket_->bytesAvailable() > 0) {
    qint64 n = socket_->read(buf, sizeof buf);
    if (n <= 0) break;
    if (!reader_.append(std::string_view(buf, static_cast<size_t>(n)))) {
      drop("the client sent a frame larger than 1 MiB");
      return;
    }
    Message m;
    while (auto e = reader_.next(m)) {
      if (*e != DecodeError::None) {
        drop(std::string("the client sent a bad frame: ") + describe(*e));
        return;
      }
      if (const auto* chunk = std::get_if<FileChunk>(&m)) {
        bool asked = false;
        {
          std::lock_guard lock(mutex_);
          auto it = file_dialogs_.find(chunk->transfer);
          // A piece is taken only for a dialog that was asked, is still unanswered and is not a
          // save dialog; upload_ refusing it drops the client as well.
          asked = it != file_dialogs_.end() && !it->second;
        }
        if (!asked || !upload_ || !upload_(*chunk)) {
          drop("the client sent a file that was not asked for or too large");
          return;
        }
        continue;
      }
      // The answer is rewritten in place before it becomes an action, so the runtime sees the
      // upload's copy or a cancel.
      if (auto* answer = std::get_if<ui::DialogAnswer>(&m)) file_answer(*answer);
      std::optional<ui::FromPresenter> action = from_presenter(m);
      if (!action) {
        drop(std::string("the client sent ") + message_name(type_of(m)));
        return;
      }
      delivered_++;
      ui::deliver(*action);
    }
  }
}

void NetPresenter::file_answer(ui::DialogAnswer& answer) {
  bool save = false;
  {
    std::lock_guard lock(mutex_);
    auto it = file_dialogs_.find(answer.dialog);
    if (it == file_dialogs_.end()) return;
    save = it->second;
    file_dialogs_.erase(it);
  }
  const std::string copy =
      save || answer.cancelled || !upload_copy_ ? std::string() : upload_copy_(answer.dialog);
  // Example: an open dialog whose upload left no copy gets "" from upload_copy_, so it is answered
  // cancelled with an empty path; a save dialog takes the same "" branch every time.
  answer.cancelled = copy.empty();
  answer.path = copy;
}

void NetPresenter::drop(const std::string& reason) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    // queue's overflow sets dropped_ before its posted drop runs, so first also holds while gone_
    // is still there to be handed off.
    first = !dropped_ || gone_ != nullptr;
    dropped_ = true;
    pending_.clear();
  }
  written_.notify_all();
  if (!first || !gone_) return;
  // Moving gone_ out leaves it empty, so a later drop posts nothing more.
  auto gone = std::move(gone_);
  gone_ = nullptr;
  // Not from inside the socket's own signal: on the next turn of the event loop.
  QMetaObject::invokeMethod(
      socket_,
      [socket = socket_, gone = std::move(gone), reason] {
        socket->abort();
        gone(reason);
      },
      Qt::QueuedConnection);
}

}  // namespace tarnuvo::present
