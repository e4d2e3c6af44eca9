// What the client does with what a session may send but a real one never does: a save dialog
// is answered cancelled without being shown (no file of the user's machine is offered to a
// session to write; an open-file dialog still shows), and a download named with a path lands
// under its base name inside the download folder. The session here is a fake one in this
// process (TLS 1.3 with its own key).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QHostAddress>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QSslServer>
#include <QSslSocket>
#include <QStatusBar>
#include <QTest>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/client/client.h"
#include "app/client/pins.h"
#include "app/server/credentials.h"
#include "app/server/session.h"
#include "platform/present/protocol.h"
#include "platform/present/qt/qt_presenter.h"
#include "platform/shell/shell.h"
#include "support/temp_folder.h"

namespace tarnuvo::client {
namespace {

namespace fs = std::filesystem;
using present::Message;

constexpr int kWaitMs = 30000;

// A session that logs any user in and then says what the test tells it; it keeps what the client
// sends after the login.
class FakeSession {
 public:
  explicit FakeSession(const fs::path& folder) {
    std::string error;
    if (!server::load_or_create_identity(folder, id_, error)) return;
    server_.setSslConfiguration(server::tls_configuration(id_));
    QObject::connect(&server_, &QSslServer::pendingConnectionAvailable, &server_, [this] {
      socket_ = qobject_cast<QSslSocket*>(server_.nextPendingConnection());
      if (!socket_) return;
      QObject::connect(socket_, &QSslSocket::readyRead, socket_, [this] { read(); });
      read();
    });
    listening_ = server_.listen(QHostAddress::LocalHost, 0);
  }
  bool listening() const { return listening_; }
  int port() const { return server_.serverPort(); }
  const std::string& fingerprint() const { return id_.fingerprint; }
  bool logged_in() const { return logged_in_; }
  const std::vector<Message>& received() const { return received_; }
  void send(const Message& m) {
    const std::string bytes = present::encode(m);
    socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  }

 private:
  void read() {
    const QByteArray bytes = socket_->readAll();
    reader_.append(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    Message m;
    while (auto e = reader_.next(m)) {
      if (*e != present::DecodeError::None) return;
      if (std::holds_alternative<present::Hello>(m)) {
        send(present::Hello{present::kProtocolVersion, "fake"});
      } else if (std::holds_alternative<present::Login>(m)) {
        send(present::LoginResult{true, {}});
        logged_in_ = true;
      } else {
        received_.push_back(m);
      }
    }
  }

  server::Identity id_;
  QSslServer server_;
  QSslSocket* socket_ = nullptr;
  present::FrameReader reader_{present::kMaxFrameFromClient};
  bool listening_ = false;
  bool logged_in_ = false;
  std::vector<Message> received_;
};

ui::DialogRequest file_dialog(ui::DialogId id, bool save, const char* caption) {
  ui::DialogRequest r;
  r.id = id;
  r.thread = 1;
  r.kind = ui::DialogKind::File;
  r.caption = caption;
  r.mask = "PDF|*.PDF|All|*.*";
  r.save = save;
  return r;
}

const ui::DialogAnswer* answer_to(const std::vector<Message>& received, ui::DialogId id) {
  for (const Message& m : received) {
    if (const auto* a = std::get_if<ui::DialogAnswer>(&m); a && a->dialog == id) return a;
  }
  return nullptr;
}

// Whether a file dialog to save is on the screen.
bool save_dialog_shown() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (d && d->acceptMode() == QFileDialog::AcceptSave) return true;
  }
  return false;
}

// A client pinned to a fake session and logged in with real keys, its downloads going to
// `Downloads` under `home` (the test's folder, or one below it).
class FakeSessionClient : public ::testing::Test {
 protected:
  bool connect(const fs::path& home) {
    if (!session_.listening()) return false;
    config_.host = "127.0.0.1";
    config_.port = session_.port();
    config_.user = "anna";
    config_.downloads = home / "Downloads";
    config_.pins = home / "servers";
    std::string error;
    if (!pin(config_.pins, config_.host, config_.port, session_.fingerprint(), error)) {
      ADD_FAILURE() << error;
      return false;
    }
    client_ = std::make_unique<Client>(config_, [this](int s) { status_ = s; });
    client_->start();
    if (!QTest::qWaitFor([&] { return client_->prompt() != nullptr; }, kWaitMs)) return false;
    auto* password = client_->prompt()->findChild<QLineEdit*>("Password");
    if (!password) return false;
    QTest::keyClicks(password, "secret");
    QTest::keyClick(password, Qt::Key_Return);
    return QTest::qWaitFor([&] { return session_.logged_in() && client_->presenter(); }, kWaitMs);
  }

