// The program's own windows at the desktop: real keys and clicks on the real widgets (not on the
// window model), and what the runtime makes of them.
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QWheelEvent>

#include "platform/report/printer.h"
#include "platform/ui/events.h"
#include "platform/ui/runtime.h"
#include "program_support.h"

namespace tarnuvo::present {
namespace {

// The same bound as the other program tests. Waits end early once their condition holds.
constexpr int kWaitMs = kProgramWaitMs;

class DesktopKeys : public ProgramThroughQt {
 protected:
  // Waits until the presenter has settled and the focus is on `w`. This covers focus that the
  // runtime moves only after it has handled a key.
  bool focused(QWidget* w) {
    return QTest::qWaitFor([&] { return settle() && QApplication::focusWidget() == w; }, kWaitMs);
  }
  // Used in failure messages: the focused widget's object name, or "(none)".
  static std::string focus_name() {
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName().toStdString() : "(none)";
  }
  // Returns the first message box the presenter shows, or nullptr after the wait.
  QMessageBox* wait_message() {
    QMessageBox* box = nullptr;
    (void)QTest::qWaitFor([&] { return (box = presenter_->message_box()) != nullptr; }, kWaitMs);
    return box;
  }
};

TEST_F(DesktopKeys, EnterMovesOnAndPressesButtonsCtrlHRestoresAndEscClosesThroughTheSequence) {
  ASSERT_NE(ui::start("Units", 25000), 0);
  ui::WindowId units = wait_window("Units");
  ASSERT_NE(units, 0u);

  // The search box: Enter moves on to the next control.
  auto* query = widget<QLineEdit>(units, "?FUZZYQUERY");
  ASSERT_NE(query, nullptr);
  query->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(settle());
  QTest::keyClicks(query, "k");
  QTest::keyClick(query, Qt::Key_Return);
  // Enter in the search box moves the focus without running the search or clearing the box.
  EXPECT_TRUE(focused(presenter_->control(units, "?FUZZYGO"))) << focus_name();
  EXPECT_EQ(query->text(), "k") << "the typed text stays";

  // A new unit: Enter leaves the entry for the OK button, Enter there presses it.
  QTest::mouseClick(widget(units, "?INSERT:4"), Qt::LeftButton);
  ui::WindowId form = wait_window("Record Will Be Added");
  ASSERT_NE(form, 0u);
  auto* unit = widget<QLineEdit>(form, "?UNI:UNIT");
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(focused(unit));
  QTest::keyClicks(unit, "Zeta Test");
  // Enter in the last entry moves the focus to OK rather than pressing it. The second Enter, on OK
  // itself, presses it.
  QTest::keyClick(unit, Qt::Key_Return);
  auto* ok = widget<QPushButton>(form, "?OK");
  EXPECT_TRUE(focused(ok)) << focus_name();
  EXPECT_EQ(unit->text().trimmed(), "Zeta Test");
  QTest::keyClick(ok, Qt::Key_Return);
  ASSERT_TRUE(wait_gone("Record Will Be Added")) << "Enter on OK presses it";
  // Exactly one unit is stored: the one this form added.
  EXPECT_EQ(values("Units", "UNI:Unit"), std::vector<std::string>{"Zeta Test"});

  // The next new unit: Ctrl+H puts back the last one entered.
  ASSERT_TRUE(wait_window("Units"));
  QTest::mouseClick(widget(units, "?INSERT:4"), Qt::LeftButton);
  form = wait_window("Record Will Be Added");
  ASSERT_NE(form, 0u);
  unit = widget<QLineEdit>(form, "?UNI:UNIT");
  ASSERT_TRUE(focused(unit));
  // The new form starts empty. Ctrl+H then brings back the last value entered in this field.
  EXPECT_EQ(unit->text().trimmed(), "");
  QTest::keyClick(unit, Qt::Key_H, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return unit->text().trimmed() == "Zeta Test"; }, kWaitMs))
      << unit->text().toStdString();

