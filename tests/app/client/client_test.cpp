// The desktop client (`tarnuvo --connect`) in this process, on Qt's offscreen platform, against
// a listener of the real program on 127.0.0.1: the fingerprint question, the login, the session's
// frame and windows used with real keys, the pins, and the end of a lost connection.
#include "app/client/client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/client/pins.h"
#include "app/server/listener.h"
#include "app/server/server_fixture.h"
#include "dictionary/dictionary.h"
#include "import/convert_old_files.h"
#include "platform/present/qt/qt_presenter.h"
#include "support/temp_folder.h"

namespace tarnuvo::client {
namespace {

namespace fs = std::filesystem;
using server::test::kPassword;
using server::test::kUser;
using server::test::ServerFixture;

constexpr int kWaitMs = 30000;  // a session starts the whole program, under sanitizers

// Saves the widget as <name>.png when TARNUVO_SCREENSHOTS names a folder.
void screenshot(QWidget* w, const char* name) {
  const QString shots = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  if (shots.isEmpty() || !w) return;
  EXPECT_TRUE(w->grab().save(shots + "/" + name + ".png")) << name;
}

// The client's frame at its default size 1360x850 (the offscreen screen is smaller), before the
// windows to be looked at open in it.
void default_frame_size(present::QtPresenter* p) {
  p->frame()->showNormal();
  p->frame()->resize(1360, 850);
  EXPECT_TRUE(QTest::qWaitFor([&] { return p->frame()->size() == QSize(1360, 850); }, kWaitMs));
}

// The buttons of a window that lie outside the part of it that shows (its body's scroll area,
// within the frame's area): their names.
QStringList buttons_out_of_sight(present::QtPresenter* p, ui::WindowId id) {
  QWidget* body = p->window_widget(id);
  auto* area = body ? qobject_cast<QScrollArea*>(body->parentWidget()->parentWidget()) : nullptr;
  if (!area) return {"(the window is not in the frame)"};
  QWidget* room = p->mdi_area()->viewport();
  QStringList out;
  for (QAbstractButton* b : body->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(body) || b->objectName().isEmpty()) continue;
    const QRect in_window(b->mapTo(area->viewport(), QPoint(0, 0)), b->size());
    const QRect in_frame(b->mapTo(room, QPoint(0, 0)), b->size());
    if (!area->viewport()->rect().contains(in_window) || !room->rect().contains(in_frame))
      out << b->objectName();
  }
  return out;
}

// Every button of the window shows once its layout has settled (the scroll bars a layout pass
// showed go on the next one, after the presenter itself has settled).
void expect_buttons_in_sight(present::QtPresenter* p, ui::WindowId id, const char* name) {
  QStringList out;
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return (out = buttons_out_of_sight(p, id)).isEmpty(); }, kWaitMs))
      << name << ": out of sight: " << out.join(", ").toStdString();
}

// A message's text with the fingerprints' line breaks taken out.
QString unbroken(QString text) { return text.remove("\n    "); }

std::string read_all(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The session process the listener started for the client (the one working in its folder), and
// its private folder for uploads.
pid_t session_of(const fs::path& folder, fs::path* uploads = nullptr) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string cmdline = read_all(entry.path() / "cmdline");
    if (cmdline.find("--session-fd") == std::string::npos) continue;
    if (fs::read_symlink(entry.path() / "cwd", ec) != folder) continue;
    const pid_t pid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
    if (uploads) *uploads = server::session_upload_folder(pid);
    return pid;
  }
  return -1;
}

QStringList shown(QTableWidget* table) {
  QStringList rows;
  for (int r = 0; r < table->rowCount(); ++r) {
    if (table->item(r, 0) && !table->item(r, 0)->text().isEmpty())
      rows << table->item(r, 0)->text().trimmed();
  }
  return rows;
}

class DesktopClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.started()) << server_.log();
    config_.host = "127.0.0.1";
    config_.port = server_.port();
    config_.user = kUser;
    config_.downloads = home_.path() / "Downloads";
    config_.pins = home_.path() / ".config" / "tarnuvo" / "servers";
  }

  void start() {
    client_ = std::make_unique<Client>(config_, [this](int s) { status_ = s; });
    client_->start();
  }

  // The client's question or message of this name, once shown.
  template <typename W = QWidget>
  W* wait_prompt(const char* name) {
    if (!QTest::qWaitFor(
            [&] { return client_->prompt() && client_->prompt()->objectName() == name; }, kWaitMs))
      return nullptr;
    return qobject_cast<W*>(client_->prompt());
  }

  // Types the password into the login dialog and presses Enter: the frame of the session opens.
  present::QtPresenter* log_in() {
    QWidget* login = wait_prompt("Login");
    EXPECT_NE(login, nullptr);
    if (!login) return nullptr;
    screenshot(login, "client_login");
    auto* user = login->findChild<QLineEdit*>("User");
    auto* password = login->findChild<QLineEdit*>("Password");
    EXPECT_EQ(user->text().toStdString(), kUser);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::keyClicks(password, kPassword);
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return client_->presenter() && client_->presenter()->frame_window() != 0; }, kWaitMs))
        << server_.log();
    return client_->presenter();
  }

  // The window with this title once it takes input.
  ui::WindowId wait_window(const char* title) {
    present::QtPresenter* p = client_->presenter();
    ui::WindowId found = 0;
    const bool ready = QTest::qWaitFor(
        [&] {
          found = p->find_window(title);
          return found != 0 && p->window_widget(found) && p->window_widget(found)->isEnabled();
        },
        kWaitMs);
    return ready ? found : 0;
  }

  ServerFixture server_;
  test_support::TempFolder home_{"tarnuvo-client-home"};
  ClientConfig config_;
  std::unique_ptr<Client> client_;
  int status_ = -1;
};

// A red picture file (PNG bytes, whatever its name says).
void write_red_picture(const fs::path& file) {
  QImage red(8, 8, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(file.string()), "PNG"));
}

