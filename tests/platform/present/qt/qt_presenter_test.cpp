// The desktop presenter on Qt's offscreen platform: window models shown as widgets, and keys and
// clicks on those widgets coming back to the procedure threads as actions.
#include "platform/present/qt/qt_presenter.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "frame_support.h"
#include "platform/core/datetime.h"
#include "platform/data/error_manager.h"
#include "platform/present/qt/qt_picture.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/events.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"
#include "support/lay_out.h"
#include "support/temp_folder.h"

namespace tarnuvo::present {
namespace {

using ui::EventCode;
using ui::Window;

// Every bounded wait in this file uses this one ceiling: QTest::qWaitFor, the presenter's settle
// and ui::end_all_procedures (as std::chrono::milliseconds). Changing it moves all of them
// together.
constexpr int kWaitMs = 10000;  // sanitizer builds are slow; nothing waits it out when all is well

// The QApplication: support/qt_app_environment.cpp.

// What the procedure threads saw, for the test.
class Log {
 public:
  void add(std::string s) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(s));
  }
  // Returns a copy made under the lock, so the caller can walk the lines after the lock is
  // released without racing a later add.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // A linear search for an exact, whole-line match: "ok Crate 12.5" matches only a line with
  // exactly that text, never a longer line that starts with it.
  bool has(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }

 private:
  // Mutable so that the const readers has and lines can still lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Builds a two-way binding over a string the procedure owns. The getter wraps the current text in
// a Value, and the setter stores the Value's text. Both lambdas hold v by reference, so the string
// must outlive the window that keeps the binding; in unit_form both are locals of the same call.
ui::Binding text_var(std::string& v) {
  return ui::Binding{[&v] { return Value(v); },
                     [&v](const Value& x) {
                       // Only the text of the incoming Value is kept. Returning true accepts every
                       // assignment; nothing on this path rejects input.
                       v = x.text();
                       return true;
                     }};
}

// Windows open inside the application frame window, as the program's do; see
// QtPresenterWithoutFrame for windows on their own.
class QtPresenterTest : public ::testing::Test {
 protected:
  // The presenter must exist before open_frame, because the frame procedure's window is shown
  // through it. ASSERT stops the test at once if no frame window appeared within kWaitMs.
  void SetUp() override {
    start_presenter();
    ASSERT_NE(open_frame(), 0u);
  }
  void start_presenter() {
    presenter_ = std::make_unique<QtPresenter>();
    // A fixed 800 by 600 frame gives the tiling, cascading and centring tests a known area on the
    // offscreen platform.
    presenter_->frame()->resize(800, 600);
    // Routes global error messages to the presenter for the length of the test. The previous sink
    // is kept so TearDown can put it back.
    old_sink_ = data::GlobalErrorManager.set_sink(std::make_shared<ui::PresenterMessageSink>());
  }
  // Starts the frame window's procedure and waits until it shows; its events go to frame_log_.
  ui::WindowId open_frame(frametest::FrameOptions options = {}) {
    // The options are copied into the thread's lambda, so this callback is the only way the
    // frame's lines come back. It captures this, so the fixture must outlive the frame thread;
    // TearDown ends every procedure before it resets anything.
    options.log = [this](const std::string& s) { frame_log_.add(s); };
    ui::start([options] { frametest::frame_procedure(options); }, 0);
    (void)QTest::qWaitFor([&] { return presenter_->frame_window() != 0 && presenter_->settled(); },
                          kWaitMs);
    // EXPECT rather than ASSERT, so the helper still returns. A 0 result tells the caller that the
    // frame failed to open.
    EXPECT_NE(presenter_->frame_window(), 0u) << "the frame window did not open";
    return presenter_->frame_window();
  }
  // Order matters here. Procedures end first, so no thread still sends to the presenter or writes
  // into a test's Log. Only then is the presenter destroyed and the old sink restored.
  void TearDown() override {
    EXPECT_TRUE(ui::end_all_procedures(std::chrono::milliseconds(kWaitMs)))
        << "a procedure thread did not end";
    // Any error the presenter collected fails the test. gtest evaluates the streamed front() only
    // when the check fails, that is, only when errors() holds at least one entry.
    EXPECT_TRUE(presenter_->errors().empty()) << presenter_->errors().front();
    presenter_.reset();
    data::GlobalErrorManager.set_sink(old_sink_);
  }

  // Waits (bounded) until a window with this title is open and its thread blocks for input.
  ui::WindowId wait_window(std::string_view title) {
    ui::WindowId id = 0;
    (void)QTest::qWaitFor([&] { return (id = presenter_->find_window(title)) != 0; }, kWaitMs);
    EXPECT_NE(id, 0u) << "no window \"" << title << "\"";
    return id;
  }
  template <typename W = QWidget>
  W* widget(ui::WindowId window, std::string_view equate) {
    // qobject_cast gives nullptr both when no control has that equate and when the control is
    // another widget class, so W states the expected kind. The default, QWidget, accepts any
    // control.
    auto* w = qobject_cast<W*>(presenter_->control(window, equate));
    EXPECT_NE(w, nullptr) << "no widget of the right kind for " << equate;
    return w;
  }
  // True once the presenter reports settled, false after kWaitMs. Tests call it after an input so
  // that the procedure's answer has reached the widgets before they are inspected.
  bool settle() {
    return QTest::qWaitFor([&] { return presenter_->settled(); }, kWaitMs);
  }
  bool wait_log(const Log& log, const std::string& line) {
    return QTest::qWaitFor([&] { return log.has(line); }, kWaitMs);
  }

  // Created in start_presenter and reset in TearDown, only after every procedure thread has ended.
  std::unique_ptr<QtPresenter> presenter_;
  std::shared_ptr<data::MessageSink> old_sink_;
  // Lines logged by the frame procedure, such as "pressed ?Exit" or "close asked"; open_frame
  // wires them here.
  Log frame_log_;
};

// Skips open_frame, so windows opened in these tests have no application frame to live in.
// TearDown is inherited unchanged.
class QtPresenterWithoutFrame : public QtPresenterTest {
 protected:
  void SetUp() override { start_presenter(); }
};

// The widget after `w` that the Tab key stops at.
QWidget* next_tab_stop(QWidget* w) {
  // Qt's focus chain is circular, so the walk stops when it comes back to w. Only widgets that
  // accept Tab focus and are visible within w's top-level window count, as the Tab key itself
  // would. nullptr means no other stop exists.
  for (QWidget* next = w->nextInFocusChain(); next != w; next = next->nextInFocusChain()) {
    if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(w->window())) return next;
  }
  return nullptr;
}

// A unit form: a name and a price, OK and Cancel. OK logs what the variables hold.
void unit_form(Log& log) {
  // Locals of the procedure that the bindings point at, so they live exactly as long as this call
  // and its window.
  std::string name = "Box", price = "1.5";
  Window w("Unit_Form", "Unit Form");
  // The prompt is declared just before its entry. The tests check that the presenter makes the
  // entry the prompt's buddy, so the "&N" mnemonic moves focus to the entry.
  w.prompt("?UNI:Name:Prompt", "&Name:");
  int name_entry = w.entry("?UNI:Name", "@s20").bind(text_var(name));
  w.prompt("?UNI:Price:Prompt", "&Price:");
  // The picture @n7.2 shows the bound "1.5" as "   1.50": seven characters wide, two decimals,
  // padded on the left. The variable itself keeps the unformatted text.
  w.entry("?UNI:Price", "@n7.2").bind(text_var(price));
  w.check("?UNI:Active", "&Active");
  int ok = w.button("?OK", "&OK");
  int cancel = w.button("?Cancel", "Cancel");
  w.display();
  // Asks for focus on the name entry before the window opens.
  // TabLeavesTheEntryAndTheRuntimeGetsTheText waits for that focus.
  w.select(name_entry);
  // If the window fails to open, the procedure returns without logging anything.
  if (!w.open()) return;
  // accept blocks the thread until the next event. Each branch that logs also breaks, so after OK
  // or a close request the window closes when the procedure returns. Cancel ends it the same way
  // but logs nothing.
  while (w.accept()) {
    const ui::Event& e = w.event();
    if (e.code == EventCode::Accepted && e.control == ok) {
      // Logs the bound variables, not the widgets, so the line shows only what the runtime has
      // taken in. For example, after "Crate" and "12.5" are typed and each entry is left, it reads
      // "ok Crate 12.5".
      log.add("ok " + name + " " + price);
      break;
    }
    if (e.code == EventCode::Accepted && e.control == cancel) break;
    if (e.code == EventCode::CloseWindow) {
      log.add("close asked");
      break;
    }
  }
}

TEST_F(QtPresenterTest, WindowIsAnMdiChildWithWidgetsNamedByEquateInDeclaredOrder) {
  Log log;
  ui::start([&] { unit_form(log); }, 0);
  ui::WindowId id = wait_window("Unit Form");
  ASSERT_NE(id, 0u);
  // Exactly one MDI child: the frame is the main window, not a subwindow, so only the form is
  // counted.
  ASSERT_EQ(presenter_->mdi_area()->subWindowList().size(), 1);
  EXPECT_EQ(presenter_->mdi_area()->subWindowList().front()->windowTitle(), "Unit Form");

  auto* name = widget<QLineEdit>(id, "?UNI:Name");
  auto* price = widget<QLineEdit>(id, "?UNI:Price");
  auto* prompt = widget<QLabel>(id, "?UNI:Name:Prompt");
  auto* ok = widget<QPushButton>(id, "?OK");
  ASSERT_TRUE(name && price && prompt && ok);
  EXPECT_EQ(name->text(), "Box");
  EXPECT_EQ(price->text(), "   1.50") << "the model's text, formatted by the picture";
  EXPECT_EQ(prompt->text(), "&Name:");
  EXPECT_EQ(prompt->buddy(), name) << "the prompt's mnemonic leads to its entry";
  EXPECT_EQ(ok->text(), "&OK");
  // Because the object name is the equate, findChild by name and presenter_->control agree, which
  // the next check confirms for ?Cancel.
  EXPECT_EQ(name->objectName(), "?UNI:Name");
  EXPECT_EQ(presenter_->window_widget(id)->findChild<QWidget*>("?Cancel"),
            presenter_->control(id, "?Cancel"));

  // Declared order is name, price, Active, OK. The prompts are labels and take no Tab stop.
  EXPECT_EQ(next_tab_stop(name), price) << "tab order as declared";
  EXPECT_EQ(next_tab_stop(price), widget(id, "?UNI:Active"));
  EXPECT_EQ(next_tab_stop(widget(id, "?UNI:Active")), ok);
}

