#include "app/server/session.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/program.h"
#include "app/server/credentials.h"
#include "app/server/data_files.h"
#include "app/server/downloads.h"
#include "app/server/listener.h"
#include "app/server/uploads.h"
#include "platform/present/net/net_presenter.h"
#include "platform/present/protocol.h"
#include "platform/thinclient/net_manager.h"
#include "platform/ui/presenter.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::server {
namespace {

using present::Message;

// The TLS handshake and the client's Hello come at once from a real client (it says Hello before
// it shows the login dialog); then the user has the login limit (30 s, or --login-ms) to type
// the password.
constexpr int kGreetingMs = 5'000;
// A client whose network went silently is found within about a minute: probes after 30 s without
// traffic, every 10 s, 3 unanswered; data unacknowledged as long ends the connection too.
constexpr int kKeepIdleS = 30;
constexpr int kKeepIntervalS = 10;
constexpr int kKeepCount = 3;
constexpr unsigned kUnacknowledgedMs = 60'000;
constexpr int kFailureWaitMs = 1'000;
constexpr int kMaxTries = 3;

int g_term_pipe[2] = {-1, -1};

void on_term(int) {
  char c = 't';
  ssize_t ignored = ::write(g_term_pipe[1], &c, 1);
  (void)ignored;
}

void report(int fd, const std::string& line) {
  if (fd < 0) return;
  std::string l = line + "\n";
  ssize_t ignored = ::write(fd, l.data(), l.size());
  (void)ignored;
}

// A user name as it may appear in the log: what a client sent, kept harmless.
std::string loggable(const std::string& name) {
  return valid_user_name(name) ? name : std::string("(invalid name)");
}

class Session {
 public:
  Session(int fd, int report_fd, int argc, char** argv, QGuiApplication& app)
      : report_fd_(report_fd), argc_(argc), argv_(argv), app_(app) {
    fd_ = fd;
  }

