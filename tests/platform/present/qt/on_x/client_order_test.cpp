// The desktop client of a server session on a real X server with a window manager: after a
// question of the session is answered, the window the user works in stays in front, exactly as
// on the local desktop (same presenter, same rule).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/client/client.h"
#include "app/server/server_fixture.h"
#include "dictionary/dictionary.h"
#include "import/convert_old_files.h"
#include "platform/present/qt/qt_presenter.h"
#include "support/temp_folder.h"
#include "x_desktop_support.h"
#include "x_program.h"

namespace tarnuvo::present {
namespace {

constexpr int kClientWaitMs = 30000;  // a session starts the whole program, under sanitizers

class ClientOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TARNUVO_BIN", TARNUVO_PROGRAM, 0);  // the listener runs the program built here
    server_ = std::make_unique<server::test::ServerFixture>();
    ASSERT_TRUE(server_->started()) << server_->log();
    std::string error;
    for (const auto& [label, fields] :
         std::vector<std::pair<const char*, std::vector<std::string>>>{
             {"Currency", {"Currency=USD"}},
             {"Customers", {"ID=1", "Name=Acme", "Address=1 Main St"}},
             {"Quotes",
              {"Quote_Number=1", "Name=Acme", "Currency=USD", "SubTotal=10.00", "Total=10.00"}},
             {"Quote_Details",
              {"Quote_Number=1", "Item=Chair", "Qnty=1", "UnitPrice=10.00", "SubTotal=10.00"}}}) {
      ASSERT_EQ(import::Add_Layout_Record(*dictionary::find_label(label)->file,
                                          server_->folder().string(), fields, error),
                storage::kNoError)
          << label << ": " << error;
    }
    client::ClientConfig config;
    config.host = "127.0.0.1";
    config.port = server_->port();
    config.user = server::test::kUser;
    config.fingerprint = server_->fingerprint();
    config.downloads = home_.path() / "Downloads";
    config.pins = home_.path() / "servers";
    client_ = std::make_unique<client::Client>(config, [](int) {});
    client_->start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return client_->prompt() && client_->prompt()->objectName() == "Login"; },
        kClientWaitMs))
        << server_->log();
    auto* password = client_->prompt()->findChild<QLineEdit*>("Password");
    ASSERT_NE(password, nullptr);
    QTest::keyClicks(password, server::test::kPassword);
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (p_ = client_->presenter()) && p_->frame_window() != 0 && p_->settled(); },
        kClientWaitMs))
        << server_->log();
    // The frame at its default size, in front.
    QMainWindow* frame = p_->frame();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isMaximized(); }, kClientWaitMs));
    frame->showNormal();
    frame->resize(1360, 850);
    frame->raise();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame, kClientWaitMs));
  }
  void TearDown() override {
    client_.reset();
    server_.reset();
  }

  // Starts a window from the frame's toolbar as the user does; its id once it takes input.
  ui::WindowId start(const char* equate, const char* title) {
    QAction* action = p_->action(p_->frame_window(), equate);
    EXPECT_NE(action, nullptr) << equate;
    if (!action) return 0;
    action->trigger();
    return wait_window(title);
  }
  // The list `title` from the frame's `equate`, then the change form of its highlighted row
  // through its `change` button; the form (0 when a step failed).
  ui::WindowId change_form(const char* equate, const char* title, const char* change) {
    const ui::WindowId list = start(equate, title);
    EXPECT_NE(list, 0u) << title;
    if (list == 0 || !xdesk::click(widget(list, change))) return 0;
    return wait_window("Record Will Be Changed");
  }
  // The newest window with this title once it takes input and the client has settled.
  ui::WindowId wait_window(const char* title, ui::WindowId other_than = 0) {
    ui::WindowId found = 0;
    const bool ready = QTest::qWaitFor(
        [&] {
          found = p_->find_window(title);
          return found != 0 && found != other_than && p_->window_widget(found)->isEnabled() &&
                 p_->settled();
        },
        kClientWaitMs);
    EXPECT_TRUE(ready) << "no window \"" << title << "\" taking input";
    return ready ? found : 0;
  }
  QMessageBox* wait_message(const QString& text) {
    QMessageBox* box = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
          box = p_->message_box();
          return box && box->isVisible() && box->text().contains(text) && box->isActiveWindow();
        },
        kClientWaitMs);
    EXPECT_TRUE(shown) << "no message \"" << text.toStdString()
                       << "\"; shown: " << (box ? box->text().toStdString() : std::string("none"));
    return shown ? box : nullptr;
  }
  // The user clicks the message's button; true once the box is gone and the session has taken
  // the answer, the frame active again.
  bool answer(QMessageBox* box, const char* button) {
    auto* b = box->findChild<QPushButton*>(button);
    if (!b) return false;
    xdesk::user_pause();
    if (!xdesk::click(b)) return false;
    return QTest::qWaitFor(
        [&] {
          return p_->message_box() == nullptr && p_->settled() &&
                 QApplication::activeWindow() == p_->frame();
        },
        kClientWaitMs);
  }
  template <typename W = QWidget>
  W* widget(ui::WindowId window, const char* equate) {
    auto* w = qobject_cast<W*>(p_->control(window, equate));
    EXPECT_NE(w, nullptr) << equate;
    return w;
  }
  // Types `text` at the end of the entry and leaves it with Tab, as the user does.
  void type_into(ui::WindowId window, const char* equate, const QString& text) {
    QWidget* entry = widget(window, equate);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(xdesk::click(entry));
    ASSERT_TRUE(xdesk::key("End"));
    ASSERT_TRUE(xdesk::type(text));
    ASSERT_TRUE(xdesk::key("Tab"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p_->settled(); }, kClientWaitMs));
  }

  std::unique_ptr<server::test::ServerFixture> server_;
  test_support::TempFolder home_{"tarnuvo-client-x"};
  std::unique_ptr<client::Client> client_;
  QtPresenter* p_ = nullptr;
};