TEST_F(QtPresenterTest, TypedTextReachesTheVariablesWhenTheUserLeavesTheEntry) {
  Log log;
  ui::start([&] { unit_form(log); }, 0);
  ui::WindowId id = wait_window("Unit Form");
  ASSERT_NE(id, 0u);
  auto* name = widget<QLineEdit>(id, "?UNI:Name");
  auto* price = widget<QLineEdit>(id, "?UNI:Price");
  ASSERT_TRUE(name && price);

  name->setFocus();
  // Selecting all makes the typed text replace "Box" rather than add to it.
  name->selectAll();
  QTest::keyClicks(name, "Crate");
  QTest::keyClick(name, Qt::Key_Return);  // leaves the entry: the text is sent
  // Waits for the runtime to take the name before the price is changed, so the two sends do not
  // overlap.
  ASSERT_TRUE(settle());

  // Selecting all replaces "   1.50" as a whole; otherwise the typed digits would mix with the
  // padded text.
  price->selectAll();
  QTest::keyClicks(price, "12.5");
  QTest::keyClick(price, Qt::Key_Return);
  ASSERT_TRUE(settle());
  // The variable receives "12.5", while the entry shows the picture's form "  12.50". The log line
  // later compares the variable.
  EXPECT_TRUE(QTest::qWaitFor([&] { return price->text() == "  12.50"; }, kWaitMs))
      << "the runtime reformats what was typed; it shows " << price->text().toStdString();

  // OK makes unit_form log and break, so its window goes away once the procedure returns.
  QTest::mouseClick(widget(id, "?OK"), Qt::LeftButton);
  EXPECT_TRUE(wait_log(log, "ok Crate 12.5"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return presenter_->find_window("Unit Form") == 0; }, kWaitMs))
      << "the window goes when its procedure returns";
}

TEST_F(QtPresenterTest, ClosingTheMdiChildAsksItsProcedure) {
  Log log;
  ui::start([&] { unit_form(log); }, 0);
  ui::WindowId id = wait_window("Unit Form");
  ASSERT_NE(id, 0u);
  QMdiSubWindow* sub = presenter_->mdi_area()->subWindowList().front();
  // Closing the subwindow does not remove it by itself. The procedure receives CloseWindow, logs
  // "close asked" and returns, and that return ends the window.
  sub->close();
  EXPECT_TRUE(wait_log(log, "close asked"));
}

// A list window that calls a form on its own thread when ?Call is pressed.
void caller(Log& log) {
  Window w("Caller", "Caller");
  int call = w.button("?Call", "&Call");
  if (!w.open()) return;
  while (w.accept()) {
    if (w.event().code == EventCode::Accepted && w.event().control == call) {
      unit_form(log);
      log.add("back");
    }
    if (w.event().code == EventCode::CloseWindow) break;
  }
}

TEST_F(QtPresenterTest, CalledWindowTakesItsThreadsInputButNotOtherThreads) {
  Log log;
  ui::start([&] { caller(log); }, 0);
  ui::WindowId first = wait_window("Caller");
  ASSERT_NE(first, 0u);
  // A second thread with its own window. Its empty accept loop keeps the window open until
  // TearDown ends all procedures.
  ui::start(
      [&] {
        Window w("Other", "Other");
        w.button("?Other", "Other");
        if (!w.open()) return;
        while (w.accept()) {
        }
      },
      0);
  ui::WindowId other = wait_window("Other");
  ASSERT_NE(other, 0u);

  QTest::mouseClick(widget(first, "?Call"), Qt::LeftButton);
  ui::WindowId form = wait_window("Unit Form");
  ASSERT_NE(form, 0u);
  // Input is blocked per thread: the caller's body is disabled while its form is open, but Other,
  // on another thread, stays enabled.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !presenter_->window_widget(first)->isEnabled(); }, kWaitMs))
      << "the caller takes no input while its form is open";
  EXPECT_TRUE(presenter_->window_widget(form)->isEnabled());
  EXPECT_TRUE(presenter_->window_widget(other)->isEnabled()) << "another thread stays live";

  // Cancel ends unit_form without logging, so "back" is the first line after the call.
  QTest::mouseClick(widget(form, "?Cancel"), Qt::LeftButton);
  EXPECT_TRUE(wait_log(log, "back"));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return presenter_->window_widget(first)->isEnabled(); }, kWaitMs))
      << "the caller takes input again";
}

TEST_F(QtPresenterTest, MessageBoxShowsTheSystemsButtonsAndAnswersThePressedOne) {
  Log log;
  // Atomic because the procedure thread writes it and the test thread reads it.
  std::atomic<int> answered{0};
  ui::start(
      [&] {
        Window w("Units", "Units");
        w.button("?Delete", "&Delete");
        if (!w.open()) return;
        // The window is flushed before ui::message blocks the thread, and the test then finds
        // "Units" while the box is up.
        w.flush();
        // message returns the flag of the pressed button. Button_Yes | Button_No picks the two
        // buttons, and the last argument, Button_No, becomes the default button.
        answered =
            ui::message("Delete this unit?|It cannot be undone.", "Confirm", data::Icon::Question,
                        data::Button_Yes | data::Button_No, data::Button_No);
        log.add("answered");
        while (w.accept()) {
        }
      },
      0);
  ui::WindowId id = wait_window("Units");
  ASSERT_NE(id, 0u);
  QMessageBox* box = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (box = presenter_->message_box()) != nullptr; }, kWaitMs));
  EXPECT_EQ(box->text(), "Delete this unit?\nIt cannot be undone.") << "\"|\" starts a line";
  EXPECT_EQ(box->windowTitle(), "Confirm");
  EXPECT_EQ(box->icon(), QMessageBox::Question);
  QStringList texts;
  for (QAbstractButton* b : box->buttons()) texts << b->text();
  // Exactly two buttons, so the presenter adds none of its own beside the requested ones.
  EXPECT_TRUE(texts.contains("&Yes") && texts.contains("&No") && texts.size() == 2)
      << texts.join(",").toStdString();
  ASSERT_NE(box->defaultButton(), nullptr);
  EXPECT_EQ(box->defaultButton()->text(), "&No");
  EXPECT_FALSE(presenter_->window_widget(id)->isEnabled())
      << "the asking thread's windows take no input while the box is up";

  // Found by the object name "Yes", not by its "&Yes" text.
  QTest::mouseClick(box->findChild<QPushButton*>("Yes"), Qt::LeftButton);
  EXPECT_TRUE(wait_log(log, "answered"));
  // Reading the atomic is safe to check only after the log line appears, because the procedure
  // sets answered before it calls log.add.
  EXPECT_EQ(answered, data::Button_Yes);
  EXPECT_TRUE(QTest::qWaitFor([&] { return presenter_->window_widget(id)->isEnabled(); }, kWaitMs));
  // Once the box is gone, message_box reports nullptr again.
  EXPECT_EQ(presenter_->message_box(), nullptr);
}

TEST_F(QtPresenterTest, QuestionShowsItsOwnButtonsAndAnswersTheirNumbers) {
  Log log;
  std::atomic<int> pressed{-1}, closed{-1};
  ui::start(
      [&] {
        Window w("Quotes", "Quotes");
        w.button("?DISCOUNT", "Discount");
        if (!w.open()) return;
        w.flush();
        // ask takes the button texts as a "|"-separated list and answers the 1-based number of the
        // one pressed. Here 3 names &None as the default. Pressing &Individual answers 2.
        pressed = ui::ask("What kind of discount would you likt to apply?", "Discount",
                          data::Icon::Question, "&General|&Individual|&None", 3);
        log.add("pressed");
        // The same question again, so the second box can be left with Esc rather than a button.
        closed = ui::ask("What kind of discount would you likt to apply?", "Discount",
                         data::Icon::Question, "&General|&Individual|&None", 3);
        log.add("closed");
        while (w.accept()) {
        }
      },
      0);
  ASSERT_NE(wait_window("Quotes"), 0u);
  QMessageBox* box = nullptr;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return (box = presenter_->message_box()) != nullptr; }, kWaitMs));
  EXPECT_EQ(box->windowTitle(), "Discount");
  EXPECT_EQ(box->icon(), QMessageBox::Question);
  QStringList texts;
  for (QAbstractButton* b : box->buttons()) texts << b->text();
  // Sorted because QMessageBox orders buttons by role and style; only which buttons exist is
  // checked.
  texts.sort();
  EXPECT_EQ(texts, QStringList({"&General", "&Individual", "&None"}))
      << "only its own buttons, mnemonics kept: " << texts.join(",").toStdString();
  ASSERT_NE(box->defaultButton(), nullptr);
  EXPECT_EQ(box->defaultButton()->text(), "&None");
  // The object name "Individual" has no "&", while the button's text keeps it.
  QTest::mouseClick(box->findChild<QPushButton*>("Individual"), Qt::LeftButton);
  EXPECT_TRUE(wait_log(log, "pressed"));
  EXPECT_EQ(pressed, 2);

  // The next one closed with Esc, without a choice: its default.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (box = presenter_->message_box()) != nullptr && box->isVisible(); }, kWaitMs));
  // Esc closes the box without a choice. The answer is then the default, 3.
  QTest::keyClick(box, Qt::Key_Escape);
  EXPECT_TRUE(wait_log(log, "closed"));
  EXPECT_EQ(closed, 3);
}

// A list of three rows that logs its events; ScrollDown serves the next page.
void unit_list(Log& log) {
  Window w("Units", "Units");
  // Two columns, Code with declared width 6 and Unit with width 20. The 6 returns below in the
  // ColumnResized check.
  int list = w.list("?List", {{"Code", 6, ui::Align::Left, ""}, {"Unit", 20, ui::Align::Left, ""}});
  // Refills the list with three rows starting at first. page(1) gives codes 1 to 3 and page(11)
  // gives 11 to 13. The second row's Unit cell is always coloured.
  auto page = [&](int first) {
    ui::ControlState& c = w.at(list);
    c.rows.clear();
    for (int i = first; i < first + 3; ++i) {
      ui::Row r;
      r.cells.resize(2);
      r.cells[0].text = std::to_string(i);
      r.cells[1].text = "Unit " + std::to_string(i);
      c.rows.push_back(r);
    }
    // In 00BBGGRR, 0x0000ff has red ff and green and blue 0, so the widget must show QColor(255,
    // 0, 0).
    c.rows[1].cells[1].color = 0x0000ff;  // red
  };
  page(1);
  // scroll places the page within the whole list. The bar shows 40 at first and 60 after the first
  // ScrollDown.
  w.at(list).scroll = 40;
  if (!w.open()) return;
  while (w.accept()) {
    const ui::Event& e = w.event();
    if (e.code == EventCode::CloseWindow) break;
    // Events of other controls are skipped, so the log holds only the list's events.
    if (e.control != list) continue;
    std::string s = ui::event_name(e.code);
    if (e.code == EventCode::Locate) s += " " + e.text;
    if (e.code == EventCode::HeaderPressed || e.code == EventCode::MouseWheel) {
      s += " " + std::to_string(e.number);
    }
    if (e.code == EventCode::ColumnResized) {
      // e.key is compared with 6, the first column's declared width, so dragging column 1 past its
      // width logs "ColumnResized 1 wider".
      s += " " + std::to_string(e.number) + (e.key > 6 ? " wider" : " not wider");
    }
    if (e.key == ui::key::MouseLeft2 || e.key == ui::key::MouseRight)
      s += " " + ui::key_name(e.key);
    // sort_column takes the header number as it arrives. "HeaderPressed 2" sets 2, which the
    // presenter shows as an ascending indicator on section 1, the 0-based second section.
    if (e.code == EventCode::HeaderPressed) w.at(list).sort_column = e.number;
    // Only ScrollDown changes the rows. It serves rows 11 to 13 and moves the bar to 60; every
    // other scroll event is just logged.
    if (e.code == EventCode::ScrollDown) {
      page(11);
      w.at(list).scroll = 60;
    }
    log.add(s);
  }
}