  // False when the session cannot even start (no key, no socket).
  bool begin() {
    // The private folder the listener made for the client's files (none: no upload is taken).
    std::filesystem::path uploads;
    for (int i = 1; i + 1 < argc_; ++i) {
      if (std::string_view(argv_[i]) == "--upload-dir") uploads = argv_[i + 1];
    }
    uploads_ = std::make_unique<Uploads>(uploads);
    std::string error;
    Identity id;
    if (!load_or_create_identity(std::filesystem::current_path(), id, error) ||
        !read_users(std::filesystem::current_path(), users_, error)) {
      std::fprintf(stderr, "tarnuvo session: %s\n", error.c_str());
      return false;
    }
    if (!socket_.setSocketDescriptor(fd_)) {
      std::fprintf(stderr, "tarnuvo session: not a connected socket\n");
      return false;
    }
    // Qt buffers no more than this of what the peer sends; the frame reader checks the rest.
    socket_.setReadBufferSize(64 * 1024);
    socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleS, sizeof kKeepIdleS);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalS, sizeof kKeepIntervalS);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &kKeepCount, sizeof kKeepCount);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUnacknowledgedMs, sizeof kUnacknowledgedMs);
    // A user's key and the window's answer are small frames: each goes at once, not held back
    // until the peer acknowledged the one before.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_.setSslConfiguration(tls_configuration(id));
    QObject::connect(&socket_, &QSslSocket::encrypted, &socket_, [this] { read(); });
    QObject::connect(&socket_, &QSslSocket::readyRead, &socket_, [this] {
      if (!logged_in_) read();
    });
    QObject::connect(&socket_, &QSslSocket::disconnected, &socket_, [this] {
      if (!logged_in_) end(3);
    });
    QObject::connect(&socket_, &QSslSocket::errorOccurred, &socket_,
                     [this](QAbstractSocket::SocketError) {
                       if (!logged_in_) end(3);
                     });
    greeting_timer_.setSingleShot(true);
    QObject::connect(&greeting_timer_, &QTimer::timeout, [this] { end(3); });
    greeting_timer_.start(kGreetingMs);
    if (report_fd_ >= 0) {
      // The listener's go-ahead for a held login; its end ends a session not yet logged in.
      go_ahead_ = std::make_unique<QSocketNotifier>(report_fd_, QSocketNotifier::Read);
      QObject::connect(go_ahead_.get(), &QSocketNotifier::activated, [this] {
        char buf[64];
        const ssize_t n = ::recv(report_fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) go_ahead_->setEnabled(false);
        if (n == 0 && !logged_in_) return end(3);
        if (n > 0 &&
            std::string_view(buf, static_cast<size_t>(n)).find('\n') != std::string_view::npos)
          check_login();
      });
    }
    login_timer_.setSingleShot(true);
    QObject::connect(&login_timer_, &QTimer::timeout, [this] {
      if (!logged_in_) end(3);
    });
    socket_.startServerEncryption();
    return true;
  }

  // The program's end, whatever ended it.
  int status() const { return status_; }

  void terminate() {
    if (logged_in_) {
      if (presenter_) gone("ended by the listener");
    } else {
      end(3);
    }
  }

 private:
  void read() {
    if (waiting_ || logged_in_ || ended_ || !socket_.isEncrypted()) return;
    char buf[4096];
    while (socket_.bytesAvailable() > 0) {
      qint64 n = socket_.read(buf, sizeof buf);
      if (n <= 0) break;
      if (!reader_.append(std::string_view(buf, static_cast<size_t>(n)))) return end(3);
    }
    Message m;
    while (!waiting_ && !ended_ && !logged_in_) {
      auto e = reader_.next(m);
      if (!e) return;
      if (*e != present::DecodeError::None) return end(3);
      take(m);
    }
  }

  void take(const Message& m) {
    if (const auto* hello = std::get_if<present::Hello>(&m)) {
      if (hello_seen_) return end(3);
      hello_seen_ = true;
      greeting_timer_.stop();
      login_timer_.start(login_ms_of(argc_, argv_));
      report(report_fd_, "hello");
      send(present::Hello{present::kProtocolVersion, "tarnuvo"});
      // Another version: the client has heard ours and can say so; nothing else is spoken.
      if (hello->version != present::kProtocolVersion) return end(3);
      return;
    }
    const auto* login = std::get_if<present::Login>(&m);
    if (!login || !hello_seen_) return end(3);
    // The listener says when the password is looked at: later for a name tried often lately.
    held_login_ = *login;
    waiting_ = true;
    if (!go_ahead_) return check_login();
    report(report_fd_, "try " + loggable(login->user));
  }

  void check_login() {
    if (!held_login_ || ended_) return;
    const present::Login login = std::move(*held_login_);
    held_login_.reset();
    if (check_password(users_, login.user, login.password)) {
      waiting_ = false;
      if (reader_.buffered() > 0) return end(3);  // spoke before the answer came
      return accept(login.user);
    }
    report(report_fd_, "refused " + loggable(login.user));
    ++failures_;
    QTimer::singleShot(kFailureWaitMs, &socket_, [this] {
      waiting_ = false;
      send(present::LoginResult{false, "wrong user or password"});
      if (failures_ >= kMaxTries) return end(3);
      read();
    });
  }

  void accept(const std::string& user) {
    logged_in_ = true;
    login_timer_.stop();
    send(present::LoginResult{true, {}});
    report(report_fd_, "login " + user);
    presenter_ = present::NetPresenter::create(&socket_,
                                               [this](const std::string& reason) { gone(reason); });
    // The pictures the windows name come from the data folder only; the look the program asks
    // goes to the client.
    presenter_->set_pictures([folder = std::filesystem::current_path()](const std::string& name) {
      return read_data_file(folder, name, present::kMaxPictureBytes);
    });
    presenter_->set_uploads([this](const present::FileChunk& c) { return uploads_->take(c); },
                            [this](uint32_t dialog) { return uploads_->copy_for(dialog); });
    std::weak_ptr<present::NetPresenter> weak = presenter_;
    presenter_->set_downloads(
        [weak, folder = std::filesystem::current_path()](const std::string& file) {
          static std::atomic<uint32_t> transfers{0};
          if (auto p = weak.lock()) send_download(*p, folder, file, ++transfers);
        });
    thinclient::NetManager::set_look_sink([weak](int style, const std::vector<int32_t>& colours) {
      if (auto p = weak.lock()) p->send(present::Look{style, colours});
    });
    ui::connect_presenter(presenter_);
    thinclient::NetManager::set_client_check([] { return ui::presenter_connected(); });
    program_ = std::thread([this] {
      int status = app::run_program(argc_, argv_);
      QMetaObject::invokeMethod(
          &socket_, [this, status] { finished(status); }, Qt::QueuedConnection);
    });
  }

  // The client is gone: Cancel everywhere, then the program ends by itself.
  void gone(const std::string& reason) {
    if (disconnected_) return;
    disconnected_ = true;
    std::fprintf(stderr, "tarnuvo session: %s\n", reason.c_str());
    ui::disconnect_presenter(presenter_.get());
    closer_ = std::thread([] {
      // Every dialog answers as cancelled, every window closes unsaved as it next waits for
      // input, the frame too (also when it opens only after this, its start's questions
      // cancelled); then thread 1 writes the settings and returns.
      ui::end_for_good(std::chrono::seconds(10));
    });
  }

  void finished(int status) {
    status_ = status;
    if (program_.joinable()) program_.join();
    if (closer_.joinable()) closer_.join();
    if (!disconnected_) {
      // What the program said last reaches the client before the connection closes.
      socket_.flush();
      for (int i = 0; i < 50 && socket_.bytesToWrite() > 0; ++i) socket_.waitForBytesWritten(100);
      socket_.disconnectFromHost();
    }
    ui::disconnect_presenter(presenter_.get());
    ended_ = true;
    app_.exit(status_);
  }

  void send(const Message& m) {
    std::string bytes = present::encode(m);
    socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }

  // Not from inside the socket's own signal (a failed handshake is still unwinding there): the
  // connection closes on the next turn of the event loop.
  void end(int status) {
    if (ended_ || logged_in_) return;
    ended_ = true;
    status_ = status;
    QMetaObject::invokeMethod(
        &socket_,
        [this, status] {
          if (socket_.isEncrypted()) {
            socket_.flush();
            socket_.disconnectFromHost();
          } else {
            socket_.abort();
          }
          app_.exit(status);
        },
        Qt::QueuedConnection);
  }

  int fd_;
  int report_fd_;
  int argc_;
  char** argv_;
  QGuiApplication& app_;
  QSslSocket socket_;
  QTimer greeting_timer_;
  QTimer login_timer_;
  std::vector<User> users_;
  std::unique_ptr<QSocketNotifier> go_ahead_;
  std::optional<present::Login> held_login_;
  present::FrameReader reader_{present::kMaxFrameBeforeLogin};
  bool hello_seen_ = false;
  bool waiting_ = false;
  bool logged_in_ = false;
  bool disconnected_ = false;
  bool ended_ = false;
  int failures_ = 0;
  int status_ = 0;
  std::shared_ptr<present::NetPresenter> presenter_;
  std::unique_ptr<Uploads> uploads_;  // the socket's thread's
  std::thread program_;
  std::thread closer_;
};

}  // namespace

