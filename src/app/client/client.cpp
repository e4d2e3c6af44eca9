/*
 * Parses the client's command line and drives one connection: the TLS open, the fingerprint check
 * against the pin, Hello, login, and the session that follows. Each blocking network call runs on
 * `worker_`, one at a time, and each is joined before the next is started. Its result comes back
 * through `post`, so widgets, `net_` ownership and `config_` are handled on the GUI thread. After
 * login, `reader_` loops on the connection and hands messages to the presenter, while looks,
 * finished downloads and links are posted to the GUI thread; the user's actions go out in order
 * through the outbox. The exits shown here pass through `say` or `end`, and `end` runs the `ended`
 * callback at most once.
 */
#include "app/client/client.h"

#include <openssl/crypto.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "app/client/downloads.h"
#include "app/client/look.h"
#include "app/client/pins.h"
#include "platform/present/net/net_client.h"
#include "platform/present/protocol.h"
#include "platform/present/qt/qt_presenter.h"
#include "platform/shell/shell.h"

namespace tarnuvo::client {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Returns colon_form's text with every ':' dropped. The pins, --fingerprint and the server's
// digest are compared only in this form, and the 64-character check counts its characters.
std::string bare(const std::string& fingerprint) {
  std::string out;
  for (char c : colon_form(fingerprint)) {
    if (c != ':') out += c;
  }
  return out;
}

// A fingerprint in two lines of 16 bytes, each indented, so that a message box never breaks it.
std::string shown(const std::string& fingerprint) {
  const std::string f = colon_form(fingerprint);
  // With two hex digits and a colon per byte, the first 48 characters hold 16 bytes and end on a
  // colon. A 95-character SHA-256 form then leaves 47 characters for the second line, and a form
  // of 48 characters or fewer stays on one line.
  return f.size() > 48 ? "    " + f.substr(0, 48) + "\n    " + f.substr(48) : "    " + f;
}

// Keeps `suffix` at the end of a window's title, whatever title it is given; goes with the window.
class TitleSuffix : public QObject {
 public:
  // Parented to the window, so it is deleted with it. `apply` runs at once, so the title the
  // window has now also gets the suffix.
  TitleSuffix(QWidget* window, QString suffix)
      : QObject(window), window_(window), suffix_(std::move(suffix)) {
    window->installEventFilter(this);
    apply();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returns false so that the window still gets the event. Setting the title inside `apply`
    // raises a second WindowTitleChange, which finds the suffix already there and stops.
    if (watched == window_ && event->type() == QEvent::WindowTitleChange) apply();
    return false;
  }

 private:
  void apply() {
    const QString title = window_->windowTitle();
    if (!title.endsWith(suffix_)) window_->setWindowTitle(title + suffix_);
  }
  QWidget* window_;
  QString suffix_;
};

}  // namespace

// The first pass only decides whether this is a client's line. The second pass reads every
// argument as a name followed by its value, so a name in last place is an error.
bool parse_client_line(int argc, char** argv, ClientConfig& out, bool& is_client,
                       std::string& error) {
  is_client = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--connect") is_client = true;
  }
  // Without --connect, it returns false with `error` left empty; `client_command` turns this into
  // -1.
  if (!is_client) return false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) {
      error = a + " without a value";
      return false;
    }
    const std::string v = argv[++i];
    if (a == "--connect") {
      // HOST:PORT; an IPv6 address in brackets.
      size_t colon = v.rfind(':');
      char* end = nullptr;
      long port = colon == std::string::npos ? 0 : std::strtol(v.c_str() + colon + 1, &end, 10);
      // A colon in first place means an empty host. A non-null `*end` means trailing text, as in
      // "80x", and an empty port parses to 0. Each of these is refused, as is any port outside
      // 1..65535.
      if (colon == std::string::npos || colon == 0 || !end || *end || port < 1 || port > 65535) {
        error = "--connect takes HOST:PORT";
        return false;
      }
      out.host = v.substr(0, colon);
      // The size must exceed 2, so "[]" is kept as it stands rather than becoming an empty host.
      if (out.host.size() > 2 && out.host.front() == '[' && out.host.back() == ']')
        out.host = out.host.substr(1, out.host.size() - 2);
      out.port = static_cast<int>(port);
    } else if (a == "--user") {
      out.user = v;
    } else if (a == "--fingerprint") {
      // Only the digit count is checked here. The value is stored as given, because every later
      // comparison goes through `bare`.
      if (bare(v).size() != 64) {
        error = "--fingerprint takes the server's SHA-256 fingerprint (64 hex digits)";
        return false;
      }
      out.fingerprint = v;
    } else if (a == "--downloads") {
      out.downloads = v;
    } else {
      error = "unknown argument " + a;
      return false;
    }
  }
  // Qt's download folder is used, or the current directory when Qt names none.
  if (out.downloads.empty()) {
    QString d = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    out.downloads =
        d.isEmpty() ? std::filesystem::current_path() : std::filesystem::path(d.toStdString());
  }
  // A pins path already set in `out` is kept; only an empty one gets the default.
  if (out.pins.empty()) out.pins = pins_file();
  return true;
}