// One column of three rows, the last one selected, that turns by a row at each ScrollDown (Down
// at the page's edge).
void rolling_list() {
  Window w("Rolling", "Rolling");
  int list = w.list("?List", {{"Unit", 20, ui::Align::Left, ""}});
  // Number of the top row. Each ScrollDown adds one, so after n presses the first row reads "Unit
  // n+1".
  int first = 1;
  auto page = [&] {
    ui::ControlState& c = w.at(list);
    c.rows.clear();
    for (int i = first; i < first + 3; ++i) {
      ui::Row r;
      r.cells.resize(1);
      r.cells[0].text = "Unit " + std::to_string(i);
      c.rows.push_back(r);
    }
    // Choice 3 of three rows keeps the last row selected after every refill, so each Down starts
    // at the page's edge again.
    c.choice = 3;
  };
  page();
  if (!w.open()) return;
  // The select comes after open, so the list takes the keyboard once the window is shown.
  w.select(list);
  while (w.accept()) {
    const ui::Event& e = w.event();
    if (e.code == EventCode::CloseWindow) break;
    // Each ScrollDown turns the page by exactly one row: first grows by one and the rows are
    // rebuilt.
    if (e.control == list && e.code == EventCode::ScrollDown) {
      ++first;
      page();
    }
  }
}

// Down held at the page's edge, in a window that is the active one and then in one that is not
// (another window of the desktop in front): every press turns the list by a row, and the list
// keeps the keyboard through all of them.
TEST_F(QtPresenterTest, DownAtThePageEdgeTurnsARowEachTimeAndTheListKeepsTheKeyboard) {
  ui::start([] { rolling_list(); }, 0);
  ui::WindowId id = wait_window("Rolling");
  ASSERT_NE(id, 0u);
  auto* table = widget<QTableWidget>(id, "?List");
  ASSERT_NE(table, nullptr);
  // The frame must be the active window before any of its widgets can hold the keyboard focus.
  presenter_->frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(presenter_->frame()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, kWaitMs));
  // A plain top-level widget on the same desktop. It takes activation away from the frame in the
  // second pass.
  QWidget other;
  other.resize(200, 100);
  other.show();
  // Counts the expected top row across both passes. With 25 presses in each, the last check
  // expects "Unit 51".
  int first = 1;
  for (const bool active : {true, false}) {
    SCOPED_TRACE(active ? "the list's window active" : "another window active");
    if (!active) {
      other.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }
    for (int press = 0; press < 25; ++press) {
      QTest::keyClick(table, Qt::Key_Down);
      const QString top = "Unit " + QString::number(++first);
      // settle inside the condition makes each press's answer arrive before the top row is
      // compared. Without it a press could be checked against the previous page.
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return settle() && table->item(0, 0) && table->item(0, 0)->text() == top; },
          kWaitMs))
          << "press " << press << " did not turn the list to " << top.toStdString();
      // focusWidget of the list's window is used rather than hasFocus, because while another
      // window is active no widget in the frame has focus.
      EXPECT_EQ(table->window()->focusWidget(), table) << "press " << press;
    }
  }
  // Back in front, hasFocus can be checked directly again.
  presenter_->frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(presenter_->frame()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, kWaitMs))
      << "back in front, the list has the keyboard";
}

// Sends a vertical wheel event of 120 units per notch, one standard wheel step in Qt's angle
// delta, at the widget's centre. Positive notches are a turn up, and the event is delivered at
// once with sendEvent.
void send_wheel(QWidget* to, int notches) {
  QPointF at(to->width() / 2.0, to->height() / 2.0);
  QWheelEvent e(at, to->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(to, &e);
}

// One step of the list test: a label for the trace, an action on the table or the runtime's scroll
// bar, and the line the procedure must log.
struct ListCase {
  const char* what;
  std::function<void(QTableWidget*, QScrollBar*)> act;
  const char* event;  // what the procedure sees
};

TEST_F(QtPresenterTest, ListShowsItsPageAndSendsEveryWayOfMovingIt) {
  Log log;
  ui::start([&] { unit_list(log); }, 0);
  ui::WindowId id = wait_window("Units");
  ASSERT_NE(id, 0u);
  auto* table = widget<QTableWidget>(id, "?List");
  // The scroll bar is a control of its own that the presenter keeps apart from the table. The
  // table's own bar is switched off.
  QScrollBar* bar = presenter_->scroll_bar(id, "?List");
  ASSERT_TRUE(table && bar);
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Unit");
  EXPECT_TRUE(table->horizontalHeaderItem(1)->textAlignment() & Qt::AlignLeft)
      << "a header sits over its column's text";
  EXPECT_EQ(table->item(1, 1)->text(), "Unit 2");
  EXPECT_EQ(table->item(1, 1)->foreground().color(), QColor(255, 0, 0)) << "00BBGGRR";
  EXPECT_EQ(bar->value(), 40) << "the bar shows where the page lies";
  EXPECT_EQ(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff)
      << "the page is all the table holds; only the runtime scrolls";
  EXPECT_FALSE(table->horizontalHeader()->isSortIndicatorShown()) << "no header order yet";

  // key builds an action that clicks one key on the table; bar_action builds one that triggers a
  // slider action on the runtime's bar.
  auto key = [](Qt::Key k) { return [k](QTableWidget* t, QScrollBar*) { QTest::keyClick(t, k); }; };
  auto bar_action = [](QAbstractSlider::SliderAction a) {
    return [a](QTableWidget*, QScrollBar* b) { b->triggerAction(a); };
  };
  // Centre of a row's first cell in viewport coordinates, where mouse and context-menu events are
  // delivered.
  auto cell_centre = [](QTableWidget* t, int row) {
    return t->visualItemRect(t->item(row, 0)).center();
  };
  // The cases run in order on one open list. None of them pages it, so rows 1 to 3 stay in place
  // until the Down after the loop.
  const ListCase cases[] = {
      {"Up", key(Qt::Key_Up), "ScrollUp"},
      {"PgDn", key(Qt::Key_PageDown), "PageDown"},
      {"PgUp", key(Qt::Key_PageUp), "PageUp"},
      {"Home", key(Qt::Key_Home), "ScrollTop"},
      {"End", key(Qt::Key_End), "ScrollBottom"},
      {"a typed letter", [](QTableWidget* t, QScrollBar*) { QTest::keyClicks(t, "p"); },
       "Locate P"},
      {"wheel up", [](QTableWidget* t, QScrollBar*) { send_wheel(t->viewport(), 2); },
       "MouseWheel 2"},
      {"wheel down", [](QTableWidget* t, QScrollBar*) { send_wheel(t->viewport(), -1); },
       "MouseWheel -1"},
      {"bar page down", bar_action(QAbstractSlider::SliderPageStepAdd), "PageDown"},
      {"bar step up", bar_action(QAbstractSlider::SliderSingleStepSub), "ScrollUp"},
      {"bar to the top", bar_action(QAbstractSlider::SliderToMinimum), "ScrollTop"},
      {"header",
       [](QTableWidget* t, QScrollBar*) {
         QHeaderView* h = t->horizontalHeader();
         // Clicks 5 pixels into the second section, which reaches the procedure as HeaderPressed
         // 2: header numbers arrive 1-based.
         QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                           QPoint(h->sectionViewportPosition(1) + 5, h->height() / 2));
       },
       "HeaderPressed 2"},
      {"right button",
       [&](QTableWidget* t, QScrollBar*) {
         QPoint at = cell_centre(t, 2);
         // A context-menu event with reason Mouse, as a right click produces, on the third row.
         // The procedure sees a NewSelection carrying the key MouseRight.
         QContextMenuEvent e(QContextMenuEvent::Mouse, at, t->viewport()->mapToGlobal(at));
         QApplication::sendEvent(t->viewport(), &e);
       },
       "NewSelection MouseRight"},
      {"click",
       [&](QTableWidget* t, QScrollBar*) {
         // A plain left click on the second row, which logs NewSelection with no key name after
         // it.
         QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell_centre(t, 1));
       },
       "NewSelection"},
      {"double click",
       [&](QTableWidget* t, QScrollBar*) {
         // As a real mouse sends it: a click, then the second press as a double click.
         QPoint at = cell_centre(t, 0);
         QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
         QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, at);
         // The release closes the press begun as a double click, so no button is left held for the
         // next case.
         QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, at);
       },
       "Accepted MouseLeft2"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each action runs on the test thread, and the procedure's answer arrives on its own thread,
    // hence the wait.
    c.act(table, bar);
    EXPECT_TRUE(wait_log(log, c.event))
        << "the procedure did not see " << c.event << "; it saw " << log.lines().back();
    // Lets the runtime's answer land before the next action, so each case starts from a settled
    // list.
    ASSERT_TRUE(settle());
  }

  // The only input in this test that pages the list: the procedure answers ScrollDown with rows 11
  // to 13 and scroll 60.
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_TRUE(wait_log(log, "ScrollDown"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 60; }, kWaitMs))
      << "the bar follows the runtime's page";
  EXPECT_EQ(table->item(0, 1)->text(), "Unit 11") << "the next page is shown";
  QHeaderView* header = table->horizontalHeader();
  // The indicator comes from the sort_column that the header case set to 2, shown on section 1 in
  // ascending order.
  EXPECT_TRUE(header->isSortIndicatorShown()) << "the header order the runtime chose";
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

// A window whose procedure asks one dialog and logs the answer, then waits to be closed.
void ask_once(Log& log, const std::function<std::string()>& ask) {
  Window w("Asking", "Asking");
  w.button("?Close", "Close");
  if (!w.open()) return;
  w.flush();
  log.add(ask());
  while (w.accept()) {
  }
}

TEST_F(QtPresenterTest, EndedThreadTakesItsWindowsAndItsMessageBoxAway) {
  Log log;
  ui::start(
      [&] {
        ask_once(log, [] {
          return std::to_string(ui::message("Still there?", "Asking", data::Icon::Question,
                                            data::Button_Yes | data::Button_No, data::Button_Yes));
        });
      },
      0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return presenter_->message_box() != nullptr; }, kWaitMs));
  ASSERT_NE(presenter_->find_window("Asking"), 0u);
  // Procedures must end within the bound even while the thread sits in ui::message. The presenter
  // then removes both the box and the window.
  ASSERT_TRUE(ui::end_all_procedures(std::chrono::milliseconds(kWaitMs)));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return presenter_->message_box() == nullptr && presenter_->find_window("Asking") == 0;
      },
      kWaitMs));
  EXPECT_TRUE(presenter_->mdi_area()->subWindowList().isEmpty());
}