  // Esc asks to close: the form has a change, so its save question comes; No closes it and
  // its reserved record goes.
  unit->selectAll();
  // Replacing the text gives the form a change, which is what makes Esc ask the save question.
  QTest::keyClicks(unit, "kg");
  QTest::keyClick(unit, Qt::Key_Escape);
  QMessageBox* box = wait_message();
  ASSERT_NE(box, nullptr) << "Esc asked no save question";
  EXPECT_TRUE(box->text().contains("Do you want to save the changes to this record?"));
  QTest::mouseClick(box->findChild<QPushButton*>("No"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Record Will Be Added"));
  // After No, the stored units are still only the first one, so the form's reserved record was not
  // kept.
  EXPECT_EQ(values("Units", "UNI:Unit"), std::vector<std::string>{"Zeta Test"});

  // Esc in the list closes the list.
  ASSERT_TRUE(wait_window("Units"));
  auto* list = widget<QTableWidget>(units, "?BROWSE:1");
  list->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(settle());
  // With no form open, Esc on the list closes the list's own window.
  QTest::keyClick(list, Qt::Key_Escape);
  EXPECT_TRUE(wait_gone("Units"));
}

TEST_F(DesktopKeys, EnterMovesFromEntryToEntryTabLeavesATextAndEnterInAFullTextGoesDown) {
  ASSERT_NE(ui::start("Products", 25000), 0);
  ui::WindowId products = wait_window("Products");
  ASSERT_NE(products, 0u);
  QTest::mouseClick(widget(products, "?INSERT:4"), Qt::LeftButton);
  ui::WindowId form = wait_window("Record Will Be Added");
  ASSERT_NE(form, 0u);
  // Entry to entry: what is typed after Enter goes into the next one.
  auto* code = widget<QLineEdit>(form, "?PRO:PRODUCT_CODE");
  ASSERT_TRUE(focused(code));
  QTest::keyClicks(code, "Zeta Test");
  QTest::keyClick(code, Qt::Key_Return);
  auto* item = widget<QLineEdit>(form, "?PRO:ITEM");
  ASSERT_TRUE(focused(item)) << focus_name();
  QTest::keyClicks(item, "XYZ");
  QTest::keyClick(item, Qt::Key_Return);
  // A second Enter passes on from ?PRO:ITEM to the unit control, and each entry keeps the text
  // typed into it.
  EXPECT_TRUE(focused(presenter_->control(form, "?UNI:UNIT"))) << focus_name();
  EXPECT_EQ(code->text().trimmed(), "Zeta Test");
  EXPECT_EQ(item->text().trimmed(), "XYZ");

  auto* description = widget<QPlainTextEdit>(form, "?PRO:DESCRIPTION:2");
  ASSERT_NE(description, nullptr);
  description->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(focused(description));
  QTest::keyClicks(description, "one");
  // Tab leaves the multi-line text rather than typing a tab character into it.
  QTest::keyClick(description, Qt::Key_Tab);
  EXPECT_TRUE(focused(presenter_->control(form, "?PRO:UNITPRICE"))) << focus_name();
  EXPECT_EQ(description->toPlainText(), "one") << "no tab character typed";

  // Four lines shown: Enter starts lines while there is room, then, with the cursor on the
  // first line, goes to the start of the second.
  description->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(focused(description));
  // The cursor is put at the end, so each Enter below starts a new line after "one".
  QTextCursor end = description->textCursor();
  end.movePosition(QTextCursor::End);
  description->setTextCursor(end);
  // Each Enter adds a line while fewer than four lines are shown, giving four lines after three
  // presses.
  for (const char* line : {"two", "three", "four"}) {
    QTest::keyClick(description, Qt::Key_Return);
    ASSERT_TRUE(settle());
    QTest::keyClicks(description, line);
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return settle() && description->toPlainText() == "one\ntwo\nthree\nfour"; }, kWaitMs))
      << description->toPlainText().toStdString();
  QTextCursor first = description->textCursor();
  // Position 1 lies inside "one" on the first line.
  first.setPosition(1);  // o|ne
  description->setTextCursor(first);
  QTest::keyClick(description, Qt::Key_Return);
  // "one\n" is four characters (o 0, n 1, e 2, newline 3), so position 4 is the start of "two".
  // Enter moved the cursor down instead of breaking the line.
  EXPECT_TRUE(QTest::qWaitFor([&] { return settle() && description->textCursor().position() == 4; },
                              kWaitMs))
      << "cursor at " << description->textCursor().position();
  EXPECT_EQ(description->toPlainText(), "one\ntwo\nthree\nfour");
  EXPECT_EQ(QApplication::focusWidget(), description);
  // On the last line Enter moves on.
  QTextCursor last = description->textCursor();
  // With the cursor on the last of the four lines, Enter leaves the text for the unit price.
  last.movePosition(QTextCursor::End);
  description->setTextCursor(last);
  QTest::keyClick(description, Qt::Key_Return);
  EXPECT_TRUE(focused(presenter_->control(form, "?PRO:UNITPRICE"))) << focus_name();
}