  test_support::TempFolder home_{"tarnuvo-client-fake"};
  FakeSession session_{home_.path()};
  ClientConfig config_;
  int status_ = -1;  // how the client ended (-1: it goes on)
  std::unique_ptr<Client> client_;
};

class ClientFileDialogs : public FakeSessionClient {};
class ClientDownloadsFromASession : public FakeSessionClient {};
class ClientSaysWhatFailed : public FakeSessionClient {};

// The client's warning of this name over its frame, once shown.
QMessageBox* wait_warning(Client& client, const char* name) {
  QMessageBox* box = nullptr;
  QTest::qWaitFor(
      [&] {
        if (!client.presenter()) return false;
        box = client.presenter()->frame()->findChild<QMessageBox*>(name);
        return box != nullptr && box->isVisible();
      },
      kWaitMs);
  return box;
}

// A mail link the desktop cannot open is said, as the local program says it; so is a web link.
TEST_F(ClientSaysWhatFailed, ALinkThatCannotOpenIsSaid) {
  ASSERT_TRUE(connect(home_.path()));
  std::vector<std::string> tried;
  shell::set_opener([&](const std::string& url) {
    tried.push_back(url);
    return false;
  });
  ui::DialogRequest link;
  link.id = 1;
  link.thread = 1;
  link.kind = ui::DialogKind::OpenUrl;
  link.text = "mailto:anna@example.com";
  session_.send(present::to_message(ui::ToPresenter(link)));
  QMessageBox* box = wait_warning(*client_, "Link");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "The mail program could not be started.");
  box->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !box->isVisible(); }, kWaitMs));
  link.id = 2;
  link.text = "https://example.com/about";
  session_.send(present::to_message(ui::ToPresenter(link)));
  QTest::qWaitFor([&] { return tried.size() == 2; }, kWaitMs);
  box = wait_warning(*client_, "Link");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().contains("https://example.com/about")) << box->text().toStdString();
  shell::set_opener({});
  EXPECT_EQ(tried,
            (std::vector<std::string>{"mailto:anna@example.com", "https://example.com/about"}));
}

// A file over the upload cap is not sent: a box names the cap, the dialog's answer is cancelled
// and the status line is left empty.
TEST_F(ClientSaysWhatFailed, AFileOverTheUploadCapIsSaidInABox) {
  ASSERT_TRUE(connect(home_.path()));
  const fs::path big = home_.path() / "customers.csv";
  { std::ofstream(big) << "Name\r\n"; }
  fs::resize_file(big, kMaxUpload + 1);  // sparse: nothing written
  session_.send(present::to_message(ui::ToPresenter(file_dialog(9, false, "Select a File"))));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return client_->presenter()->dialog(ui::DialogKind::File) != nullptr; }, kWaitMs));
  auto* open = qobject_cast<QFileDialog*>(client_->presenter()->dialog(ui::DialogKind::File));
  auto* name = open ? open->findChild<QLineEdit*>("fileNameEdit") : nullptr;
  ASSERT_NE(name, nullptr);
  QTest::keyClicks(name, QString::fromStdString(big.string()));
  QTest::keyClick(name, Qt::Key_Return);
  QMessageBox* box = wait_warning(*client_, "Upload");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().contains("256 MiB")) << box->text().toStdString();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return answer_to(session_.received(), 9) != nullptr; }, kWaitMs));
  EXPECT_TRUE(answer_to(session_.received(), 9)->cancelled);
  EXPECT_EQ(client_->presenter()->frame()->statusBar()->currentMessage(), "");
}

// The client is taken down while its reader answers a flood of save dialogs through the outbox:
// the reader ends before the outbox goes.
TEST_F(ClientFileDialogs, TheClientGoesWhileItsReaderAnswersSaveDialogs) {
  ASSERT_TRUE(connect(home_.path()));
  for (ui::DialogId id = 1; id <= 3000; ++id)
    session_.send(present::to_message(ui::ToPresenter(file_dialog(id, true, "Save PDF File"))));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return answer_to(session_.received(), 1) != nullptr; }, kWaitMs));
  client_.reset();
}

TEST_F(ClientFileDialogs, ASaveDialogIsAnsweredCancelledWithoutBeingShown) {
  ASSERT_TRUE(connect(home_.path()));

  // Save first, then open: the open one shows, the save one was answered before it.
  session_.send(present::to_message(ui::ToPresenter(file_dialog(7, true, "Save PDF File"))));
  session_.send(present::to_message(ui::ToPresenter(file_dialog(8, false, "Select a File"))));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return answer_to(session_.received(), 7) != nullptr; }, kWaitMs));
  const ui::DialogAnswer* saved = answer_to(session_.received(), 7);
  EXPECT_TRUE(saved->cancelled);
  EXPECT_EQ(saved->path, "");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return client_->presenter()->dialog(ui::DialogKind::File) != nullptr; }, kWaitMs));
  auto* open = qobject_cast<QFileDialog*>(client_->presenter()->dialog(ui::DialogKind::File));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(open->windowTitle(), "Select a File");
  EXPECT_FALSE(save_dialog_shown());
  open->reject();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return answer_to(session_.received(), 8) != nullptr; }, kWaitMs));
  EXPECT_TRUE(answer_to(session_.received(), 8)->cancelled);
  EXPECT_EQ(status_, -1);
}

// A session that names its download "../../x.pdf" writes nothing outside the download folder:
// the file lands there as "x.pdf", whole.
TEST_F(ClientDownloadsFromASession, APathInTheNameLandsAsItsBaseNameInsideTheFolder) {
  ASSERT_TRUE(connect(home_.path() / "a" / "b"));

  present::FileChunk chunk;
  chunk.transfer = 1;
  chunk.name = "../../x.pdf";
  chunk.bytes = "%PDF-1.4 not really";
  chunk.size = chunk.bytes.size();
  chunk.last = true;
  session_.send(chunk);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !client_->last_download().empty(); }, kWaitMs));
  EXPECT_EQ(client_->last_download(), config_.downloads / "x.pdf");
  std::ifstream in(config_.downloads / "x.pdf", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), chunk.bytes);
  std::vector<std::string> pdfs;  // every x.pdf under the test's folder, where "../.." points
  for (const auto& e : fs::recursive_directory_iterator(home_.path()))
    if (e.path().filename() == "x.pdf")
      pdfs.push_back(fs::relative(e.path(), home_.path()).string());
  EXPECT_EQ(pdfs, (std::vector<std::string>{"a/b/Downloads/x.pdf"}));
  EXPECT_EQ(status_, -1);
}

}  // namespace
}  // namespace tarnuvo::client