TEST_F(QtPresenterTest, PopupShowsItsItemsAndAnswersTheChosenNumber) {
  Log log;
  ui::start(
      [&] {
        // In the popup string, "|" separates items, "-" is a separator, "~" greys an item out and
        // "+" checks one. Separators are not numbered, so the fourth action, "+Delete", answers
        // item 3.
        ask_once(log,
                 [] { return "item " + std::to_string(ui::popup("Insert|-|~Change|+Delete")); });
      },
      0);
  QMenu* menu = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (menu = qobject_cast<QMenu*>(presenter_->dialog(ui::DialogKind::Popup))); },
      kWaitMs));
  QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 4);
  EXPECT_TRUE(actions[1]->isSeparator());
  // The marker "~" is not part of the shown text.
  EXPECT_EQ(actions[2]->text(), "Change");
  EXPECT_FALSE(actions[2]->isEnabled()) << "\"~\" greys an item out";
  EXPECT_TRUE(actions[3]->isChecked()) << "\"+\" checks an item";
  // trigger() is what choosing the item calls, so the answer goes through the same path as a
  // click.
  actions[3]->trigger();
  EXPECT_TRUE(wait_log(log, "item 3")) << "the separator takes no number";
}

TEST_F(QtPresenterTest, PopupClosedWithoutAChoiceAnswersNothing) {
  Log log;
  ui::start([&] { ask_once(log, [] { return "item " + std::to_string(ui::popup("A|B")); }); }, 0);
  QMenu* menu = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (menu = qobject_cast<QMenu*>(presenter_->dialog(ui::DialogKind::Popup))); },
      kWaitMs));
  // Closing the menu with no action chosen answers 0.
  menu->close();
  EXPECT_TRUE(wait_log(log, "item 0"));
}

TEST_F(QtPresenterTest, FileDialogAnswersThePathOrNothing) {
  Log log;
  ui::start(
      [&] {
        ask_once(log, [] {
          // The filter string alternates a description and a pattern, split by "|". The presenter
          // shows each pair as "Description (pattern)". true here yields a save dialog, and
          // "units.csv" is the proposed name. An empty optional means the dialog was cancelled.
          return ui::file_dialog("Export", "CSV files|*.csv|All files|*.*", true, "units.csv")
              .value_or("cancelled");
        });
      },
      0);
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return (dialog = qobject_cast<QFileDialog*>(presenter_->dialog(ui::DialogKind::File)));
      },
      kWaitMs));
  EXPECT_EQ(dialog->windowTitle(), "Export");
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog->nameFilters(), (QStringList{"CSV files (*.csv)", "All files (*.*)"}));
  // Rejecting answers an empty optional, which value_or turns into "cancelled".
  dialog->reject();
  EXPECT_TRUE(wait_log(log, "cancelled"));
}

TEST_F(QtPresenterTest, CalendarStartsAtTheAskedDayAndAnswersTheChosenOne) {
  Log log;
  ui::start(
      [&] {
        ask_once(log, [] {
          // calendar takes and answers day numbers. The widget works in QDate, so the
          // day_number-to-QDate conversion and its reverse must agree for both checks below to
          // pass.
          auto day = ui::calendar("Quote date", day_number(2025, 3, 15));
          return day ? "day " + std::to_string(*day) : std::string("cancelled");
        });
      },
      0);
  QDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return (dialog = qobject_cast<QDialog*>(presenter_->dialog(ui::DialogKind::Calendar)));
      },
      kWaitMs));
  auto* calendar = dialog->findChild<QCalendarWidget*>();
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->selectedDate(), QDate(2025, 3, 15));
  calendar->setSelectedDate(QDate(2025, 4, 1));
  // The OK button is found by its object name.
  QTest::mouseClick(dialog->findChild<QPushButton*>("OK"), Qt::LeftButton);
  EXPECT_TRUE(wait_log(log, "day " + std::to_string(day_number(2025, 4, 1))));
}

TEST_F(QtPresenterTest, PrinterDialogProposesItsPrinterAndAnswersTheOneChosen) {
  struct Case {
    const char* how;
    const char* answer;
  };
  // Four ways out of the same dialog. Down then Enter picks the printer after the proposed one,
  // and clicking OK keeps the proposed one. Esc and Cancel both answer nothing.
  for (const Case& c : {Case{"Down, Enter", "Warehouse"}, Case{"click OK", "Test Printer"},
                        Case{"Esc", "cancelled"}, Case{"click Cancel", "cancelled"}}) {
    SCOPED_TRACE(c.how);
    Log log;
    ui::start(
        [&] {
          Window w("Asking", "Asking");
          w.button("?Close", "Close");
          if (!w.open()) return;
          w.flush();
          // The proposed index 1 is 0-based: of the three names it selects "Test Printer". The
          // answer is the chosen name, or an empty optional when cancelled.
          log.add(ui::printer_dialog("Print Setup", {"Office", "Test Printer", "Warehouse"}, 1)
                      .value_or("cancelled"));
          // Breaks on CloseWindow, so closing the window at the end of each case ends this thread
          // before the next case starts its own.
          while (w.accept()) {
            if (w.event().code == EventCode::CloseWindow) break;
          }
        },
        0);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return (dialog = qobject_cast<QDialog*>(presenter_->dialog(ui::DialogKind::Printer)));
        },
        kWaitMs));
    ui::WindowId asking = wait_window("Asking");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !presenter_->window_widget(asking)->isEnabled(); }, kWaitMs))
        << "the asking window takes no input while the dialog shows";
    EXPECT_EQ(dialog->windowTitle(), "Print Setup");
    auto* printers = dialog->findChild<QComboBox*>("Printer");
    ASSERT_NE(printers, nullptr);
    EXPECT_EQ(printers->count(), 3);
    EXPECT_EQ(printers->currentText(), "Test Printer") << "the proposed printer is chosen";
    // The label is found through the form layout, which confirms the combo sits in a QFormLayout
    // row whose label is "&Printer:" with the combo as its buddy.
    auto* label = qobject_cast<QLabel*>(dialog->findChild<QFormLayout*>()->labelForField(printers));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "&Printer:");
    EXPECT_EQ(label->buddy(), printers);
    const std::string how = c.how;
    if (how == "Down, Enter") {
      // With TARNUVO_SCREENSHOTS set, the laid-out dialog is saved as a picture in that folder.
      // When it is unset, nothing is written.
      const QString folder = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
      test_support::lay_out();
      if (!folder.isEmpty()) {
        EXPECT_TRUE(dialog->grab().save(folder + "/Printer dialog.png"));
      }
      // Down moves the combo from index 1 to 2, "Warehouse", and Return then accepts the dialog
      // with it.
      QTest::keyClick(printers, Qt::Key_Down);
      EXPECT_EQ(printers->currentText(), "Warehouse");
      QTest::keyClick(printers, Qt::Key_Return);
    } else if (how == "Esc") {
      QTest::keyClick(printers, Qt::Key_Escape);
    } else {
      QTest::mouseClick(dialog->findChild<QPushButton*>(how == "click OK" ? "OK" : "Cancel"),
                        Qt::LeftButton);
    }
    EXPECT_TRUE(wait_log(log, c.answer)) << "answered";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return presenter_->window_widget(asking)->isEnabled(); }, kWaitMs))
        << "the asking window takes input again";
    // Closing and waiting until the window is gone keeps the next case's wait_window from finding
    // this case's "Asking".
    presenter_->outer_widget(asking)->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter_->find_window("Asking") == 0; }, kWaitMs));
  }
}