// Enter on a step's date, then typing at once: the text lands in Contact Type, not on the
// calendar button beside the date (where the space would open the calendar and the text be lost).
// Tab still reaches the calendar.
TEST_F(DesktopKeys, EnterOnTheStepsDatePassesTheCalendarButtonTabReachesIt) {
  // The project is added before the window starts, so the list has a row for the insert to add a
  // step under.
  ASSERT_TRUE(add("Projects", {"PROJ:Project_Number=1", "PROJ:ProjectTitle=New warehouse"}));
  ASSERT_NE(ui::start("Projects", 25000), 0);
  ui::WindowId projects = wait_window("Projects");
  ASSERT_NE(projects, 0u);
  QTest::mouseClick(widget(projects, "?INSERT"), Qt::LeftButton);
  ui::WindowId step = wait_window("Record Will Be Added");
  ASSERT_NE(step, 0u);
  auto* date = widget<QLineEdit>(step, "?STEP:DATE");
  auto* contact = widget<QLineEdit>(step, "?STEP:CONTACTTYPE");
  QWidget* calendar = widget(step, "?CALENDAR");
  ASSERT_TRUE(date && contact && calendar);
  // Three rounds show that Enter skips the calendar button every time, not only on the first pass.
  for (int round = 0; round < 3; ++round) {
    QTest::mouseClick(date, Qt::LeftButton);
    ASSERT_TRUE(focused(date)) << focus_name();
    QTest::keyClick(date, Qt::Key_Return);
    ASSERT_TRUE(focused(contact)) << "round " << round << ": " << focus_name();
    contact->selectAll();
    QTest::keyClicks(contact, "Site visit");
    ASSERT_TRUE(settle());
    EXPECT_EQ(contact->text().trimmed(), "Site visit");
    // No calendar dialog opened: the typed space in "Site visit" went into the entry.
    EXPECT_EQ(presenter_->dialog(ui::DialogKind::Calendar), nullptr) << "the calendar opened";
  }
  QTest::mouseClick(date, Qt::LeftButton);
  ASSERT_TRUE(focused(date));
  // Tab from the date, unlike Enter, stops on the calendar button.
  QTest::keyClick(date, Qt::Key_Tab);
  EXPECT_TRUE(focused(calendar)) << "Tab reaches the calendar: " << focus_name();
  QTest::mouseClick(widget(step, "?OK"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Record Will Be Added"));
  // One step was stored, holding the last text typed.
  EXPECT_EQ(values("Steps", "STEP:ContactType"), std::vector<std::string>{"Site visit"});
  QTest::mouseClick(widget(projects, "?CLOSE"), Qt::LeftButton);
  EXPECT_TRUE(wait_gone("Projects"));
}

TEST_F(DesktopKeys, AUnitTypedIntoTheProductsDropDownIsStoredAndANewOneRunsItsInsertForm) {
  // "pcs" exists before the form opens, so typing it into the drop-down selects a stored unit.
  ASSERT_TRUE(add("Units", {"UNI:Unit=pcs"}));
  ASSERT_NE(ui::start("Products", 25000), 0);
  ui::WindowId products = wait_window("Products");
  ASSERT_NE(products, 0u);
  QTest::mouseClick(widget(products, "?INSERT:4"), Qt::LeftButton);
  ui::WindowId form = wait_window("Record Will Be Added");
  ASSERT_NE(form, 0u);
  auto* code = widget<QLineEdit>(form, "?PRO:PRODUCT_CODE");
  ASSERT_TRUE(focused(code));
  QTest::keyClicks(code, "P-1");
  auto* unit = widget<QComboBox>(form, "?UNI:UNIT");
  ASSERT_NE(unit, nullptr);
  unit->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(focused(unit));
  QTest::keyClicks(unit, "pcs");
  // Tab leaves the drop-down, and the typed text is taken as its value.
  QTest::keyClick(unit, Qt::Key_Tab);
  ASSERT_TRUE(settle());
  EXPECT_EQ(unit->currentText().trimmed(), "pcs");
  QTest::mouseClick(widget(form, "?OK"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Record Will Be Added"));
  EXPECT_EQ(values("Products", "PRO:UNIT"), std::vector<std::string>{"pcs"});

  // A unit the catalog lacks: its form opens with the text typed.
  ASSERT_TRUE(wait_window("Products"));
  QTest::mouseClick(widget(products, "?INSERT:4"), Qt::LeftButton);
  form = wait_window("Record Will Be Added");
  ASSERT_NE(form, 0u);
  unit = widget<QComboBox>(form, "?UNI:UNIT");
  unit->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(focused(unit));
  // "box" is not among the stored units, so leaving the drop-down opens the units' insert form.
  QTest::keyClicks(unit, "box");
  QTest::keyClick(unit, Qt::Key_Tab);
  ui::WindowId unit_form = 0;
  // The units form has the same title as the product form, so it is told apart as a window of that
  // title other than `form`.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        unit_form = presenter_->find_window("Record Will Be Added");
        return unit_form != form && unit_form != 0 && settle();
      },
      kWaitMs))
      << "the units form did not open";
  auto* new_unit = widget<QLineEdit>(unit_form, "?UNI:UNIT");
  ASSERT_NE(new_unit, nullptr);
  EXPECT_EQ(new_unit->text().trimmed(), "box");
  QTest::mouseClick(widget(unit_form, "?OK"), Qt::LeftButton);
  // After OK on the units form, the window with that title is the product form again.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return settle() && presenter_->find_window("Record Will Be Added") == form; },
      kWaitMs));
  // Both units are stored, the new one after "pcs".
  EXPECT_EQ(values("Units", "UNI:Unit"), (std::vector<std::string>{"pcs", "box"}));
  EXPECT_EQ(unit->currentText().trimmed(), "box");
}