TEST_F(DesktopClient, FirstConnectionConfirmedPinnedLoggedInFrameMaximisedAndAUnitAddedWithKeys) {
  // The data folder's wallpaper crosses to the client.
  write_red_picture(server_.folder() / "Wallpaper.jpg");
  // A product with a picture stored as data: the server's product list shows the default one.
  std::string error;
  for (const auto& [label, fields] : std::vector<std::pair<const char*, std::vector<std::string>>>{
           {"Products",
            {"Product_ID=1", "Product_Code=CH-100", "Item=Oak chair",
             "Description=Oak chair with arms", "UnitPrice=149.00"}},
           {"Products",
            {"Product_ID=2", "Product_Code=TB-200", "Item=Oak table", "Description=Table for six",
             "UnitPrice=820.00"}},
           {"Pictures", {"Product_ID=1", "Picture_ID=1", "PICTURE=bytes of a stored picture"}}}) {
    ASSERT_EQ(import::Add_Layout_Record(*dictionary::find_label(label)->file,
                                        server_.folder().string(), fields, error),
              storage::kNoError)
        << error;
  }
  start();
  auto* question = wait_prompt<QMessageBox>("Fingerprint");
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(unbroken(question->text())
                  .contains(QString::fromStdString(colon_form(server_.fingerprint()))))
      << question->text().toStdString();
  EXPECT_EQ(server_.log().find("login "), std::string::npos) << "nothing sent before the answer";
  screenshot(question, "client_fingerprint");
  QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);

  present::QtPresenter* p = log_in();
  ASSERT_NE(p, nullptr);
  // The pin: this server's line, the file the user's own.
  EXPECT_EQ(pinned(config_.pins, "127.0.0.1", server_.port()), colon_form(server_.fingerprint()));
  struct stat st {};
  ASSERT_EQ(::stat(config_.pins.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(read_all(config_.pins).find(colon_form(server_.fingerprint())), std::string::npos);

  EXPECT_TRUE(QTest::qWaitFor([&] { return p->frame()->isMaximized(); }, kWaitMs))
      << "the session's frame shows maximised";
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return p->frame()->windowTitle() == "Tarnuvo - anna@127.0.0.1"; }, kWaitMs))
      << p->frame()->windowTitle().toStdString();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        QImage paper = p->mdi_area()->background().texture().toImage();
        return !paper.isNull() && paper.pixelColor(paper.rect().center()) == QColor(Qt::red);
      },
      kWaitMs))
      << "the session's wallpaper";

  default_frame_size(p);
  // Units from the frame's menu; a unit added with the keyboard.
  QAction* units_item = p->action(p->frame_window(), "?UNITS");
  ASSERT_NE(units_item, nullptr);
  units_item->trigger();
  ui::WindowId units = wait_window("Units");
  ASSERT_NE(units, 0u);
  auto* list = qobject_cast<QTableWidget*>(p->control(units, "?BROWSE:1"));
  ASSERT_NE(list, nullptr);
  // The kit's look: the list headers in the program's grey, their edges light and dark.
  const QPalette header = list->horizontalHeader()->palette();
  EXPECT_EQ(header.color(QPalette::Button), QColor(0xDA, 0xDA, 0xDA));
  EXPECT_EQ(header.color(QPalette::Light), QColor(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(header.color(QPalette::Dark), QColor(0x80, 0x80, 0x80));
  QTest::mouseClick(p->control(units, "?INSERT:4"), Qt::LeftButton);
  ui::WindowId form = wait_window("Record Will Be Added");
  ASSERT_NE(form, 0u);
  auto* unit = qobject_cast<QLineEdit*>(p->control(form, "?UNI:UNIT"));
  ASSERT_NE(unit, nullptr);
  QTest::keyClicks(unit, "box");
  QTest::keyClick(unit, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->settled(); }, kWaitMs));
  QTest::mouseClick(p->control(form, "?OK"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown(list).contains("box"); }, kWaitMs))
      << "rows: " << shown(list).join(",").toStdString();

  screenshot(p->frame(), "client_units");

  // The server's product list: the picture row shows the client's own default picture.
  QAction* products_button = p->action(p->frame_window(), "?PRODUCTS_BUTTON");
  ASSERT_NE(products_button, nullptr);
  products_button->trigger();
  ui::WindowId products = wait_window("Products");
  ASSERT_NE(products, 0u);
  QWidget* picture = p->control(products, "?PICTURE");
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return picture->isVisible(); }, kWaitMs))
      << "the default picture shows";
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->settled(); }, kWaitMs));
  expect_buttons_in_sight(p, products, "Products");
  screenshot(p->frame(), "client_products_server");

  // The user closes the frame: the session ends, and the client with it, quietly.
  p->frame()->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return status_ >= 0; }, kWaitMs)) << server_.log();
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(client_->prompt(), nullptr);
  // A normal end is no failure in the listener's log, and a session's start no warning.
  EXPECT_EQ(server_.wait_ended(2, std::chrono::milliseconds(kWaitMs)), "exit status 0")
      << server_.log();
  for (const char* word : {"failed", "XDG_RUNTIME_DIR", "error"})
    EXPECT_EQ(server_.log().find(word), std::string::npos) << word << "\n" << server_.log();
}