TEST_F(QtPresenterTest, ModelColoursAndStatesReachTheWidgets) {
  Log log;
  std::atomic<bool> change{false};
  ui::start(
      [&] {
        Window w("Colours", "Colours");
        int name = w.entry("?Name", "@s10");
        w.entry("?Code", "@s4").read_only();
        int go = w.button("?Go", "Go");
        // In 00BBGGRR, 0x00ffff has red ff, green ff and blue 0, which is QColor(255, 255, 0).
        w.at(name).background = 0x00ffff;  // yellow, as a focus highlight sets it
        if (!w.open()) return;
        while (w.accept()) {
          if (w.event().code == EventCode::Accepted && w.event().control == go) {
            // kDefaultColor drops the highlight, and the widget returns to its palette's own base
            // colour.
            w.at(name).background = ui::kDefaultColor;
            // These changes reach the widgets only when the procedure goes back to accept and the
            // presenter receives the model.
            w.at(name).disabled = true;
            w.at(go).hidden = true;
            log.add("changed");
          }
        }
      },
      0);
  ui::WindowId id = wait_window("Colours");
  ASSERT_NE(id, 0u);
  auto* name = widget<QLineEdit>(id, "?Name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->palette().color(QPalette::Base), QColor(255, 255, 0)) << "00BBGGRR";
  EXPECT_TRUE(widget<QLineEdit>(id, "?Code")->isReadOnly());
  QTest::mouseClick(widget(id, "?Go"), Qt::LeftButton);
  ASSERT_TRUE(wait_log(log, "changed"));
  // Waited for, because the disabled state comes from the procedure thread after "changed" is
  // logged.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !name->isEnabled(); }, kWaitMs));
  EXPECT_NE(name->palette().color(QPalette::Base), QColor(255, 255, 0))
      << "the highlight goes when the model drops it";
  EXPECT_TRUE(widget(id, "?Go")->isHidden());
}

// Required entries are tinted, a flagged one turns red, and the mark follows the model: a fault
// here leaves a corrected entry red or hides which entries must be filled.
TEST_F(QtPresenterTest, RequiredAndFlaggedEntriesAreMarkedUntilTheModelClearsThem) {
  Log log;
  ui::start(
      [&] {
        Window w("Marks", "Marks");
        int plain = w.entry("?Plain", "@s10");
        int needed = w.entry("?Needed", "@s10");
        int bad = w.entry("?Bad", "@d6");
        int fix = w.button("?Fix", "Fix");
        w.at(needed).required = true;
        w.at(bad).required = true;
        // bad is both required and flagged. Flagged must change both the base and the text colour
        // beyond the required tint.
        w.at(bad).flagged = true;
        (void)plain;
        if (!w.open()) return;
        while (w.accept()) {
          if (w.event().code == EventCode::Accepted && w.event().control == fix) {
            w.at(bad).flagged = false;
            // An explicit background on a required entry must win over the required tint.
            w.at(needed).background = 0x00ffff;  // a focus highlight wins over the tint
            log.add("fixed");
          }
        }
      },
      0);
  ui::WindowId id = wait_window("Marks");
  ASSERT_NE(id, 0u);
  auto* plain = widget<QLineEdit>(id, "?Plain");
  auto* needed = widget<QLineEdit>(id, "?Needed");
  auto* bad = widget<QLineEdit>(id, "?Bad");
  ASSERT_TRUE(plain && needed && bad);
  // Colours are compared with the unmarked entry rather than fixed values, so the style's palette
  // may choose the tint and the red.
  const QColor normal = plain->palette().color(QPalette::Base);
  EXPECT_NE(needed->palette().color(QPalette::Base), normal) << "required is not shown";
  EXPECT_NE(bad->palette().color(QPalette::Base), needed->palette().color(QPalette::Base))
      << "flagged looks like merely required";
  EXPECT_NE(bad->palette().color(QPalette::Text), plain->palette().color(QPalette::Text));
  // Captured so that the check after the fix can demand exactly the required tint.
  const QColor tint = needed->palette().color(QPalette::Base);

  QTest::mouseClick(widget(id, "?Fix"), Qt::LeftButton);
  ASSERT_TRUE(wait_log(log, "fixed"));
  // Lets the model with the cleared flag reach the widgets before the colours are read.
  ASSERT_TRUE(settle());
  // With the flag cleared, the entry must show exactly the tint of a merely required one.
  EXPECT_EQ(bad->palette().color(QPalette::Base), tint) << "still required, no longer flagged";
  EXPECT_EQ(bad->palette().color(QPalette::Text), plain->palette().color(QPalette::Text))
      << "the red stays after the model cleared the flag";
  EXPECT_EQ(needed->palette().color(QPalette::Base), QColor(255, 255, 0));
}

// How a field looks says what it is: an amount stands at the right edge as in the lists, a field
// the user cannot change does not look like an input, and the open list of a highlighted
// drop-down is not painted in the field's highlight.
TEST_F(QtPresenterTest, AmountsStandRightViewFieldsLookReadOnlyAndADropsListKeepsPlainColours) {
  ui::start(
      [&] {
        Window w("Looks", "Looks");
        // The numeric picture @n$-14.2 makes this an amount, which stands at the right; the string
        // picture @s10 leaves the name at the left.
        w.entry("?Amount", "@n$-14.2");
        w.entry("?Name", "@s10");
        w.entry("?Shown", "@s10").read_only();
        int unit = w.drop_combo("?Unit", "@s10", {"kg", "box"});
        w.at(unit).background = 0x00ffff;  // yellow, as the focus highlight sets it
        if (!w.open()) return;
        while (w.accept()) {
        }
      },
      0);
  ui::WindowId id = wait_window("Looks");
  ASSERT_NE(id, 0u);
  auto* amount = widget<QLineEdit>(id, "?Amount");
  auto* name = widget<QLineEdit>(id, "?Name");
  auto* shown = widget<QLineEdit>(id, "?Shown");
  auto* unit = widget<QComboBox>(id, "?Unit");
  ASSERT_TRUE(amount && name && shown && unit);
  EXPECT_TRUE(amount->alignment() & Qt::AlignRight);
  EXPECT_TRUE(name->alignment() & Qt::AlignLeft);
  EXPECT_NE(shown->palette().color(QPalette::Base), name->palette().color(QPalette::Base))
      << "a view-mode field looks editable";
  // The combo itself keeps the model's yellow, while its popup view must keep its own palette.
  EXPECT_EQ(unit->palette().color(QPalette::Base), QColor(255, 255, 0));
  EXPECT_NE(unit->view()->palette().color(QPalette::Base), QColor(255, 255, 0))
      << "the open list is painted in the field's highlight";
}

TEST_F(QtPresenterTest, DropListsAndCombosSendTheChosenOrTypedItem) {
  Log log;
  ui::start(
      [&] {
        Window w("Drops", "Drops");
        w.drop_list("?Currency", {"EUR", "USD", "GBP"});
        w.drop_combo("?Unit", "@s10", {"kg", "box"});
        w.button("?Close", "Close");
        if (!w.open()) return;
        while (w.accept()) {
          const ui::Event& e = w.event();
          // Events with control 0 belong to no control and are skipped, since w.at needs a control
          // id.
          if (e.control == 0) continue;
          const ui::ControlState& c = w.at(e.control);
          if (e.code == EventCode::Accepted || e.code == EventCode::NewSelection) {
            // Logs the equate and the text the runtime holds for the control, for example
            // "?Currency=USD".
            log.add(c.equate + "=" + c.text);
          }
        }
      },
      0);
  ui::WindowId id = wait_window("Drops");
  ASSERT_NE(id, 0u);
  auto* currency = widget<QComboBox>(id, "?Currency");
  auto* unit = widget<QComboBox>(id, "?Unit");
  ASSERT_TRUE(currency && unit);
  EXPECT_EQ(currency->count(), 3);
  EXPECT_FALSE(currency->isEditable());
  EXPECT_TRUE(unit->isEditable());

  // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice.
  // Emitting it lets the presenter see one.
  currency->setCurrentIndex(1);
  emit currency->activated(1);  // as a choice in its list does
  EXPECT_TRUE(wait_log(log, "?Currency=USD"));
  ASSERT_TRUE(settle());
  EXPECT_EQ(currency->currentText(), "USD");

  // The combo's line edit is where typed text goes, and Return there sends it.
  unit->lineEdit()->selectAll();
  QTest::keyClicks(unit->lineEdit(), "crate");
  QTest::keyClick(unit->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(wait_log(log, "?Unit=crate")) << "a combo takes text that is not among its items";
}

TEST_F(QtPresenterTest, MenusAndToolItemsAreActionsThatPressTheirControls) {
  Log log;
  ui::start(
      [&] {
        Window w("Menus", "Menus");
        // Menus nest through callbacks: items declared inside a menu's lambda belong to it, so
        // ?About lies in ?More, inside ?File.
        w.menu("?File", "&File", [&] {
          w.menu_item("?Export", "&Export");
          w.menu("?More", "&More", [&] { w.menu_item("?About", "&About"); });
          // disabled() on the item's builder makes its QAction disabled.
          w.menu_item("?Print", "&Print").disabled();
        });
        // tool_item takes an icon file and a tooltip text. The test reads the tooltip back from
        // the action.
        w.toolbar("?Toolbar", [&] { w.tool_item("?Insert", "insert.ico", "Insert a record"); });
        w.button("?Close", "Close");
        if (!w.open()) return;
        while (w.accept()) {
          // Every Accepted event is logged with its control's equate, whether it came from a menu
          // item, a tool item or the button.
          if (w.event().code == EventCode::Accepted)
            log.add("pressed " + w.at(w.event().control).equate);
        }
      },
      0);
  ui::WindowId id = wait_window("Menus");
  ASSERT_NE(id, 0u);
  QAction* file = presenter_->action(id, "?File");
  QAction* about = presenter_->action(id, "?About");
  QAction* print = presenter_->action(id, "?Print");
  QAction* insert = presenter_->action(id, "?Insert");
  ASSERT_TRUE(file && about && print && insert);
  EXPECT_EQ(file->text(), "&File");
  EXPECT_NE(file->menu(), nullptr);
  EXPECT_EQ(about->objectName(), "?About");
  EXPECT_FALSE(print->isEnabled());
  EXPECT_EQ(insert->toolTip(), "Insert a record");
  EXPECT_NE(presenter_->window_widget(id)->findChild<QMenuBar*>(), nullptr)
      << "a window's menus are its own menu bar";

  // trigger() is what a click on a menu item or tool button calls, so both reach the procedure
  // this way.
  about->trigger();
  EXPECT_TRUE(wait_log(log, "pressed ?About"));
  insert->trigger();
  EXPECT_TRUE(wait_log(log, "pressed ?Insert"));
}

TEST_F(QtPresenterTest, WheelOutsideListsNamesTheControlUnderThePointer) {
  Log log;
  ui::start(
      [&] {
        Window w("Wheel", "Wheel");
        w.entry("?Name", "@s10");
        w.button("?Close", "Close");
        if (!w.open()) return;
        while (w.accept()) {
          const ui::Event& e = w.event();
          if (e.code != EventCode::MouseWheel) continue;
          // e.control is 0 when no control lies under the pointer, and the procedure logs "none".
          log.add("wheel " + std::to_string(e.number) + " " +
                  (e.control ? w.at(e.control).equate : std::string("none")));
        }
      },
      0);
  ui::WindowId id = wait_window("Wheel");
  ASSERT_NE(id, 0u);
  QWidget* body = presenter_->window_widget(id);
  // As Qt hands it on: an entry does not take the wheel, so its window body gets it.
  auto wheel_at = [body](QPointF at, int notches) {
    // The same 120 units per notch as send_wheel, but always delivered to the window body at a
    // point in its coordinates.
    QWheelEvent e(at, body->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(body, &e);
  };
  QWidget* name = widget(id, "?Name");
  // The entry's centre, mapped into the body's coordinates, because the event goes to the body.
  wheel_at(QPointF(name->mapTo(body, name->rect().center())), -1);
  EXPECT_TRUE(wait_log(log, "wheel -1 ?Name"));
  QPointF corner(body->width() - 2.0, body->height() - 2.0);  // below every control
  // Confirms the corner is empty, so "none" means that no control was hit rather than a missed
  // one.
  ASSERT_EQ(body->childAt(corner.toPoint()), nullptr);
  wheel_at(corner, 2);
  EXPECT_TRUE(wait_log(log, "wheel 2 none"));
}

// A button the runtime gives the focus (Enter moving on, a form opening on its OK) shows the
// focus mark, as one reached by Tab does: the user sees what Enter or the space will press.
TEST_F(QtPresenterTest, AButtonTheRuntimeFocusesShowsTheFocusMark) {
  ui::start(
      [&] {
        Window w("Marked", "Marked");
        w.button("?First", "Go");
        int second = w.button("?Second", "Go");
        if (!w.open()) return;
        // The select comes after open, so ?Second gets the focus from the runtime rather than from
        // Tab.
        w.select(second);
        while (w.accept()) {
        }
      },
      0);
  ui::WindowId id = wait_window("Marked");
  ASSERT_NE(id, 0u);
  // Focus, and so the focus mark, shows only inside the active window.
  presenter_->frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(presenter_->frame()));
  QWidget* first = widget(id, "?First");
  QWidget* second = widget(id, "?Second");
  ASSERT_TRUE(QTest::qWaitFor([&] { return second->hasFocus(); }, kWaitMs));
  // Equal sizes make the two grabbed images comparable, so any difference comes from how they are
  // painted.
  ASSERT_EQ(first->size(), second->size());
  // The message describes the failure and prints only when both images are equal.
  EXPECT_NE(first->grab().toImage(), second->grab().toImage())
      << "the focused button looks like the other";
}

TEST_F(QtPresenterTest, TabLeavesTheEntryAndTheRuntimeGetsTheText) {
  Log log;
  ui::start([&] { unit_form(log); }, 0);
  ui::WindowId id = wait_window("Unit Form");
  ASSERT_NE(id, 0u);
  presenter_->frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(presenter_->frame()));
  auto* name = widget<QLineEdit>(id, "?UNI:Name");
  ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, kWaitMs))
      << "the model's focus is on the name";
  name->selectAll();
  QTest::keyClicks(name, "Tray");
  // Tab both moves the focus on and makes the entry send "Tray". The price keeps its bound "1.5",
  // as the final log line shows.
  QTest::keyClick(name, Qt::Key_Tab);
  EXPECT_TRUE(widget(id, "?UNI:Price")->hasFocus());
  ASSERT_TRUE(settle());
  // Tab passes Price and Active, leaving the focus on OK.
  QTest::keyClick(widget(id, "?UNI:Price"), Qt::Key_Tab);
  QTest::keyClick(widget(id, "?UNI:Active"), Qt::Key_Tab);
  ASSERT_TRUE(widget(id, "?OK")->hasFocus());
  // Space presses the focused button, just as a click would.
  QTest::keyClick(widget(id, "?OK"), Qt::Key_Space);
  EXPECT_TRUE(wait_log(log, "ok Tray 1.5"));
}

