// The Projects window, its project form and its step form, driven on the desktop with the
// keyboard and the mouse.
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <atomic>

#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/ui/runtime.h"
#include "program_support.h"

namespace tarnuvo::present {
namespace {

constexpr int kWaitMs = kProgramWaitMs;

// Saves the widget as <name>.png in the TARNUVO_SCREENSHOTS folder.
void save_screenshot(QWidget* w, const char* name) {
  const QString file = qEnvironmentVariable("TARNUVO_SCREENSHOTS") + "/" + name + ".png";
  EXPECT_TRUE(w->grab().save(file)) << "cannot write " << file.toStdString();
}

class ProjectsThroughQt : public ProgramThroughQt {
 protected:
  // A customer and a supplier to choose, written on a program thread of their own.
  void AddCustomerAndSupplier() {
    std::atomic<bool> done{false};
    ASSERT_NE(ui::start(
                  [&done] {
                    data::FileManager* customers = dictionary::FileManager_of("Customers");
                    data::FileManager* suppliers = dictionary::FileManager_of("Suppliers");
                    (void)customers->Open();  // set-up: the test checks what follows
                    CUS = Customers_Record{};
                    CUS.Name = "Acme";
                    CUS.Contact = "Ann";
                    (void)customers->Insert();  // set-up: the test checks what follows
                    customers->Close();
                    (void)suppliers->Open();  // set-up: the test checks what follows
                    SUP = Suppliers_Record{};
                    SUP.Name = "Delta Systems";
                    (void)suppliers->Insert();  // set-up: the test checks what follows
                    suppliers->Close();
                    done = true;
                  },
                  0),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kWaitMs));
  }
};

// A project typed in with the keyboard: the customer number followed by Enter fills the
// customer's fields, the supplier is chosen in its drop-down; a step's observations take two
// lines through Enter. With TARNUVO_SCREENSHOTS=<folder> the list and both forms are saved.
TEST_F(ProjectsThroughQt, ProjectAndStepTypedWithKeyboardAndMouse) {
  AddCustomerAndSupplier();
  const bool screenshots = !qEnvironmentVariable("TARNUVO_SCREENSHOTS").isEmpty();
  ASSERT_NE(ui::start("Projects", 25000), 0);
  ui::WindowId projects = wait_window("Projects");
  ASSERT_NE(projects, 0u);
  QTest::mouseClick(widget(projects, "?INSERT:4"), Qt::LeftButton);
  ui::WindowId form = wait_window("Record Will Be Added");
  ASSERT_NE(form, 0u);
  auto* number = widget<QLineEdit>(form, "?PROJ:PROJECT_NUMBER");
  ASSERT_NE(number, nullptr);
  EXPECT_TRUE(number->isReadOnly());
  auto* title = widget<QLineEdit>(form, "?PROJ:PROJECTTITLE");
  ASSERT_NE(title, nullptr);
  QTest::mouseClick(title, Qt::LeftButton);
  QTest::keyClicks(title, "New warehouse");
  auto* customer = widget<QLineEdit>(form, "?PROJ:ID");
  ASSERT_NE(customer, nullptr);
  QTest::mouseClick(customer, Qt::LeftButton);
  customer->selectAll();
  QTest::keyClicks(customer, "1");
  QTest::keyClick(customer, Qt::Key_Return);
  ASSERT_TRUE(settle());
  auto* name = widget<QLineEdit>(form, "?PROJ:NAME");
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return name->text().trimmed() == "Acme"; }, kWaitMs));
  auto* supplier = widget<QComboBox>(form, "?SUP:NAME");
  ASSERT_NE(supplier, nullptr);
  EXPECT_EQ(supplier->findText("Delta Systems"), 0);
  // Chosen from its list, as a click on the item does.
  supplier->setCurrentIndex(0);
  emit supplier->activated(0);
  ASSERT_TRUE(settle());
  auto* requirements = widget<QPlainTextEdit>(form, "?PROJ:INITIALREQUIREMENTS");
  ASSERT_NE(requirements, nullptr);
  QTest::mouseClick(requirements->viewport(), Qt::LeftButton);
  QTest::keyClicks(requirements, "Forty users");
  ASSERT_TRUE(settle());
  if (screenshots) save_screenshot(presenter_->frame(), "projects-form");
  QTest::mouseClick(widget(form, "?OK"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Record Will Be Added"));
  auto* list = widget<QTableWidget>(projects, "?BROWSE:1");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown(list) == QStringList{"000-001"}; }, kWaitMs));
  EXPECT_EQ(list->item(0, 3)->text().trimmed(), "New warehouse");
  EXPECT_EQ(list->item(0, 6)->text().trimmed(), "Delta Systems");

  // A step on the first tab; Enter in its observations starts a second line.
  QTest::mouseClick(widget(projects, "?INSERT"), Qt::LeftButton);
  ui::WindowId step = wait_window("Record Will Be Added");
  ASSERT_NE(step, 0u);
  QTest::mouseClick(widget(step, "?STEP:CONTACTTYPE"), Qt::LeftButton);
  QTest::keyClicks(widget(step, "?STEP:CONTACTTYPE"), "Call");
  auto* observations = widget<QPlainTextEdit>(step, "?STEP:OBSERVATIONS");
  ASSERT_NE(observations, nullptr);
  QTest::mouseClick(observations->viewport(), Qt::LeftButton);
  QTest::keyClicks(observations, "Wants a demo");
  QTest::keyClick(observations, Qt::Key_Return);
  ASSERT_TRUE(settle());  // Enter goes to the runtime, which answers with the new line
  QTest::keyClicks(observations, "next week");
  ASSERT_TRUE(settle());
  EXPECT_EQ(observations->toPlainText(), "Wants a demo\nnext week");
  if (screenshots) save_screenshot(presenter_->frame(), "projects-step-form");
  QTest::mouseClick(widget(step, "?OK"), Qt::LeftButton);
  ASSERT_TRUE(wait_gone("Record Will Be Added"));
  auto* steps = widget<QTableWidget>(projects, "?LIST");
  ASSERT_NE(steps, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown(steps) == QStringList{"000-001"}; }, kWaitMs));
  EXPECT_EQ(steps->item(0, 2)->text().trimmed(), "Call");
  ASSERT_TRUE(settle());
  if (screenshots) save_screenshot(presenter_->frame(), "projects-list");
  QTest::mouseClick(widget(projects, "?CLOSE"), Qt::LeftButton);
  EXPECT_TRUE(wait_gone("Projects"));
}

}  // namespace
}  // namespace tarnuvo::present