// A changed quotation closed, then Save Record answered Cancel: the form is kept, in front.
TEST_F(ClientOnX, SaveRecordCancelledKeepsTheFormInFront) {
  const ui::WindowId form = change_form("?QUOTATIONS", "Quotations", "?CHANGE_QUOTATION_BUTTON");
  ASSERT_NE(form, 0u);
  type_into(form, "?QUO:NAME", " Ltd");
  // The form's close box, the last button on its title bar.
  QWidget* outer = p_->outer_widget(form);
  ASSERT_NE(outer, nullptr);
  const int bar = outer->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, outer);
  ASSERT_TRUE(xdesk::click_at(outer, QPoint(outer->width() - bar / 2 - 2, bar / 2)));
  QMessageBox* box = wait_message("Do you want to save the changes");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(answer(box, "Cancel"));
  EXPECT_TRUE(in_front_of(*p_, form)) << "after Cancel on Save Record";
  screenshot("x_client_save_record_cancelled");
}

// The same customer changed at another desk while this desk's form is open: OK here says
// "Record Was Not Updated"; after its OK the form is still in front of its greyed list.
TEST_F(ClientOnX, RecordWasNotUpdatedLeavesTheFormInFrontOfItsList) {
  const ui::WindowId form = change_form("?CUSTOMERS", "Customers", "?CHANGE:4");
  ASSERT_NE(form, 0u);
  {
    using server::test::kStep;
    server::test::RemoteUser other(*server_);
    ASSERT_TRUE(other.error().empty()) << other.error();
    const ui::WindowId other_list = other.start("?CUSTOMERS", "Customers");
    ASSERT_NE(other_list, 0u);
    ASSERT_TRUE(other.user->press(other_list, "?CHANGE:4", kStep).ok());
    ui::WindowId other_form = 0;
    ASSERT_TRUE(other.user->wait_window("Record Will Be Changed", kStep, &other_form).ok());
    ASSERT_TRUE(other.user->type(other_form, "?CUS:NAME", "Acme Ltd", kStep).ok());
    ASSERT_TRUE(other.user->press(other_form, "?OK", kStep).ok());
    ASSERT_TRUE(other.user->wait_closed("Record Will Be Changed", kStep).ok());
  }
  type_into(form, "?CUS:NAME", " Inc");
  ASSERT_TRUE(xdesk::click(widget(form, "?OK")));
  QMessageBox* box = wait_message("changed by another station");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(answer(box, "OK"));
  ASSERT_NE(p_->outer_widget(form), nullptr) << "the form closed";
  EXPECT_TRUE(in_front_of(*p_, form)) << "after OK on Record Was Not Updated";
  screenshot("x_client_record_not_updated");
}

// A quotation printed from its list: after OK on "Your new Quotation is ready…", Quotations is
// still in front, not Customers opened before it.
TEST_F(ClientOnX, AfterThePrintIsReadyTheListStaysInFront) {
  ASSERT_NE(start("?CUSTOMERS", "Customers"), 0u);
  const ui::WindowId quotes = start("?QUOTATIONS", "Quotations");
  ASSERT_NE(quotes, 0u);
  // Its printing tab, then Print.
  QWidget* tab = p_->control(quotes, "?TAB2");
  ASSERT_NE(tab, nullptr);
  QTabWidget* tabs = nullptr;
  for (QWidget* w = tab; w && !tabs; w = w->parentWidget()) tabs = qobject_cast<QTabWidget*>(w);
  ASSERT_NE(tabs, nullptr);
  const int index = tabs->indexOf(tab);
  ASSERT_GE(index, 0);
  auto* bar = tabs->findChild<QTabBar*>();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(xdesk::click_at(bar, bar->tabRect(index).center()));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return p_->settled() && widget(quotes, "?PRINT_FRB")->isVisible(); }, kClientWaitMs));
  ASSERT_TRUE(xdesk::click(widget(quotes, "?PRINT_FRB")));
  QMessageBox* box = wait_message("Your new Quotation is ready");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(answer(box, "OK"));
  EXPECT_TRUE(in_front_of(*p_, quotes)) << "after OK on the print's message";
  screenshot("x_client_print_ready");
}

}  // namespace
}  // namespace tarnuvo::present