int client_command(int argc, char** argv) {
  ClientConfig config;
  bool is_client = false;
  std::string error;
  if (!parse_client_line(argc, argv, config, is_client, error)) {
    // -1 tells the caller the line is not a client's; 2 is a usage error that has already been
    // printed.
    if (!is_client) return -1;
    std::fprintf(stderr,
                 "tarnuvo: %s\nusage: tarnuvo --connect HOST:PORT [--user USER] "
                 "[--fingerprint SHA256] [--downloads DIR]\n",
                 error.c_str());
    return 2;
  }
  QApplication app(argc, argv);
  app.setApplicationName("Tarnuvo");
  // Between the fingerprint box closing and the login dialog, no window may be open. The
  // application therefore ends only when `ended` calls `QApplication::exit`.
  app.setQuitOnLastWindowClosed(false);
  int status = 0;
  // `status` is captured by reference and returned once `exec` comes back from that exit.
  Client client(config, [&](int s) {
    status = s;
    QApplication::exit(s);
  });
  client.start();
  app.exec();
  return status;
}

// `context_` is a bare QObject. It receives the posted work and the dialogs' `finished`
// connections, so destroying it drops both.
Client::Client(ClientConfig config, std::function<void(int)> ended)
    : config_(std::move(config)), ended_(std::move(ended)), context_(std::make_unique<QObject>()) {}

Client::~Client() {
  // Set first so that the reader's loop stops within one 100 ms wait and does not post `lost`.
  stop_ = true;
  if (net_) net_->close();
  // The reader answers through the outbox: it ends before the outbox goes.
  if (reader_.joinable()) reader_.join();
  outbox_.reset();  // after the close: a piece in hand fails at once
  if (worker_.joinable()) worker_.join();
  context_.reset();  // what the threads posted and was not run yet goes with it
  // `prompt_` holds the dialog shown now, if any; it is deleted before the presenter whose frame
  // may be its parent.
  delete prompt_;
  presenter_.reset();
}