// A print in the session: the document arrives in the client's download folder and the status
// line says where it landed here; no folder of the server is ever shown.
TEST_F(DesktopClient, APrintSaysWhereTheDownloadLandedOnTheClient) {
  std::string error;
  for (const auto& [label, fields] : std::vector<std::pair<const char*, std::vector<std::string>>>{
           {"Currency", {"Currency=USD"}},
           {"Quotes", {"Quote_Number=1", "Name=Acme", "SubTotal=10.00", "Total=10.00"}},
           {"Quote_Details",
            {"Quote_Number=1", "Item=Chair", "Qnty=1", "UnitPrice=10.00", "SubTotal=10.00"}}}) {
    ASSERT_EQ(import::Add_Layout_Record(*dictionary::find_label(label)->file,
                                        server_.folder().string(), fields, error),
              storage::kNoError)
        << error;
  }
  ASSERT_TRUE(pin(config_.pins, "127.0.0.1", server_.port(), server_.fingerprint(), error));
  start();
  present::QtPresenter* p = log_in();
  ASSERT_NE(p, nullptr);
  QStringList said;
  QObject::connect(p->frame()->statusBar(), &QStatusBar::messageChanged,
                   [&](const QString& m) { said << m; });
  QAction* quotations = p->action(p->frame_window(), "?QUOTATIONS");
  ASSERT_NE(quotations, nullptr);
  quotations->trigger();
  const ui::WindowId list = wait_window("Quotations");
  ASSERT_NE(list, 0u);
  auto* sheet = qobject_cast<QTabWidget*>(p->control(list, "?SHEET1"));
  ASSERT_NE(sheet, nullptr);
  sheet->setCurrentIndex(1);
  QWidget* print = p->control(list, "?PRINT_FRB");
  ASSERT_NE(print, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return print->isVisible() && print->isEnabled(); }, kWaitMs));
  QTest::mouseClick(print, Qt::LeftButton);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return p->dialog(ui::DialogKind::Message) != nullptr; }, kWaitMs))
      << server_.log();
  auto* ready = qobject_cast<QMessageBox*>(p->dialog(ui::DialogKind::Message));
  ASSERT_NE(ready, nullptr);
  QTest::mouseClick(ready->buttons().front(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !client_->last_download().empty(); }, kWaitMs))
      << server_.log();
  const fs::path landed = client_->last_download();
  EXPECT_EQ(landed.parent_path(), config_.downloads);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return p->frame()->statusBar()->currentMessage() ==
               QString::fromStdString("The PDF was saved as " + landed.string());
      },
      kWaitMs))
      << p->frame()->statusBar()->currentMessage().toStdString();
  for (const QString& m : said)
    EXPECT_FALSE(m.contains(QString::fromStdString(server_.folder().string()))) << m.toStdString();
}

TEST_F(DesktopClient, AWrongStoredPinIsRefusedNamingBothDigestsAndNothingIsSent) {
  const std::string wrong =
      "00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:"
      "ee:ff";
  std::string error;
  ASSERT_TRUE(pin(config_.pins, "127.0.0.1", server_.port(), wrong, error)) << error;
  const std::string before = read_all(config_.pins);
  start();
  auto* refusal = wait_prompt<QMessageBox>("Refused");
  ASSERT_NE(refusal, nullptr);
  const std::string text = unbroken(refusal->text()).toStdString();
  EXPECT_NE(text.find(wrong), std::string::npos) << text;
  EXPECT_NE(text.find(colon_form(server_.fingerprint())), std::string::npos) << text;
  screenshot(refusal, "client_refused");
  QTest::mouseClick(refusal->button(QMessageBox::Ok), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return status_ >= 0; }, kWaitMs));
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(read_all(config_.pins), before) << "the pin stays as it was";
  EXPECT_EQ(server_.log().find("login "), std::string::npos);
  EXPECT_EQ(client_->presenter(), nullptr);
}

// What the client says when it does not connect: the address once, and for a wrong
// --fingerprint no word of the pins file, which it does not use then.
TEST_F(DesktopClient, ARefusalSaysWhatWentWrongOnce) {
  // A port nobody listens on: one taken and let go again.
  const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ::close(closed);
  config_.port = ntohs(a.sin_port);
  start();
  auto* refused = wait_prompt<QMessageBox>("Refused");
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->text().toStdString(),
            "Cannot connect to 127.0.0.1:" + std::to_string(config_.port) + ": Connection refused");
  QTest::mouseClick(refused->button(QMessageBox::Ok), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return status_ >= 0; }, kWaitMs));

  config_.port = server_.port();
  config_.fingerprint = std::string(64, 'a');
  status_ = -1;
  start();
  refused = wait_prompt<QMessageBox>("Refused");
  ASSERT_NE(refused, nullptr);
  const std::string text = refused->text().toStdString();
  EXPECT_EQ(text.find(config_.pins.string()), std::string::npos) << text;
  EXPECT_NE(text.find("--fingerprint"), std::string::npos) << text;
  QTest::mouseClick(refused->button(QMessageBox::Ok), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return status_ >= 0; }, kWaitMs));
  EXPECT_FALSE(fs::exists(config_.pins));
}