QSslConfiguration tls_configuration(const Identity& id) {
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  conf.setProtocol(QSsl::TlsV1_3);
  conf.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(id.cert_pem)));
  conf.setPrivateKey(QSslKey(QByteArray::fromStdString(id.key_pem), QSsl::Ec));
  conf.setPeerVerifyMode(QSslSocket::VerifyNone);
  return conf;
}

int run_session(int fd, int report_fd, int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // A listener started without a login session has no runtime folder: the session's private
  // folder holds one, rather than Qt warning of it in the listener's log every time.
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    for (int i = 1; i + 1 < argc; ++i) {
      if (std::string_view(argv[i]) != "--upload-dir") continue;
      const std::string runtime = std::string(argv[i + 1]) + "/runtime";
      if (::mkdir(runtime.c_str(), 0700) == 0) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
  }
  int qt_argc = 1;
  char qt_name[] = "tarnuvo";
  char* qt_argv[] = {qt_name, nullptr};
  QGuiApplication app(qt_argc, qt_argv);
  app.setApplicationName("Tarnuvo");
  if (::pipe2(g_term_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 2;
  struct sigaction sa {};
  sa.sa_handler = &on_term;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  int status = 0;
  {
    Session session(fd, report_fd, argc, argv, app);
    if (!session.begin()) return 2;
    QSocketNotifier term(g_term_pipe[0], QSocketNotifier::Read);
    QObject::connect(&term, &QSocketNotifier::activated, [&] {
      char c;
      while (::read(g_term_pipe[0], &c, 1) > 0) {
      }
      session.terminate();
    });
    status = app.exec();
    (void)session.status();
  }
  return status;
}

}  // namespace tarnuvo::server