void Client::post(std::function<void()> work) {
  // The queued call runs `work` in the event loop of `context_`'s thread, in posting order, after
  // the current event is done.
  QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

uint64_t Client::stalls() const { return net_ ? net_->stalls() : 0; }

void Client::start() {
  present::ClientOptions o;
  o.host = config_.host;
  o.port = static_cast<uint16_t>(config_.port);
  o.any_certificate = true;  // compared with the pin below, before a byte of ours is sent
  o.write_check = config_.write_check;
  // Assigning to a joinable `std::thread` terminates the program. A restart after pinning reaches
  // this point only after `connected` has joined the previous worker.
  worker_ = std::thread([this, o] {
    std::string error;
    std::unique_ptr<present::NetClient> net = present::NetClient::open(o, error);
    // The object goes over by pointer: a std::function must be copyable.
    present::NetClient* raw = net.release();
    post([this, raw, error] { connected(std::unique_ptr<present::NetClient>(raw), error); });
  });
}

void Client::connected(std::unique_ptr<present::NetClient> net, const std::string& error) {
  // Joins the thread that posted this call; it has nothing left to do but return. The join must
  // come first, because `greet` and `start` assign `worker_` again.
  if (worker_.joinable()) worker_.join();
  const std::string where = config_.host + ":" + std::to_string(config_.port);
  if (!net && error == present::kServerBusy) return say("Busy", error, 1);
  if (!net) return say("Refused", "Cannot connect to " + where + ": " + error, 1);
  net_ = std::move(net);
  const std::string seen = net_->server_fingerprint();
  const std::string stored = pinned(config_.pins, config_.host, config_.port);
  // A fingerprint given with --fingerprint wins over the stored pin.
  const std::string expected = config_.fingerprint.empty() ? stored : config_.fingerprint;
  if (!expected.empty()) {
    // On a mismatch the connection is closed before anything is sent, and nothing is pinned.
    if (bare(expected) != bare(seen)) {
      net_->close();
      return say("Refused",
                 "The server at " + where +
                     " shows another certificate than the one pinned.\n\n"
                     "Pinned:\n" +
                     shown(expected) + "\nShown now:\n" + shown(seen) +
                     "\n\nTarnuvo does not connect. " +
                     (config_.fingerprint.empty()
                          ? "If the server's administrator says the server's key has been made "
                            "anew, remove its line from " +
                                config_.pins.string() + "."
                          : std::string("Check the fingerprint given with --fingerprint against "
                                        "the one the server's administrator gave you.")),
                 1);
    }
    std::string e;
    // A matching fingerprint is written when the stored one differs; for example, the first run
    // with --fingerprint has an empty stored pin. A failed write is only printed, and the
    // connection goes on.
    if (bare(stored) != bare(seen) && !pin(config_.pins, config_.host, config_.port, seen, e))
      std::fprintf(stderr, "tarnuvo: %s\n", e.c_str());
    return greet();
  }
  // The first connection to this server: its fingerprint is the user's to confirm.
  auto* box =
      new QMessageBox(QMessageBox::Question, "Tarnuvo",
                      qs("First connection to " + where +
                         ".\n\nThe server's certificate fingerprint (SHA-256) is\n" + shown(seen) +
                         "\n\nCompare it with the one the server's administrator gave "
                         "you. Connect, and remember this server?"),
                      QMessageBox::Yes | QMessageBox::No);
  box->setObjectName("Fingerprint");
  // No is the default, so Enter alone does not trust the server.
  box->setDefaultButton(QMessageBox::No);
  prompt_ = box;
  // The handler is bound to `context_`, so it cannot run once the destructor has reset it.
  QObject::connect(box, &QMessageBox::finished, context_.get(), [this, box, seen](int result) {
    prompt_ = nullptr;
    box->deleteLater();
    if (result != QMessageBox::Yes) {
      net_->close();
      return end(0);
    }
    std::string e;
    // The connection is closed before pinning, whatever the result. After the pin, `start` opens a
    // new connection, and `connected` then finds the stored pin matching and greets.
    net_->close();
    if (!pin(config_.pins, config_.host, config_.port, seen, e))
      return say("Refused", "The server cannot be remembered: " + e, 1);
    // The server gives a connection a few seconds for its Hello: a new one, now pinned.
    net_.reset();
    start();
  });
  box->open();
}

void Client::greet() {
  if (worker_.joinable()) worker_.join();
  present::NetClient* net = net_.get();
  // The worker uses a raw pointer; `net_` keeps ownership, and the destructor closes the
  // connection before it joins.
  worker_ = std::thread([this, net] {
    std::string error = net->hello();
    post([this, error] {
      if (worker_.joinable()) worker_.join();
      if (!error.empty()) {
        const std::string where = config_.host + ":" + std::to_string(config_.port);
        return say("Refused", "Cannot connect to " + where + ": " + error, 1);
      }
      // An empty reason shows the dialog without a reason line.
      ask_login({});
    });
  });
}

void Client::ask_login(const std::string& why) {
  // The dialog has no parent; the `finished` handler deletes it later.
  auto* dialog = new QDialog;
  dialog->setObjectName("Login");
  dialog->setWindowTitle(qs("Log in to " + config_.host + ":" + std::to_string(config_.port)));
  auto* layout = new QVBoxLayout(dialog);
  auto* form = new QFormLayout;
  auto* user = new QLineEdit(qs(config_.user));
  user->setObjectName("User");
  auto* password = new QLineEdit;
  password->setObjectName("Password");
  password->setEchoMode(QLineEdit::Password);
  form->addRow("&User:", user);
  form->addRow("&Password:", password);
  layout->addLayout(form);
  if (!why.empty()) {
    auto* reason = new QLabel(qs(why));
    reason->setObjectName("Reason");
    layout->addWidget(reason);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  dialog->setMinimumWidth(360);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  prompt_ = dialog;
  QObject::connect(dialog, &QDialog::finished, context_.get(),
                   [this, dialog, user, password](int result) {
                     prompt_ = nullptr;
                     std::string name = user->text().toStdString();
                     std::string secret = password->text().toStdString();
                     // The password is taken out of the widget as soon as it is read.
                     password->clear();
                     dialog->deleteLater();
                     // Cancel, or closing the dialog, ends the client with status 0.
                     if (result != QDialog::Accepted) {
                       net_->close();
                       return end(0);
                     }
                     // Kept so that a dialog shown again after a refusal is filled in with this
                     // user.
                     config_.user = name;
                     login(std::move(name), std::move(secret));
                   });
  dialog->open();
  (user->text().isEmpty() ? user : password)->setFocus();
}

void Client::login(std::string user, std::string password) {
  if (worker_.joinable()) worker_.join();
  present::NetClient* net = net_.get();
  // `mutable` makes the captured password copy writable, so that `OPENSSL_cleanse` can overwrite
  // it after the login.
  worker_ = std::thread([this, net, user, password]() mutable {
    std::string refused = net->login(user, password);
    OPENSSL_cleanse(password.data(), password.size());
    // Read on the worker right after the login: a refusal that closed the connection is final.
    const bool closed = net->closed();
    post([this, refused, closed] {
      if (worker_.joinable()) worker_.join();
      if (refused.empty()) return logged_in();
      if (closed) return say("Refused", "The server refused the login: " + refused, 1);
      // A refusal that left the connection open asks again, showing the server's reason.
      ask_login("The server refused the login: " + refused);
    });
  });
}

void Client::logged_in() {
  present::NetClient* net = net_.get();
  // Called before the presenter is made.
  present::set_client_pictures(true);
  // Made before the presenter, whose callback posts to it.
  outbox_ = std::make_unique<Outbox>();
  presenter_ = std::make_unique<present::QtPresenter>([this, net](const ui::FromPresenter& m) {
    const auto* answer = std::get_if<ui::DialogAnswer>(&m);
    // Only an answer to a dialog registered with `asked` yields a value. Such answers go to
    // `send_file_answer` on the outbox's thread; every other message is encoded here.
    std::optional<bool> save = answer ? file_dialogs_.answered(answer->dialog) : std::nullopt;
    if (save) {
      outbox_->post([this, net, a = *answer, save = *save] { send_file_answer(net, a, save); });
    } else {
      // Straight from this thread when the connection takes it at once (one thread's wake-up
      // less on every key), else in order on the outbox's.
      std::string bytes = present::encode(present::to_message(m));
      // `bytes` is copied into the first function, which may outlive this call. The second
      // function refers to the local, so it can only be used before `post` returns.
      outbox_->post([net, bytes] { net->send_raw(bytes); },
                    [net, &bytes] { return net->try_send_raw(bytes); });
    }
  });
  present::QtPresenter* presenter = presenter_.get();
  // The frame says whose session on which server it shows: "Tarnuvo - anna@server", whatever
  // title the session gives it.
  new TitleSuffix(presenter->frame(), qs(" - " + config_.user + "@" + config_.host));
  // `frame` holds the id of the last window opened as a frame. `frame_closed` records whether that
  // window's WindowClosed arrived before the connection ended.
  reader_ = std::thread([this, net, presenter] {
    Downloads downloads(config_.downloads);
    ui::WindowId frame = 0;
    bool frame_closed = false;
    while (!stop_) {
      // The 100 ms wait lets the loop see `stop_`.
      std::optional<present::Message> m = net->next(std::chrono::milliseconds(100));
      if (!m) {
        // A timeout on a connection still open keeps waiting.
        if (net->closed()) break;
        continue;
      }
      if (auto* look = std::get_if<present::Look>(&*m)) {
        post([look = *look] { apply_look(look.tab_style, look.header_colours); });
        continue;
      }
      if (auto* chunk = std::get_if<present::FileChunk>(&*m)) {
        Downloads::Result r = downloads.take(*chunk);
        // Only a finished download is posted. The status line is shown either way, and
        // `last_download_` is set only when a file name came back.
        if (r.done) {
          post([this, said = r.said, file = r.file] {
            status(said);
            if (!file.empty()) last_download_ = file;
          });
        }
        continue;
      }
      if (auto* picture = std::get_if<present::PictureBytes>(&*m)) {
        // Before the window that names it is shown: it comes after, in order.
        present::remote_picture(picture->name, std::move(picture->bytes));
        continue;
      }
      std::optional<ui::ToPresenter> to = present::to_presenter(*m);
      // Messages with no presenter form are dropped.
      if (!to) continue;
      if (const auto* request = std::get_if<ui::DialogRequest>(&*to)) {
        // Links are opened by the client itself and never reach the presenter.
        if (request->kind == ui::DialogKind::OpenUrl) {
          post([this, url = request->text] { open_link(url); });
          continue;
        }
        if (request->kind == ui::DialogKind::File && request->save) {
          // A session never gets to write a file of this machine: the dialog is answered
          // cancelled without being shown.
          ui::DialogAnswer cancelled;
          cancelled.dialog = request->id;
          cancelled.cancelled = true;
          outbox_->post(
              [net, cancelled] { net->send(present::to_message(ui::FromPresenter(cancelled))); });
          continue;
        }
        // The dialog is registered so that its answer is recognised later, and it still goes on to
        // the presenter.
        file_dialogs_.asked(*request);
      }
      if (const auto* opened = std::get_if<ui::WindowOpened>(&*to); opened && opened->window.frame)
        frame = opened->window.id;
      if (const auto* closed = std::get_if<ui::WindowClosed>(&*to);
          closed && closed->window == frame)
        frame_closed = frame != 0;
      presenter->receive(*to);
    }
    // While the destructor runs, nothing is posted.
    if (!stop_) post([this, frame_closed] { lost(frame_closed); });
  });
}

void Client::send_file_answer(present::NetClient* net, const ui::DialogAnswer& answer, bool save) {
  const std::string name = std::filesystem::path(answer.path).filename().string();
  int shown = -1;
  std::string error;
  ui::DialogAnswer sent = answer_file_dialog(
      answer, save, [](const std::string& path) { return std::filesystem::path(path); },
      [&](const present::FileChunk& c) {
        if (!net->send(c)) return false;
        // Smaller uploads show no progress.
        if (c.size >= kUploadProgressFrom) {
          // For example, a 10 MiB file with a piece ending at 5 MiB gives 50. A post is made only
          // when the integer percentage changes, so there are at most 101 posts.
          const int percent = static_cast<int>((c.offset + c.bytes.size()) * 100 / c.size);
          if (percent != shown) {
            shown = percent;
            post([this, text = "Sending " + name + " to the server: " + std::to_string(percent) +
                               " %"] { status(text); });
          }
        }
        return true;
      },
      error);
  // The progress goes; a file that could not be sent is said in a box of its own.
  if (!error.empty() || shown >= 0) {
    post([this, error] {
      status({});
      if (!error.empty()) tell("Upload", error);
    });
  }
  // The dialog's answer goes out after the file's pieces.
  net->send(present::to_message(ui::FromPresenter(sent)));
}

void Client::status(const std::string& text) {
  // Before login there is no frame, and nothing is shown.
  if (presenter_) presenter_->frame()->statusBar()->showMessage(qs(text));
}

void Client::tell(const char* name, const std::string& text) {
  QWidget* parent = presenter_ ? presenter_->frame() : nullptr;
  auto* box = new QMessageBox(QMessageBox::Warning, "Tarnuvo", qs(text), QMessageBox::Ok, parent);
  box->setObjectName(name);
  // The box deletes itself when it is closed. It is not kept in `prompt_` and does not end the
  // client.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void Client::open_link(const std::string& url) {
  // Only a web or mail link opens here; anything else a session names is refused unsaid.
  if (!shell::openable_url(url) || shell::open_url(url)) return;
  const bool mail = QString::fromStdString(url).startsWith("mailto:", Qt::CaseInsensitive);
  tell("Link", mail ? "The mail program could not be started."
                    : "The web browser could not be started for " + url + ".");
}

void Client::lost(bool frame_closed) {
  if (frame_closed) return end(0);  // the session ended as the user closed its frame
  say("Lost", "The connection to the server was lost. Tarnuvo ends.", 1);
}

void Client::say(const char* name, const std::string& text, int status) {
  // The box is parented to the frame only when the frame is visible, so it is not tied to a hidden
  // window.
  QWidget* parent = presenter_ && presenter_->frame()->isVisible() ? presenter_->frame() : nullptr;
  // Status 0 shows an information icon; any other status shows a warning.
  auto* box = new QMessageBox(status ? QMessageBox::Warning : QMessageBox::Information, "Tarnuvo",
                              qs(text), QMessageBox::Ok, parent);
  box->setObjectName(name);
  prompt_ = box;
  // Any button ends the client with the status given.
  QObject::connect(box, &QMessageBox::finished, context_.get(), [this, box, status](int) {
    prompt_ = nullptr;
    box->deleteLater();
    end(status);
  });
  std::fprintf(stderr, "tarnuvo: %s\n", text.c_str());
  box->open();
}

void Client::end(int status) {
  // Both `say` and the cancel paths can reach this point; `ended` runs only the first time.
  if (ended_once_) return;
  ended_once_ = true;
  ended_(status);
}

}  // namespace tarnuvo::client
