// Window stacking and activation on a real X server with a window manager: a form's dialog stays
// in front of its greyed form, the window the user works in stays in front after a nested close,
// and maximised children stay maximised.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <string>

#include "dictionary/records.h"
#include "platform/core/ini.h"
#include "platform/report/engine_globals.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"
#include "printing/output_choice.h"
#include "sales/invoices/payments.h"
#include "x_desktop_support.h"
#include "x_program.h"

namespace tarnuvo::present {
namespace {

using Stacking = XProgram;

// "+" in a changed quotation, a product code, OK: again and again at a user's pace. The dialog
// is each time the active window, in front of its greyed form, and its OK adds the line. The
// suite plays 20 rounds; the soak (`ctest -L soak`) plays 300, through TARNUVO_STACKING_ROUNDS.
TEST_F(Stacking, AddingProductIsNeverBehindItsGreyedForm) {
  ASSERT_TRUE(add("Currency", {"CUR:Currency=USD"}));
  ASSERT_TRUE(add("Units", {"UNI:Unit=pcs"}));
  ASSERT_TRUE(add("Products", {"PRO:Product_Code=CH1", "PRO:Item=Chair", "PRO:UnitPrice=10.00"}));
  ASSERT_TRUE(add("Quotes", {"QUO:Name=Acme", "QUO:Currency=USD"}));
  ASSERT_NE(ui::start("Quotations", 25000), 0);
  const ui::WindowId quotes = wait_window("Quotations");
  ASSERT_NE(quotes, 0u);
  ASSERT_TRUE(xdesk::click(widget(quotes, "?CHANGE_QUOTATION_BUTTON")));
  ui::WindowId form = wait_window("Record Will Be Changed");
  ASSERT_NE(form, 0u);
  auto* lines = widget<QTableWidget>(form, "?LIST:3");
  ASSERT_NE(lines, nullptr);
  int rounds = qEnvironmentVariableIntValue("TARNUVO_STACKING_ROUNDS");
  if (rounds <= 0) rounds = 20;
  for (int round = 1; round <= rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    xdesk::user_pause();
    ASSERT_TRUE(xdesk::click(widget(form, "?ASSISTED_INSERT")));
    ui::WindowId dialog = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          dialog = presenter_->find_window("Adding product");
          return dialog != 0 && presenter_->window_widget(dialog)->isVisible();
        },
        kProgramWaitMs))
        << "no \"Adding product\"";
    xdesk::user_pause();
    ASSERT_TRUE(in_front(dialog));
    QWidget* code = presenter_->control(dialog, "?GLO:PRODUCT_CODE");
    ASSERT_NE(code, nullptr);
    ASSERT_TRUE(xdesk::click(code));
    ASSERT_TRUE(xdesk::type("CH1"));
    xdesk::user_pause();
    ASSERT_TRUE(in_front(dialog));
    if (round == 1) screenshot("x_adding_product");
    ASSERT_TRUE(xdesk::click(presenter_->control(dialog, "?OK")));
    if (!QTest::qWaitFor([&] { return presenter_->find_window("Adding product") == 0; },
                         kProgramWaitMs)) {
      QWidget* ok = presenter_->control(dialog, "?OK");
      QWidget* at = xdesk::in_front_at(ok);
      screenshot("x_adding_product_stayed");
      FAIL()
          << "\"Adding product\" stayed; at OK: "
          << (at ? at->metaObject()->className() + std::string(" ") + at->objectName().toStdString()
                 : "none")
          << " box: "
          << (presenter_->message_box() ? presenter_->message_box()->text().toStdString() : "none")
          << " code: " << qobject_cast<QLineEdit*>(code)->text().toStdString()
          << " in front: " << ::testing::PrintToString(bool(in_front(dialog))) << " focus: "
          << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                          : "none");
    }
    ASSERT_TRUE(settle());
    ASSERT_EQ(values("Quote_Details", "QDET:Item").size(), static_cast<size_t>(round))
        << "OK added no line";
    ASSERT_TRUE(in_front(form));
  }
}