TEST_F(DesktopKeys, SpinArrowsKeysAndTheWheelStepTheQuantityAndTheSubtotalFollows) {
  // One quote line is seeded with quantity 2 at 100.00 each, so its subtotal starts at 200.00.
  ASSERT_TRUE(add("Currency", {"CUR:Currency=USD"}));
  ASSERT_TRUE(add("Units", {"UNI:Unit=pcs"}));
  ASSERT_TRUE(add("Quotes", {"QUO:Name=Acme", "QUO:Currency=USD"}));
  ASSERT_TRUE(add("Quote_Details",
                  {"QDET:Quote_Number=1", "QDET:Item=Chair", "QDET:Unit=pcs", "QDET:Qnty=2",
                   "QDET:UnitPrice=100.00", "QDET:SubTotal=200.00", "QDET:Currency=USD"}));
  ASSERT_NE(ui::start("Quotations", 25000), 0);
  ui::WindowId quotes = wait_window("Quotations");
  ASSERT_NE(quotes, 0u);
  QTest::mouseClick(widget(quotes, "?CHANGE_QUOTATION_BUTTON"), Qt::LeftButton);
  ui::WindowId quote = wait_window("Record Will Be Changed");
  ASSERT_NE(quote, 0u);
  auto* lines = widget<QTableWidget>(quote, "?LIST:3");
  ASSERT_NE(lines, nullptr);
  // The line list fills after the window shows, so the click waits for a first cell.
  ASSERT_TRUE(QTest::qWaitFor([&] { return lines->rowCount() > 0 && lines->item(0, 0); }, kWaitMs));
  QTest::mouseClick(lines->viewport(), Qt::LeftButton, {},
                    lines->visualItemRect(lines->item(0, 0)).center());
  ASSERT_TRUE(settle());
  QTest::mouseClick(widget(quote, "?CHANGE"), Qt::LeftButton);
  ui::WindowId line = 0;
  // The line's form has the quote form's title, so it is told apart as a different window.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        line = presenter_->find_window("Record Will Be Changed");
        return line != quote && line != 0 && settle();
      },
      kWaitMs));
  auto* qnty = widget<QAbstractSpinBox>(line, "?QDET:QNTY");
  auto* subtotal = widget<QLineEdit>(line, "?QDET:SUBTOTAL");
  ASSERT_NE(qnty, nullptr);
  ASSERT_NE(subtotal, nullptr);
  EXPECT_TRUE(qnty->buttonSymbols() != QAbstractSpinBox::NoButtons) << "a spin box has arrows";
  // Waits until both the quantity and the recomputed subtotal show the wanted text; the subtotal
  // is shown with a currency sign.
  auto follows = [&](const char* want_qnty, const char* want_subtotal) {
    return QTest::qWaitFor(
        [&] {
          return settle() && qnty->text().trimmed() == want_qnty &&
                 subtotal->text().trimmed() == want_subtotal;
        },
        kWaitMs);
  };
  // The up arrow, at the right end of the box's upper half.
  QTest::mouseClick(qnty, Qt::LeftButton, {}, QPoint(qnty->width() - 4, 3));
  EXPECT_TRUE(follows("3", "$300.00"))
      << qnty->text().toStdString() << " " << subtotal->text().toStdString();
  qnty->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(settle());
  // Up takes 3 to 4 ($400.00), then two Downs take 4 to 2 ($200.00).
  QTest::keyClick(qnty, Qt::Key_Up);
  EXPECT_TRUE(follows("4", "$400.00")) << qnty->text().toStdString();
  QTest::keyClick(qnty, Qt::Key_Down);
  QTest::keyClick(qnty, Qt::Key_Down);
  EXPECT_TRUE(follows("2", "$200.00")) << qnty->text().toStdString();
  QPoint middle = qnty->rect().center();
  // An angle delta of -120 is one wheel notch toward the user, a single step down: 2 to 1, so
  // $100.00.
  QWheelEvent wheel(middle, qnty->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(qnty, &wheel);
  EXPECT_TRUE(follows("1", "$100.00")) << qnty->text().toStdString();
}