TEST_F(DesktopClient, ASessionKilledIsSaidAndTheClientEnds) {
  // Pinned before: no question, the login comes first.
  std::string error;
  ASSERT_TRUE(pin(config_.pins, "127.0.0.1", server_.port(), server_.fingerprint(), error));
  start();
  ASSERT_NE(log_in(), nullptr);
  fs::path uploads;
  pid_t session = session_of(server_.folder(), &uploads);
  ASSERT_GT(session, 0);
  struct stat st {};
  ASSERT_EQ(::stat(uploads.c_str(), &st), 0) << uploads;
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the session's private folder";
  ASSERT_EQ(::kill(session, SIGKILL), 0);
  auto* lost = wait_prompt<QMessageBox>("Lost");
  ASSERT_NE(lost, nullptr);
  EXPECT_TRUE(lost->text().contains("connection to the server was lost"));
  EXPECT_EQ(status_, -1) << "the client waits until the user has read it";
  screenshot(lost, "client_lost");
  QTest::mouseClick(lost->button(QMessageBox::Ok), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return status_ >= 0; }, kWaitMs));
  EXPECT_EQ(status_, 1);
  // The listener removes a killed session's folder before it logs the end.
  ASSERT_NE(server_.wait_log("killed by signal 9", std::chrono::milliseconds(kWaitMs)),
            std::string::npos)
      << server_.log();
  EXPECT_FALSE(fs::exists(uploads)) << uploads;
}

// A large upload started while the session takes nothing (stopped): the file chosen with real
// keys, the pieces going on the outbox's thread until the socket is full.
class StalledUpload : public DesktopClient {
 protected:
  void SetUp() override {
    DesktopClient::SetUp();
    // Short, so that the session stays stopped well beyond it without a long test.
    config_.write_check = std::chrono::milliseconds(100);
    std::string error;
    ASSERT_TRUE(pin(config_.pins, "127.0.0.1", server_.port(), server_.fingerprint(), error));
    big_ = home_.path() / "customers.csv";
    std::ofstream out(big_, std::ios::binary);
    out << "Name,Email,ID\r\n";
    const std::string line = "Ann Lee,ann@lee.example,77\r\n";
    for (size_t n = 0; n < (size_t{24} << 20); n += line.size()) out << line;
  }

  // Logs in, opens the import's file dialog, stops the session and chooses the file.
  present::QtPresenter* choose_while_stopped() {
    start();
    present::QtPresenter* p = log_in();
    if (!p) return nullptr;
    default_frame_size(p);
    session_ = session_of(server_.folder(), &uploads_);
    EXPECT_GT(session_, 0);
    QAction* import = p->action(p->frame_window(), "?IMPORT_CUSTOMER_DATA");
    EXPECT_NE(import, nullptr);
    if (session_ <= 0 || !import) return nullptr;
    import->trigger();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return p->dialog(ui::DialogKind::File) != nullptr; }, kWaitMs))
        << server_.log();
    auto* dialog = qobject_cast<QFileDialog*>(p->dialog(ui::DialogKind::File));
    auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    EXPECT_NE(name, nullptr);
    if (!name) return nullptr;
    EXPECT_EQ(::kill(session_, SIGSTOP), 0);
    QTest::keyClicks(name, QString::fromStdString(big_.string()));
    QTest::keyClick(name, Qt::Key_Return);  // returns at once: the pieces go on the outbox's thread
    return p;
  }

  // The client's sending has waited a whole write_check on the stopped session this many times.
  bool stalled(uint64_t times) {
    return QTest::qWaitFor([&] { return client_->stalls() >= times; }, kWaitMs);
  }

  fs::path big_;
  fs::path uploads_;
  pid_t session_ = -1;
};