TEST_F(QtPresenterTest, ClipboardRequestPutsTheTextOnTheDesktopsClipboard) {
  Log log;
  ui::start(
      [&] {
        ask_once(log, [] {
          // Called on the procedure thread. The test reads the clipboard in a bounded wait rather
          // than at once after "copied".
          ui::set_clipboard("UNI-0042 box");
          return std::string("copied");
        });
      },
      0);
  ASSERT_TRUE(wait_log(log, "copied"));
  EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::clipboard()->text() == "UNI-0042 box"; },
                              kWaitMs));
}

// --- The application frame ---------------------------------------------------------------------

QStringList visible_menus(QMainWindow* frame) {
  QStringList out;
  for (QAction* a : frame->menuBar()->actions()) {
    if (a->isVisible()) out << a->text();
  }
  return out;
}

TEST_F(QtPresenterTest, FrameWindowIsTheMainWindowWithItsOwnMenusToolbarAndWallpaper) {
  ui::WindowId frame = presenter_->frame_window();
  QMainWindow* main = presenter_->frame();
  EXPECT_EQ(main->windowTitle(), "Tarnuvo");
  // Checks only that an icon is set, not which picture it shows.
  EXPECT_FALSE(main->windowIcon().isNull()) << "velmarind.ico from the resources";
  EXPECT_EQ(presenter_->outer_widget(frame), main);
  // The frame is the QMainWindow itself, so the MDI area is still empty.
  EXPECT_TRUE(presenter_->mdi_area()->subWindowList().isEmpty()) << "the frame is no MDI child";
  EXPECT_EQ(visible_menus(main),
            (QStringList{"&File", "&Edit", "&Administrator", "&Window", "&Help"}))
      << "its menus in declared order, in place of the built-in ones";

  QAction* exit = presenter_->action(frame, "?Exit");
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->objectName(), "?Exit");
  EXPECT_EQ(exit->statusTip(), "Leave the program") << "the tooltip is the status-bar text";
  // The frame's separators are actions too, reachable by their equates.
  for (const char* separator : {"?Sep1", "?Sep2"}) {
    ASSERT_NE(presenter_->action(frame, separator), nullptr);
    EXPECT_TRUE(presenter_->action(frame, separator)->isSeparator()) << separator;
  }
  exit->showStatusText(main->menuBar());  // as an open menu does for the item under the mouse
  EXPECT_EQ(main->statusBar()->currentMessage(), "Leave the program");

  auto* bar = main->findChild<QToolBar*>("?Toolbar");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisibleTo(main));
  // Six actions as the frame procedure declares them, separators included if it adds any.
  EXPECT_EQ(bar->actions().size(), 6);
  QAction* products = presenter_->action(frame, "?Products");
  ASSERT_NE(products, nullptr);
  EXPECT_FALSE(products->icon().isNull()) << "My_Products.jpg";
  EXPECT_EQ(products->toolTip(), "My products");
  EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly) << "picture buttons, no text";
  EXPECT_TRUE(bar->styleSheet().contains("blue_bg.jpg")) << "the toolbar's background picture";
  EXPECT_FALSE(presenter_->mdi_area()->background().texture().isNull()) << "the wallpaper";

  // Frame actions reach the frame procedure, which logs them into frame_log_.
  products->trigger();
  EXPECT_TRUE(wait_log(frame_log_, "pressed ?Products"));
  exit->trigger();
  EXPECT_TRUE(wait_log(frame_log_, "pressed ?Exit"));
}

TEST_F(QtPresenterTest, ClosingTheMainWindowAsksTheFrameAndOnlyItsEndTakesTheMainWindowAway) {
  ASSERT_TRUE(settle());
  // Ending every procedure ends the frame's too. Its id returns to 0, the main window hides, and
  // its declared menus and toolbar go, leaving the built-in &Window menu.
  ASSERT_TRUE(ui::end_all_procedures(std::chrono::milliseconds(kWaitMs)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return presenter_->frame_window() == 0; }, kWaitMs));
  EXPECT_FALSE(presenter_->frame()->isVisible()) << "the frame window's end hides it";
  EXPECT_EQ(visible_menus(presenter_->frame()), QStringList{"&Window"}) << "built-in menu back";
  EXPECT_EQ(presenter_->frame()->findChild<QToolBar*>("?Toolbar"), nullptr);

  frametest::FrameOptions stay;  // a frame that does not let itself be closed
  stay.allow_close = false;
  ui::WindowId frame = open_frame(stay);
  ASSERT_NE(frame, 0u);
  EXPECT_TRUE(presenter_->frame()->isVisible());
  // close() on the main window only asks. With allow_close false the procedure keeps its window,
  // so the frame stays visible and keeps the same id.
  presenter_->frame()->close();
  EXPECT_TRUE(wait_log(frame_log_, "close asked"));
  // Lets the procedure's answer to the close request be applied before visibility is checked.
  ASSERT_TRUE(settle());
  EXPECT_TRUE(presenter_->frame()->isVisible()) << "the frame's procedure decides";
  EXPECT_EQ(presenter_->frame_window(), frame);
}

TEST_F(QtPresenterTest, MaximizedFrameShowsMaximisedAndFollowsItsModel) {
  // The frame opened by SetUp is ended first, so a new one can open with the maximized option.
  ASSERT_TRUE(ui::end_all_procedures(std::chrono::milliseconds(kWaitMs)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return presenter_->frame_window() == 0; }, kWaitMs));
  frametest::FrameOptions big;
  big.maximized = true;
  ui::WindowId frame = open_frame(big);
  ASSERT_NE(frame, 0u);
  EXPECT_TRUE(presenter_->frame()->isMaximized());
  presenter_->action(frame, "?Maximize")->trigger();  // the procedure turns it off
  EXPECT_TRUE(QTest::qWaitFor([&] { return !presenter_->frame()->isMaximized(); }, kWaitMs));
}

TEST_F(QtPresenterTest, WindowMenuTilesAndCascadesTheChildrenAndStillPresses) {
  Log log;
  ui::start([&] { unit_form(log); }, 0);
  ui::start([&] { caller(log); }, 0);
  ASSERT_NE(wait_window("Unit Form"), 0u);
  ASSERT_NE(wait_window("Caller"), 0u);
  ui::WindowId frame = presenter_->frame_window();
  QList<QMdiSubWindow*> subs = presenter_->mdi_area()->subWindowList();
  ASSERT_EQ(subs.size(), 2);

  // ?TILE comes from the frame procedure. The geometry is checked at once, so the tiling is done
  // on the GUI thread when triggered, and the press also reaches the procedure.
  presenter_->action(frame, "?TILE")->trigger();
  EXPECT_FALSE(subs[0]->geometry().intersects(subs[1]->geometry())) << "tiled side by side";
  EXPECT_TRUE(wait_log(frame_log_, "pressed ?TILE"));

  presenter_->action(frame, "?CASCADE")->trigger();
  EXPECT_TRUE(subs[0]->geometry().intersects(subs[1]->geometry())) << "stacked";
  EXPECT_NE(subs[0]->pos(), subs[1]->pos());
  EXPECT_TRUE(wait_log(frame_log_, "pressed ?CASCADE"));

  // Both are minimised first, so ?ARRANGE lines their icons up along the bottom of the viewport.
  subs[0]->showMinimized();
  subs[1]->showMinimized();
  presenter_->action(frame, "?ARRANGE")->trigger();
  const int bottom = presenter_->mdi_area()->viewport()->height();
  // QRect::bottom() is one less than the bottom edge, hence + 1 when compared with the viewport
  // height.
  EXPECT_EQ(subs[0]->geometry().bottom() + 1, bottom) << "minimised at the bottom";
  EXPECT_EQ(subs[1]->geometry().bottom() + 1, bottom);
  EXPECT_FALSE(subs[0]->geometry().intersects(subs[1]->geometry())) << "side by side";
  EXPECT_TRUE(wait_log(frame_log_, "pressed ?ARRANGE"));
}

TEST_F(QtPresenterWithoutFrame, WindowOpenedWithoutAFrameIsATopLevelWindowOfItsOwn) {
  Log log;
  ui::start([&] { unit_form(log); }, 0);
  ui::WindowId id = wait_window("Unit Form");
  ASSERT_NE(id, 0u);
  QWidget* own = presenter_->outer_widget(id);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->isWindow());
  EXPECT_TRUE(own->isVisible());
  EXPECT_EQ(own->windowTitle(), "Unit Form");
  EXPECT_TRUE(presenter_->mdi_area()->subWindowList().isEmpty());
  // No frame ever opened, so the main window stays hidden.
  EXPECT_FALSE(presenter_->frame()->isVisible());
  EXPECT_NE(widget<QLineEdit>(id, "?UNI:Name"), nullptr) << "the same body as an MDI child";

  own->close();
  EXPECT_TRUE(wait_log(log, "close asked"));
  // Closing asks the procedure, as it does for an MDI child, and the window goes when unit_form
  // returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return presenter_->find_window("Unit Form") == 0; }, kWaitMs));
}