// Tests on the program's frame window and its menu items, using the base constructed with `true`.
class ProgramFrame : public ProgramThroughQt {
 protected:
  ProgramFrame() : ProgramThroughQt(true) {}
  // The about window opens over the frame just after it shows, for three seconds, and the frame
  // takes no menu choice meanwhile: returns once the frame has taken input alone for a second.
  void wait_frame_alone(ui::WindowId frame) {
    // The timer restarts whenever find_window("") finds a window or the frame is disabled. The
    // wait passes once a full second goes by without either, and allows twice the usual bound
    // because the about window alone stays three seconds.
    QElapsedTimer alone;
    alone.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          if (presenter_->find_window("") != 0 || !presenter_->window_widget(frame)->isEnabled())
            alone.restart();
          return alone.elapsed() >= 1000;
        },
        2 * kWaitMs));
  }
};

TEST_F(ProgramFrame, TheFrameTakesItsBackupKeysButNotEnter) {
  ui::WindowId frame = presenter_->frame_window();
  ASSERT_NE(frame, 0u);
  // The frame's alert keys hold Ctrl+B and Ctrl+N exactly once each, and no Enter.
  std::vector<int> keys = presenter_->alert_keys(frame);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), ui::key::Enter), 0)
      << "the frame has no Enter acting as Tab";
  EXPECT_EQ(std::count(keys.begin(), keys.end(), ui::key::Ctrl | 'B'), 1);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), ui::key::Ctrl | 'N'), 1);
}