// The session stalls many times longer than a send waits before it looks at the connection: the
// client's window keeps answering and shows the upload's progress, nothing counts as lost, and
// once the session goes on the file arrives whole and the import goes on with it. The user then
// ends the program: the session ends cleanly and its private folder, the copy in it, goes.
TEST_F(StalledUpload, ASlowSessionIsWaitedForTheFileArrivesWholeAndTheFolderGoesAtTheEnd) {
  present::QtPresenter* p = choose_while_stopped();
  ASSERT_NE(p, nullptr);
  QStatusBar* bar = p->frame()->statusBar();
  const bool progress = QTest::qWaitFor(
      [&] { return bar->currentMessage().startsWith("Sending customers.csv to the server: "); },
      kWaitMs);
  const QString shown = bar->currentMessage();
  screenshot(p->frame(), "client_upload_progress");
  bool answered = false;
  QTimer::singleShot(0, p->frame(), [&] { answered = true; });
  const bool responsive = QTest::qWaitFor([&] { return answered; }, kWaitMs);
  const bool held = stalled(5);
  ASSERT_EQ(::kill(session_, SIGCONT), 0);
  EXPECT_TRUE(held) << "the session was not held beyond the client's write check";
  EXPECT_TRUE(progress) << bar->currentMessage().toStdString();
  EXPECT_FALSE(shown.endsWith(" 100 %")) << "the session took nothing yet: " << shown.toStdString();
  EXPECT_TRUE(responsive);
  EXPECT_EQ(client_->prompt(), nullptr) << "nothing said of a lost connection";

  const ui::WindowId assign = wait_window("Assign fields for Import...");
  ASSERT_NE(assign, 0u) << server_.log();
  EXPECT_EQ(bar->currentMessage(), "") << "the progress goes once the file is sent";
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->settled(); }, kWaitMs));
  expect_buttons_in_sight(p, assign, "Assign fields for Import...");
  screenshot(p->frame(), "client_import_assign");
  std::error_code ec;
  std::vector<uintmax_t> copies;
  for (const auto& e : fs::recursive_directory_iterator(uploads_, ec))
    if (e.is_regular_file()) copies.push_back(e.file_size());
  EXPECT_EQ(copies, std::vector<uintmax_t>{fs::file_size(big_)}) << uploads_;

  // The user closes the frame over the open windows: a normal end of the session.
  p->frame()->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return status_ >= 0; }, kWaitMs)) << server_.log();
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(server_.wait_ended(1, std::chrono::milliseconds(kWaitMs)), "exit status 0")
      << server_.log();
  EXPECT_FALSE(fs::exists(uploads_)) << uploads_;
}

// A session killed while the client waits on it mid-upload: the client says the connection is
// lost and ends, as after any other loss.
TEST_F(StalledUpload, ASessionKilledDuringAStalledUploadIsSaidAndTheClientEnds) {
  ASSERT_NE(choose_while_stopped(), nullptr);
  ASSERT_TRUE(stalled(1));
  ASSERT_EQ(::kill(session_, SIGKILL), 0);
  auto* lost = wait_prompt<QMessageBox>("Lost");
  ASSERT_NE(lost, nullptr);
  QTest::mouseClick(lost->button(QMessageBox::Ok), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return status_ >= 0; }, kWaitMs));
  EXPECT_EQ(status_, 1);
}