// A thread's messages reach the presenter one at a time: a called window may show before the
// message that names it its thread's input window. The user's click and keys in it meanwhile
// are theirs: they reach its entry and go to its thread, and the form under it takes no input.
TEST(QtPresenterMessages, AWindowTakesInputAsSoonAsItShowsNotWhenItsThreadNamesItTop) {
  // Uses no fixture and no procedure thread. The presenter is fed messages by hand, so their order
  // is set exactly, and its callback collects every UserAction it sends.
  std::vector<ui::UserAction> sent;
  QtPresenter p([&](const ui::FromPresenter& m) {
    if (const auto* a = std::get_if<ui::UserAction>(&m)) sent.push_back(*a);
  });
  p.frame()->resize(800, 600);
  // Builds a bare control state with only its id, type and equate set.
  auto control = [](int id, ui::ControlType type, const char* equate) {
    ui::ControlState c;
    c.id = id;
    c.type = type;
    c.equate = equate;
    return c;
  };
  // Every window built here has an entry ?CODE with id 1 and a button ?OK with id 2, focus on
  // control 1, and lies modal over window over (0 for none).
  auto window = [&](ui::WindowId id, int thread, const char* title, ui::WindowId over) {
    ui::WindowState w;
    w.id = id;
    w.thread = thread;
    w.title = title;
    w.modal_over = over;
    w.focus = 1;
    w.controls = {control(1, ui::ControlType::Entry, "?CODE"),
                  control(2, ui::ControlType::Button, "?OK")};
    return w;
  };
  // The frame is window 1 on thread 1. The form on thread 7 opens inside it as an MDI child.
  ui::WindowState frame;
  frame.id = 1;
  frame.thread = 1;
  frame.frame = true;
  p.receive(ui::WindowOpened{frame});
  p.receive(ui::TopWindow{1, 1});
  // The form's sequence is complete: opened, named top for thread 7, and ThreadWaiting for thread
  // 7.
  p.receive(ui::WindowOpened{window(2, 7, "Form", 0)});
  p.receive(ui::TopWindow{7, 2});
  p.receive(ui::ThreadWaiting{7, 0});
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.window_widget(2) && p.window_widget(2)->isVisible(); },
                              kWaitMs));
  // "Adding product" over the form; the message naming it top has not come yet.
  p.receive(ui::WindowOpened{window(3, 7, "Adding product", 2)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.window_widget(3) && p.window_widget(3)->isVisible(); },
                              kWaitMs));
  auto* code = qobject_cast<QLineEdit*>(p.control(3, "?CODE"));
  ASSERT_NE(code, nullptr);
  // The click gives the entry the focus before any typing.
  QTest::mouseClick(code, Qt::LeftButton);
  QTest::keyClicks(code, "CH1");
  EXPECT_EQ(code->text(), "CH1") << "the typed text did not reach the shown window's entry";
  // The message describes the failure and prints only if the form under the new window is still
  // enabled.
  EXPECT_FALSE(p.window_widget(2)->isEnabled()) << "the form under it still takes input";
  EXPECT_EQ(p.mdi_area()->activeSubWindow(), p.outer_widget(3));
  QTest::mouseClick(p.control(3, "?OK"), Qt::LeftButton);
  std::vector<std::string> got;
  for (const ui::UserAction& a : sent) {
    // Only window 3's actions count: Type for the entry's text and Press for a control, whose id 2
    // is ?OK.
    if (a.window == 3 && a.kind == ui::ActionKind::Type) got.push_back("type " + a.text);
    if (a.window == 3 && a.kind == ui::ActionKind::Press) {
      got.push_back("press " + std::to_string(a.control));
    }
  }
  EXPECT_EQ(got, (std::vector<std::string>{"type CH1", "press 2"}));
  // The thread names it top, as it has been all along: what the user typed stays.
  p.receive(ui::TopWindow{7, 3});
  p.receive(ui::ThreadWaiting{7, 0});
  // processEvents applies the late messages before the checks that the typed text survived them.
  QCoreApplication::processEvents();
  EXPECT_EQ(code->text(), "CH1");
  EXPECT_TRUE(p.window_widget(3)->isEnabled());
}

// --- Pictures ------------------------------------------------------------------------------------

TEST(FindResource, CurrentFolderFirstThenResourcesAndUnknownNamesAreEmpty) {
  namespace fs = std::filesystem;
  // The current folder changes for this test, because local names are looked up there first, and
  // it is restored at the end.
  const fs::path old = fs::current_path();
  const test_support::TempFolder temp("tarnuvo-qt-resources");
  const fs::path& here = temp.path();
  fs::create_directories(here / "sub");
  std::ofstream(here / "cb.png") << "local";
  std::ofstream(here / "sub" / "mine.png") << "local";
  fs::current_path(here);
  // ob.png is looked up first to learn the built-in folder, which several cases compare against.
  const std::string ours = find_resource("ob.png");
  ASSERT_FALSE(ours.empty()) << "the built-in resources folder";
  const fs::path folder = fs::path(ours).parent_path();
  struct Case {
    const char* name;
    std::string found;
  };
  const Case cases[] = {
      {"cb.png", (here / "cb.png").string()},     // the current folder wins
      {".\\cb.png", (here / "cb.png").string()},  // ".\" is the current folder
      {"sub\\mine.png", (here / "sub" / "mine.png").string()},
      {"~ob.png", ours},  // "~": built in
      {"OB.PNG", ours},   // letter case aside
      {"~calen.ico", (folder / "calen.ico").string()},
      {"no-such-picture.png", ""},
      {"", ""},
      {"~", ""},
  };
  // Each name must give exactly this path string, or "" when nothing matches, including the empty
  // name and a lone "~".
  for (const Case& c : cases) EXPECT_EQ(find_resource(c.name), c.found) << c.name;
  fs::current_path(old);
}

TEST(FindResource, EnvironmentNamesTheResourcesFolder) {
  namespace fs = std::filesystem;
  const test_support::TempFolder temp("tarnuvo-qt-elsewhere");
  const fs::path& elsewhere = temp.path();
  std::ofstream(elsewhere / "only-here.png") << "x";
  // setenv and unsetenv are POSIX. While the variable is set, its folder replaces the built-in one
  // for lookups.
  setenv("TARNUVO_RESOURCES", elsewhere.c_str(), 1);
  EXPECT_EQ(find_resource("only-here.png"), (elsewhere / "only-here.png").string());
  EXPECT_EQ(find_resource("ob.png"), "") << "the built-in folder is not looked in then";
  unsetenv("TARNUVO_RESOURCES");
  // Once unset, the file is not found, because the temporary folder is not the current folder
  // here.
  EXPECT_EQ(find_resource("only-here.png"), "");
}

// Every picture the program names exists and Qt reads it.
TEST(FindResource, EveryPictureOfTheProgramLoads) {
  // Each name must resolve to a file that QPixmap decodes, so a missing file and a file Qt cannot
  // read both fail, with the name in the message.
  for (const char* name : {"cb.png",
                           "ob.png",
                           "db.png",
                           "ab.png",
                           "canb.png",
                           "xb.png",
                           "vb.png",
                           "searchb.png",
                           "sb.png",
                           "cancelsb.png",
                           "pb.png",
                           "apply.png",
                           "ins_adv.png",
                           "discountb.png",
                           "to_invoice.png",
                           "payments.png",
                           "clone.png",
                           "clipboard.png",
                           "User-Message.png",
                           "Duplicate.png",
                           "calen.ico",
                           "velmarind.ico",
                           "inv_small.ico",
                           "clientes_small.ico",
                           "picture_small.ico",
                           "ok.ico",
                           "hand.cur",
                           "My_Products.jpg",
                           "quotations.jpg",
                           "customers.jpg",
                           "invoicing.jpg",
                           "my_suppliers.jpg",
                           "projects.jpg",
                           "blue_bg.jpg",
                           "Wallpaper.jpg",
                           "kestro_splash.jpg",
                           "productos_pic.jpg",
                           "FRBwinback.gif",
                           "FRBmainback.gif"}) {
    std::string file = find_resource(name);
    EXPECT_FALSE(file.empty()) << name;
    EXPECT_FALSE(QPixmap(QString::fromStdString(file)).isNull()) << name << " does not load";
  }
}

}  // namespace
}  // namespace tarnuvo::present

namespace tarnuvo::present {
namespace {

// Encodes a solid blue w by h image as PNG bytes in memory and returns them as a std::string, the
// form in which a model's image field holds them.
std::string png_of(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::blue);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  // QByteArray's size is signed, hence the cast to size_t.
  return std::string(out.constData(), static_cast<size_t>(out.size()));
}

// A picture shows the bytes the model holds (a BLOB), scaled as asked; a region with a text is a
// link whose click reaches the procedure at once.
TEST_F(QtPresenterTest, PicturesShowTheirBytesAndRegionsReportClicks) {
  Log log;
  const std::string png = png_of(40, 20);
  ui::start(
      [&log, png] {
        Window w("Pictures", "Pictures");
        int viewer = w.region("?VIEWER");
        int link = w.region("?LINK").text("https://example.com/");
        // image holds the encoded bytes themselves, not a file name, and fit asks for scaling to
        // the height.
        w.at(viewer).image = png;
        w.at(viewer).fit = ui::kFitHeight;
        if (!w.open()) return;
        while (w.accept())
          if (w.event().code == EventCode::Accepted && w.event().control == link) log.add("link");
      },
      0);
  ui::WindowId id = wait_window("Pictures");
  ASSERT_NE(id, 0u);
  // A dynamic_cast to the presenter's own picture class, whose pixmap and fit accessors the checks
  // read.
  auto* viewer = dynamic_cast<detail::PictureBox*>(presenter_->control(id, "?VIEWER"));
  ASSERT_NE(viewer, nullptr);
  // pixmap() keeps the decoded size, 40 by 20, so the fit mode is checked separately.
  EXPECT_EQ(viewer->pixmap().size(), QSize(40, 20)) << "decoded from the model's bytes";
  EXPECT_EQ(viewer->fit(), ui::kFitHeight);
  // A region with a text takes a click, which arrives as Accepted on the link control.
  QTest::mouseClick(presenter_->control(id, "?LINK"), Qt::LeftButton);
  EXPECT_TRUE(wait_log(log, "link"));
}

// A menu item "Text\tKeys" shows its keys. Only the frame's items act from anywhere in the
// program; another window's keys are its own (the designer's Ctrl+S is not another window's).
TEST_F(QtPresenterTest, MenuItemKeysAfterATabAreItsShortcut) {
  ui::start(
      [] {
        Window w("Keys", "Keys");
        // The text after "\t" is read as the key sequence, Ctrl+N here.
        w.menu("?M", "&Backups", [&] { w.menu_item("?NOW", "&Backup Now!\tCtrl+N"); });
        if (!w.open()) return;
        while (w.accept()) {
        }
      },
      0);
  ui::WindowId id = wait_window("Keys");
  ASSERT_NE(id, 0u);
  QAction* now = presenter_->action(id, "?NOW");
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
  // Any context other than application-wide passes, so the key acts only within its own window.
  EXPECT_NE(now->shortcutContext(), Qt::ApplicationShortcut);
}

// Edit's Cut, Copy and Paste act on the text control that has the focus.
TEST_F(QtPresenterTest, ClipboardMenuItemsActOnTheFocusedEntry) {
  ui::start(
      [] {
        Window w("Edit", "Edit");
        w.menu("?EDITMENU", "&Edit", [&] {
          w.menu_item("?COPY", "&Copy");
          w.menu_item("?PASTE", "&Paste");
        });
        w.entry("?A", "@s20");
        w.entry("?B", "@s20");
        if (!w.open()) return;
        while (w.accept()) {
        }
      },
      0);
  ui::WindowId id = wait_window("Edit");
  ASSERT_NE(id, 0u);
  auto* a = widget<QLineEdit>(id, "?A");
  auto* b = widget<QLineEdit>(id, "?B");
  ASSERT_TRUE(a && b);
  // The entry can take focus only while the frame is the active window.
  presenter_->frame()->activateWindow();
  a->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return a->hasFocus(); }, kWaitMs));
  a->setText("kilogram");
  a->selectAll();
  // Copy acts on the selection in the focused entry, and the clipboard is checked at once, without
  // a wait.
  presenter_->action(id, "?COPY")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "kilogram");
  b->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return b->hasFocus(); }, kWaitMs));
  // Paste goes to whichever text control has the focus at that moment, now ?B.
  presenter_->action(id, "?PASTE")->trigger();
  EXPECT_EQ(b->text(), "kilogram");
}