// "Backup Now!" (Ctrl+N) while the Backup Manager is open: the frame's status line names the new
// archive, and the open manager lists it without being reopened.
TEST_F(ProgramFrame, BackupNowSaysSoInTheStatusLineAndTheOpenManagerListsIt) {
  const ui::WindowId frame = wait_window("Tarnuvo");
  ASSERT_NE(frame, 0u);
  wait_frame_alone(frame);
  // Ctrl+B on the frame opens the Backup Manager. Its list is read before any new archive is made.
  QTest::keyClick(presenter_->frame(), Qt::Key_B, Qt::ControlModifier);
  const ui::WindowId manager = wait_window("Backup Manager");
  ASSERT_NE(manager, 0u);
  auto* archives = widget<QTableWidget>(manager, "?ARCHIVES");
  ASSERT_NE(archives, nullptr);
  ASSERT_TRUE(settle());
  const QStringList before = shown(archives);
  QStatusBar* status = presenter_->frame()->statusBar();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The status line is cleared first, so the wait sees only this round's message.
    status->clearMessage();
    QWidget* focus = QApplication::focusWidget();
    // The key goes to whichever widget has the focus, inside the open manager, falling back on the
    // frame. Ctrl+N must work from there.
    QTest::keyClick(focus ? focus : presenter_->frame(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->currentMessage().startsWith("Backup now: "); },
                                kWaitMs))
        << "nothing said; status: " << status->currentMessage().toStdString();
    const QString said = status->currentMessage();
    // The third space-separated word, less its last character. For example, "Backup now:
    // Backup_x.zip; 3 files …" gives "Backup_x.zip;", then "Backup_x.zip".
    const QString archive = said.section(' ', 2, 2).chopped(1);
    EXPECT_TRUE(archive.startsWith("Backup_") && archive.endsWith(".zip")) << archive.toStdString();
    // The data files not made yet are counted in the user's words, not named.
    EXPECT_TRUE(said.contains(QRegularExpression(
        "; (1 file that does not exist yet was|[0-9]+ files that do not exist yet were) skipped$")))
        << said.toStdString();
    // The skipped files are only counted; none is named in the message.
    EXPECT_FALSE(said.contains("SIE_")) << said.toStdString();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return settle() && shown(archives).contains(archive); }, kWaitMs))
        << archive.toStdString() << " not listed: " << shown(archives).join(", ").toStdString();
    // Each round adds exactly one archive to the list the manager shows.
    EXPECT_EQ(shown(archives).size(), before.size() + round);
    // The user's next action clears it.
    QTest::mouseClick(archives->viewport(), Qt::LeftButton, {},
                      archives->visualRect(archives->model()->index(0, 0)).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->currentMessage().isEmpty(); }, kWaitMs))
        << "still said: " << status->currentMessage().toStdString();
  }
  QTest::mouseClick(widget(manager, "?CLOSE"), Qt::LeftButton);
  EXPECT_TRUE(wait_gone("Backup Manager"));
}

// "Print Setup ..." of the frame's File menu: the printer dialog proposes the current printer,
// the keys choose another, and it becomes the one proposed; the frame takes input meanwhile.
TEST_F(ProgramFrame, PrintSetupChoosesThePrinterTheNextPrintProposes) {
  // Two file printers that write into the test folder, giving the dialog two known choices.
  report::add_file_printer("Desk Printer A", (folder_ / "a.pdf").string());
  report::add_file_printer("Desk Printer B", (folder_ / "b.pdf").string());
  const ui::WindowId frame = wait_window("Tarnuvo");
  ASSERT_NE(frame, 0u);
  wait_frame_alone(frame);
  QAction* setup = presenter_->action(frame, "?PRINTSETUP");
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->text(), "&Print Setup ...");
  setup->trigger();
  QDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return (dialog = qobject_cast<QDialog*>(presenter_->dialog(ui::DialogKind::Printer)));
      },
      kWaitMs));
  EXPECT_EQ(dialog->windowTitle(), "Print Setup");
  auto* printers = dialog->findChild<QComboBox*>("Printer");
  ASSERT_NE(printers, nullptr);
  // The dialog opens proposing the printer that is current now.
  EXPECT_EQ(printers->currentText().toStdString(), report::current_printer());
  EXPECT_TRUE(presenter_->window_widget(frame)->isEnabled()) << "the frame takes input meanwhile";
  printers->setFocus();
  // End moves to the last entry of the combo box, which the test expects to be Desk Printer B.
  QTest::keyClick(printers, Qt::Key_End);
  EXPECT_EQ(printers->currentText(), "Desk Printer B");
  // Return accepts the dialog. Its choice becomes the current printer, and the dialog goes away.
  QTest::keyClick(printers, Qt::Key_Return);
  EXPECT_TRUE(
      QTest::qWaitFor([] { return report::current_printer() == "Desk Printer B"; }, kWaitMs));
  EXPECT_EQ(presenter_->dialog(ui::DialogKind::Printer), nullptr);
  // The printers added here and the choice made must not carry into later tests.
  report::reset_printers();
}

}  // namespace
}  // namespace tarnuvo::present