// A server with its one session taken: the client says the server is busy, and nothing else.
TEST(BusyServer, TheClientSaysTheServerIsBusy) {
  ServerFixture server("--max-sessions 1");
  ASSERT_TRUE(server.started()) << server.log();
  server::test::RemoteUser other(server);
  ASSERT_EQ(other.error(), "") << server.log();
  test_support::TempFolder home("tarnuvo-client-home");
  ClientConfig config;
  config.host = "127.0.0.1";
  config.port = server.port();
  config.user = kUser;
  config.pins = home.path() / "servers";
  int status = -1;
  Client client(config, [&](int s) { status = s; });
  client.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return client.prompt() != nullptr; }, kWaitMs));
  auto* busy = qobject_cast<QMessageBox*>(client.prompt());
  ASSERT_NE(busy, nullptr);
  EXPECT_EQ(busy->objectName(), "Busy");
  EXPECT_EQ(busy->text(), "The server is busy; try again in a moment");
  // The box in the middle of the client's 1360x850 screen (no frame yet), as the user sees it.
  const QString shots = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  if (!shots.isEmpty()) {
    QImage screen(1360, 850, QImage::Format_RGB32);
    screen.fill(QColor(0x40, 0x40, 0x40));
    QPainter painter(&screen);
    busy->render(&painter, QPoint((1360 - busy->width()) / 2, (850 - busy->height()) / 2));
    painter.end();
    EXPECT_TRUE(screen.save(shots + "/client_busy.png"));
  }
  QTest::mouseClick(busy->button(QMessageBox::Ok), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return status >= 0; }, kWaitMs));
  EXPECT_EQ(status, 1);
}

TEST(ClientCommandLine, ConnectTakesHostPortUserFingerprintAndDownloadsAndRefusesTheRest) {
  struct Case {
    std::vector<std::string> args;
    bool client;
    bool ok;
  };
  const std::string fp(64, 'a');
  const Case cases[] = {
      {{"--port", "0"}, false, false},
      {{"--connect", "server.example:4100"}, true, true},
      {{"--connect", "[::1]:4100", "--user", "anna", "--fingerprint", fp, "--downloads", "/tmp"},
       true,
       true},
      {{"--connect", "server.example"}, true, false},
      {{"--connect", "server.example:0"}, true, false},
      {{"--connect", "server.example:70000"}, true, false},
      {{"--connect", "server.example:41x"}, true, false},
      {{"--connect", "h:1", "--fingerprint", "abc"}, true, false},
      {{"--connect", "h:1", "--user"}, true, false},
      {{"--connect", "h:1", "--data", "/"}, true, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"tarnuvo"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    ClientConfig out;
    bool is_client = false;
    std::string error;
    bool ok = parse_client_line(static_cast<int>(argv.size()), argv.data(), out, is_client, error);
    EXPECT_EQ(is_client, c.client) << words[1];
    EXPECT_EQ(ok, c.ok) << words.back() << ": " << error;
  }
  std::vector<std::string> words = {"tarnuvo", "--connect", "[::1]:4100", "--user", "anna"};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  ClientConfig out;
  bool is_client = false;
  std::string error;
  ASSERT_TRUE(parse_client_line(5, argv.data(), out, is_client, error));
  EXPECT_EQ(out.host, "::1");
  EXPECT_EQ(out.port, 4100);
  EXPECT_EQ(out.user, "anna");
}

TEST(ServerPins, APinIsOneLineAHostAndPortTheOthersKept) {
  test_support::TempFolder folder("tarnuvo-pins");
  const fs::path file = folder.path() / "tarnuvo" / "servers";
  std::string error;
  const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
  ASSERT_TRUE(pin(file, "h1", 1, a, error)) << error;
  ASSERT_TRUE(pin(file, "h2", 1, b, error)) << error;
  ASSERT_TRUE(pin(file, "h1", 1, c, error)) << error;
  EXPECT_EQ(pinned(file, "h1", 1), colon_form(c));
  EXPECT_EQ(pinned(file, "h2", 1), colon_form(b));
  EXPECT_EQ(pinned(file, "h1", 2), "");
  EXPECT_EQ(read_all(file), "h2:1 " + colon_form(b) + "\nh1:1 " + colon_form(c) + "\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(file.string() + ".part"));
}

}  // namespace
}  // namespace tarnuvo::client