// Windows of three threads; the drop-down's insert form of a payment opened and closed: the
// payment form the user works in stays in front, not another thread's window.
TEST_F(Stacking, ANestedCloseKeepsTheUsersWindowInFront) {
  ASSERT_TRUE(add("Currency", {"CUR:Currency=USD"}));
  ASSERT_TRUE(add("Payment_Methods", {"PME:METHOD=Cash"}));
  ASSERT_TRUE(add("Invoices", {"IN:Name=Acme", "IN:Currency=USD"}));
  ASSERT_NE(ui::start("Quotations", 25000), 0);
  ASSERT_NE(wait_window("Quotations"), 0u);
  ASSERT_NE(ui::start("Invoicing", 25000), 0);
  ASSERT_NE(wait_window("Invoices"), 0u);
  ASSERT_NE(ui::start(
                [] {
                  IN.Invoice_Number = 1;
                  sales::Payments();
                },
                25000),
            0);
  const ui::WindowId payments = wait_window("Payments");
  ASSERT_NE(payments, 0u);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(in_front(payments));
    ASSERT_TRUE(xdesk::click(widget(payments, "?INSERT:4")));
    const ui::WindowId form = wait_window("Record Will Be Added");
    ASSERT_NE(form, 0u);
    ASSERT_TRUE(in_front(form));
    xdesk::user_pause();
    ASSERT_TRUE(xdesk::click(widget(form, "?PME:METHOD")));
    ASSERT_TRUE(xdesk::type("Card" + QString::number(round)));
    ASSERT_TRUE(xdesk::key("Tab"));
    ui::WindowId method = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          method = presenter_->find_window("Record Will Be Added");
          return method != form && method != 0 && settle() &&
                 presenter_->window_widget(method)->isEnabled();
        },
        kProgramWaitMs))
        << "the methods' insert form did not open";
    ASSERT_TRUE(in_front(method));
    xdesk::user_pause();
    ASSERT_TRUE(xdesk::click(widget(method, "?OK")));
    // The form takes clicks again once it is enabled, not as soon as the one over it is gone.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return settle() && presenter_->find_window("Record Will Be Added") == form &&
                 presenter_->window_widget(form)->isEnabled();
        },
        kProgramWaitMs));
    EXPECT_TRUE(in_front(form)) << "after the methods' form closed";
    xdesk::user_pause();
    ASSERT_TRUE(xdesk::click(widget(form, "?CANCEL")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          if (QMessageBox* box = presenter_->message_box()) {
            if (auto* yes = box->findChild<QPushButton*>("Yes")) xdesk::click(yes);
          }
          return settle() && presenter_->find_window("Record Will Be Added") == 0;
        },
        kProgramWaitMs));
    EXPECT_TRUE(in_front(payments)) << "after the payment form closed";
  }
}

// The children maximised: a child closed, a lookup opened and closed, the others stay maximised.
TEST_F(Stacking, MaximisedChildrenStayMaximisedAfterANestedClose) {
  ASSERT_TRUE(add("Currency", {"CUR:Currency=USD"}));
  ASSERT_TRUE(add("Customers", {"CUS:Name=Acme"}));
  ASSERT_TRUE(add("Quotes", {"QUO:Name=Acme", "QUO:Currency=USD"}));
  ASSERT_NE(ui::start("Quotations", 25000), 0);
  const ui::WindowId quotes = wait_window("Quotations");
  ASSERT_NE(quotes, 0u);
  QWidget* quotes_outer = presenter_->outer_widget(quotes);
  // The user maximises it: a double click on its title bar.
  ASSERT_TRUE(xdesk::click_at(quotes_outer, QPoint(quotes_outer->width() / 2, 8), 2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return quotes_outer->isMaximized(); }, kProgramWaitMs))
      << "a double click on the title bar did not maximise";
  ASSERT_NE(ui::start("Invoicing", 25000), 0);
  const ui::WindowId invoices = wait_window("Invoices");
  ASSERT_NE(invoices, 0u);
  ASSERT_NE(ui::start("Customers", 25000), 0);
  const ui::WindowId customers = wait_window("Customers");
  ASSERT_NE(customers, 0u);
  auto all_maximised = [&](std::initializer_list<ui::WindowId> windows) {
    std::string normal;
    for (ui::WindowId w : windows) {
      QWidget* outer = presenter_->outer_widget(w);
      if (!outer || !outer->isMaximized()) {
        normal += " \"" + (outer ? outer->windowTitle().toStdString() : std::string("?")) + "\"";
      }
    }
    return normal.empty() ? ::testing::AssertionSuccess()
                          : ::testing::AssertionFailure() << "not maximised:" << normal;
  };
  ASSERT_TRUE(all_maximised({quotes, invoices, customers}));
  ASSERT_TRUE(xdesk::click(widget(customers, "?CLOSE")));
  ASSERT_TRUE(wait_gone("Customers"));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(all_maximised({quotes, invoices})) << "after a child closed";
  EXPECT_TRUE(in_front(invoices));
  // A form of the quotations and its customer lookup.
  presenter_->mdi_area()->setActiveSubWindow(
      qobject_cast<QMdiSubWindow*>(presenter_->outer_widget(quotes)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return in_front(quotes); }, kProgramWaitMs));
  ASSERT_TRUE(xdesk::click(widget(quotes, "?CHANGE_QUOTATION_BUTTON")));
  const ui::WindowId form = wait_window("Record Will Be Changed");
  ASSERT_NE(form, 0u);
  EXPECT_TRUE(all_maximised({quotes, invoices, form}));
  ASSERT_TRUE(xdesk::click(widget(form, "?CALLLOOKUP")));
  const ui::WindowId lookup = wait_window("Customers");
  ASSERT_NE(lookup, 0u) << "no customer lookup";
  EXPECT_TRUE(all_maximised({quotes, invoices, form, lookup}));
  ASSERT_TRUE(xdesk::key("Escape"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return settle() && presenter_->window_widget(lookup) == nullptr; }, kProgramWaitMs))
      << "Esc did not close the lookup";
  EXPECT_TRUE(all_maximised({quotes, invoices, form})) << "after the lookup closed";
  screenshot("x_maximised_after_lookup");
  EXPECT_TRUE(in_front(form));
}