// A column the user drags wider reaches the runtime once, when the mouse is let go.
TEST_F(QtPresenterTest, DraggingAColumnEdgeSendsItsNewWidth) {
  Log log;
  ui::start([&] { unit_list(log); }, 0);
  ui::WindowId id = wait_window("Units");
  ASSERT_NE(id, 0u);
  auto* table = widget<QTableWidget>(id, "?List");
  ASSERT_NE(table, nullptr);
  QHeaderView* header = table->horizontalHeader();
  QWidget* port = header->viewport();
  // The last pixel of section 0, where the header offers its resize handle.
  const int edge = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
  const int y = port->height() / 2;
  QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, QPoint(edge, y));
  // Six moves of 10 pixels with the left button held widen the first column by up to 60 pixels.
  // Only the release may send the one ColumnResized.
  for (int dx = 10; dx <= 60; dx += 10) {
    QMouseEvent move(QEvent::MouseMove, QPointF(edge + dx, y),
                     port->mapToGlobal(QPointF(edge + dx, y)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(port, &move);
  }
  QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, QPoint(edge + 60, y));
  EXPECT_TRUE(wait_log(log, "ColumnResized 1 wider"));
  // The message describes the failure and prints only if the last column reported a resize.
  EXPECT_FALSE(log.has("ColumnResized 2 wider")) << "the last column follows the window";
}

// A column declared narrower than its cells: with room in the list, the cells show whole; a
// column the user drags narrower keeps that size, and a cell it cuts shows whole in a tooltip.
TEST_F(QtPresenterTest, ACutCellShowsWholeWhereThereIsRoomElseInATooltip) {
  const std::string address = "ann.lee@acme-joinery.example";
  ui::start(
      [address] {
        Window w("Contacts", "Contacts");
        // Declared widths 40, 30 and 30. The address is longer than the Email column's declared
        // width.
        int list = w.list("?List", {{"Contact", 40, ui::Align::Left, "@s20"},
                                    {"Email", 30, ui::Align::Left, "@s254"},
                                    {"Phone", 30, ui::Align::Left, "@s20"}});
        ui::Row row;
        row.cells.resize(3);
        row.cells[0].text = "Ann Lee";
        row.cells[1].text = address;
        row.cells[2].text = "0001";
        w.at(list).rows = {row};
        if (!w.open()) return;
        while (w.accept()) {
          if (w.event().code == EventCode::CloseWindow) break;
        }
      },
      0);
  ui::WindowId id = wait_window("Contacts");
  ASSERT_NE(id, 0u);
  auto* table = widget<QTableWidget>(id, "?List");
  ASSERT_TRUE(table && settle());
  QTableWidgetItem* email = table->item(0, 1);
  ASSERT_NE(email, nullptr);
  // The width the Email cell's text needs to show whole.
  const int whole = table->sizeHintForIndex(table->indexFromItem(email)).width();
  EXPECT_GE(table->columnWidth(1), whole) << "the list has room for the address";
  // (A tooltip shown stays a moment after it is hidden: the cells with none are asked first.)
  auto tooltip_at = [&](QTableWidgetItem* item) {
    const QPoint at = table->visualItemRect(item).center();
    QHelpEvent help(QEvent::ToolTip, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &help);
    // Answers the tooltip text only if one is showing after the help event, otherwise an empty
    // string.
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tooltip_at(email), "") << "a whole cell needs no tooltip";
  EXPECT_EQ(tooltip_at(table->item(0, 0)), "");
  // The user drags the column's edge to the left.
  QHeaderView* header = table->horizontalHeader();
  QWidget* port = header->viewport();
  const int edge = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
  const int y = port->height() / 2;
  // Drags the Email column's edge left by up to half the column's width, in steps of 10 pixels.
  const int narrow = header->sectionSize(1) / 2;
  QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, QPoint(edge, y));
  for (int dx = 10; dx <= narrow; dx += 10) {
    const QPointF at(edge - dx, y);
    QMouseEvent move(QEvent::MouseMove, at, port->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(port, &move);
  }
  QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, QPoint(edge - narrow, y));
  ASSERT_LT(table->columnWidth(1), whole);
  // A later resize of the window keeps the user's width.
  presenter_->outer_widget(id)->resize(presenter_->outer_widget(id)->size() + QSize(40, 0));
  QCoreApplication::processEvents();
  EXPECT_LT(table->columnWidth(1), whole) << "the column lost the width the user gave it";
  // The cut cell now shows its whole text as a tooltip.
  EXPECT_EQ(tooltip_at(email), QString::fromStdString(address));
}

// A list of a page of rows with cells of one, two or three lines; the window waits for a close.
void lines_list(int rows_per_page, std::vector<std::string> cells) {
  Window w("Lines", "Lines");
  int list = w.list("?List", {{"Item/Description", 80, ui::Align::Left, "@s40"},
                              {"SubTotal", 40, ui::Align::Right, "@n$-14.2"}});
  // How many rows a page shows, 9 in the row-height test.
  w.at(list).lines = rows_per_page;
  for (const std::string& cell : cells) {
    ui::Cell text, money;
    text.text = cell;
    money.text = "$1.00";
    w.at(list).rows.push_back(ui::Row{{text, money}});
  }
  if (!w.open()) return;
  while (w.accept()) {
    if (w.event().code == EventCode::CloseWindow) break;
  }
}

TEST_F(QtPresenterTest, RowsOfAPageGrowToItsTallestCellAndTheListKeepsItsSize) {
  struct Case {
    std::vector<std::string> cells;
    int lines;  // of the tallest cell
  };
  const Case cases[] = {
      {{"Chair", "Table"}, 1},
      {{"Chair\nOak, four legs", "Table"}, 2},
      {{"Chair\r\nOak\r\nfour legs", "Table\nPine"}, 3},
  };
  // Captured from the first case, whose cells are all one line; every later case must match it.
  int height = 0;  // the list's, with rows of one line
  for (const Case& c : cases) {
    ui::start([cells = c.cells] { lines_list(9, cells); }, 0);
    ui::WindowId id = wait_window("Lines");
    ASSERT_NE(id, 0u);
    auto* table = widget<QTableWidget>(id, "?List");
    ASSERT_TRUE(table && settle());
    test_support::lay_out();
    const int line = table->fontMetrics().lineSpacing();
    // At least lines times lineSpacing. "\n" and "\r\n" both break a line, so the third case's
    // first cell counts three lines.
    EXPECT_GE(table->rowHeight(0), c.lines * line) << c.cells[0];
    EXPECT_EQ(table->rowHeight(1), table->rowHeight(0)) << "every row of the page alike";
    // The shown text has no carriage returns left in it.
    EXPECT_FALSE(table->item(0, 0)->text().contains('\r'));
    // Taller rows move nothing around the list: it keeps the size it has with one-line rows.
    if (height == 0) height = table->height();
    EXPECT_EQ(table->height(), height) << c.cells[0];
    // The window is closed and waited out, so the next case's "Lines" is a fresh window.
    presenter_->outer_widget(id)->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter_->find_window("Lines") == 0; }, kWaitMs));
  }
}

TEST_F(QtPresenterTest, ChildrenOpenCascadedWithinTheFrameAndMaximisedAfterAMaximisedOne) {
  Log log;
  ui::start([&] { unit_list(log); }, 0);
  ui::WindowId list = wait_window("Units");
  ASSERT_NE(list, 0u);
  auto* list_sub = qobject_cast<QMdiSubWindow*>(presenter_->outer_widget(list));
  ASSERT_NE(list_sub, nullptr);
  // Places the list at a known spot, so the next window must open somewhere else.
  list_sub->move(40, 30);
  // Another window: a step from the one in front, within the frame.
  ui::start([&] { unit_form(log); }, 0);
  ui::WindowId other = wait_window("Unit Form");
  ASSERT_NE(other, 0u);
  QWidget* form_sub = presenter_->outer_widget(other);
  // The viewport's own rectangle, against which the new child's geometry must fit.
  QRect area(QPoint(0, 0), presenter_->mdi_area()->viewport()->size());
  EXPECT_TRUE(area.contains(form_sub->geometry()));
  EXPECT_NE(form_sub->pos(), list_sub->pos()) << "cascaded, not on top of the other";
  // With the one in front maximised, the next opens maximised too.
  static_cast<QMdiSubWindow*>(form_sub)->showMaximized();
  // Lets the maximised state reach the presenter before the next window opens.
  ASSERT_TRUE(settle());
  ui::start([&] { lines_list(3, {"a"}); }, 0);
  ui::WindowId lines = wait_window("Lines");
  ASSERT_NE(lines, 0u);
  EXPECT_TRUE(presenter_->outer_widget(lines)->isMaximized());
  // A window without an icon of its own shows the program's (the frame's).
  ASSERT_FALSE(presenter_->frame()->windowIcon().isNull());
  // The same cacheKey means the child shows the very icon the frame has.
  EXPECT_EQ(presenter_->outer_widget(lines)->windowIcon().cacheKey(),
            presenter_->frame()->windowIcon().cacheKey());
}

TEST_F(QtPresenterTest, MenuSeparatorsShowNoText) {
  QAction* sep = presenter_->action(presenter_->frame_window(), "?Sep1");
  ASSERT_NE(sep, nullptr);
  EXPECT_TRUE(sep->isSeparator());
  // The message describes the failure and prints only if the separator has text.
  EXPECT_TRUE(sep->text().isEmpty()) << "a \"-\" would show beside the line in some styles";
}

// A window whose button opens a form over it on the same thread.
void caller_and_form() {
  // The form's accept loop runs nested in the caller's, on the same thread. If the form fails to
  // open, the caller's loop simply waits for the next event.
  Window w("Caller", "Caller");
  w.list("?List", {{"Name", 160, ui::Align::Left, "@s40"}}).lines(12);
  int open_form = w.button("?Open", "Open");
  if (!w.open()) return;
  while (w.accept()) {
    if (w.event().code == EventCode::CloseWindow) break;
    if (w.event().code == EventCode::Accepted && w.event().control == open_form) {
      Window form("Form", "Form");
      form.entry("?Name", "@s10");
      if (!form.open()) continue;
      while (form.accept()) {
        if (form.event().code == EventCode::CloseWindow) break;
      }
    }
  }
}

TEST_F(QtPresenterTest, AFormOpensCentredOverTheWindowThatCalledIt) {
  ui::start([] { caller_and_form(); }, 0);
  ui::WindowId caller = wait_window("Caller");
  ASSERT_NE(caller, 0u);
  QWidget* caller_sub = presenter_->outer_widget(caller);
  // Places the caller off the area's centre, so a form merely centred in the frame would fail the
  // check.
  caller_sub->move(120, 40);
  QTest::mouseClick(widget(caller, "?Open"), Qt::LeftButton);
  ui::WindowId form = wait_window("Form");
  ASSERT_NE(form, 0u);
  QWidget* form_sub = presenter_->outer_widget(form);
  // The centres may differ by rounding, so up to 2 pixels of Manhattan distance are allowed.
  QPoint off = form_sub->geometry().center() - caller_sub->geometry().center();
  EXPECT_LE(off.manhattanLength(), 2) << "form at " << form_sub->x() << "," << form_sub->y();
}

}  // namespace
}  // namespace tarnuvo::present