// The output choice over a window, then the save dialog of its thread: while the dialog asks,
// the window it was chosen for stays in front, not another thread's.
TEST_F(Stacking, TheOutputChoiceHandsTheFrontBackToItsWindowBeforeTheSaveDialog) {
  ASSERT_NE(ui::start("Quotations", 25000), 0);
  ASSERT_NE(wait_window("Quotations"), 0u);
  IniFile ini(folder_ / "Tarnuvo.INI");
  printing::OutputSelector selector;
  selector.QPLUGIN = printing::standard_targets();
  selector.INIMANAGER = &ini;
  selector.SECTION = "Print_Quotations";
  report::FRB.SKIPPREVIEW.store(0);
  std::atomic<bool> done{false};
  ASSERT_NE(ui::start(
                [&] {
                  ui::Window w("Printing_Window", "Printing");
                  w.button("?GO", "Go");
                  if (!w.open()) return;
                  w.flush();
                  if (printing::ChooseOutput(selector, true) == 1) {
                    ui::file_dialog("Save the RTF", "RTF files|*.rtf", true, "q.rtf");
                  }
                  done = true;
                },
                0),
            0);
  const ui::WindowId choice = wait_window("Please select an Output");
  ASSERT_NE(choice, 0u);
  const ui::WindowId window = presenter_->find_window("Printing");
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(in_front(choice));
  ASSERT_TRUE(xdesk::click_at(widget(choice, "?LPLUGINCHOICE:Radio2"), QPoint(6, 8)));
  xdesk::user_pause();
  ASSERT_TRUE(xdesk::click(widget(choice, "?BOK")));
  QWidget* save = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (save = presenter_->dialog(ui::DialogKind::File)) && save->isVisible(); },
      kProgramWaitMs))
      << "no save dialog";
  auto* sub = qobject_cast<QMdiSubWindow*>(presenter_->outer_widget(window));
  ASSERT_NE(sub, nullptr);
  // The frame's current child, and on top of the others, whichever top-level window the window
  // manager has activated by now (the dialog, or still the frame).
  QMdiArea* mdi = presenter_->mdi_area();
  EXPECT_EQ(mdi->currentSubWindow(), sub)
      << "current: "
      << (mdi->currentSubWindow() ? mdi->currentSubWindow()->windowTitle().toStdString()
                                  : std::string("none"));
  const QList<QMdiSubWindow*> stacked = mdi->subWindowList(QMdiArea::StackingOrder);
  ASSERT_FALSE(stacked.isEmpty());
  EXPECT_EQ(stacked.last(), sub) << "on top of it is "
                                 << stacked.last()->windowTitle().toStdString();
  // Esc goes where the X focus is: the dialog once the window manager has given it the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(save, kProgramWaitMs))
      << "the save dialog never became the active window";
  ASSERT_TRUE(xdesk::key("Escape"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kProgramWaitMs));
}

}  // namespace
}  // namespace tarnuvo::present
