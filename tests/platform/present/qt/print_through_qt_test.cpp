// Printing from the quotation and project lists at the desktop: the tab and its print button
// clicked with the mouse, and the PDF chosen in the output choice, write the document's PDF and
// say where in the frame's status line; an empty invoice list offers no print.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <filesystem>

#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"
#include "program_support.h"

namespace tarnuvo::present {
namespace {

constexpr int kWaitMs = kProgramWaitMs;

class PrintThroughQt : public ProgramThroughQt {
 protected:
  // Saves the frame as <shot>.png when TARNUVO_SCREENSHOTS names a folder, then clicks the
  // enabled print button and chooses the PDF without preview: the PDF `pdf` (under the data
  // folder) appears and the list takes input again.
  void PrintsTo(ui::WindowId list, QPushButton* print, const char* shot, const char* pdf) {
    ASSERT_TRUE(print->isVisible());
    ASSERT_TRUE(print->isEnabled());
    const QString shots = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
    if (!shots.isEmpty()) {
      EXPECT_TRUE(presenter_->frame()->grab().save(shots + "/" + shot + ".png"));
    }
    QTest::mouseClick(print, Qt::LeftButton);
    const ui::WindowId choice = wait_window("Please select an Output");
    ASSERT_NE(choice, 0u);
    auto* pdf_choice = widget<QRadioButton>(choice, "?LPLUGINCHOICE:Radio3");
    ASSERT_NE(pdf_choice, nullptr);
    click_box(pdf_choice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pdf_choice->isChecked(); }, kWaitMs));
    auto* preview = widget<QCheckBox>(choice, "?LPREVIEW");
    if (preview->isChecked()) click_box(preview);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isChecked(); }, kWaitMs));
    ASSERT_TRUE(settle());
    QTest::mouseClick(widget<QPushButton>(choice, "?BOK"), Qt::LeftButton);
    const std::filesystem::path file = folder_ / pdf;
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(file); }, kWaitMs));
    ASSERT_TRUE(settle());
    // The user is told where the file went, in the frame's status line.
    const QString told =
        "The PDF was saved as " + QString::fromStdString(file.lexically_normal().string());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return presenter_->frame()->statusBar()->currentMessage() == told; }, kWaitMs))
        << presenter_->frame()->statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(presenter_->window_widget(list)->isEnabled()) << "the list takes input again";
  }
};

// Quotation 1 for Acme with two lines, written on a procedure thread of the program.
void add_quotation() {
  std::atomic<bool> done = false;
  ASSERT_NE(ui::start(
                [&done] {
                  auto add = [](const char* label, std::initializer_list<const char*> fields) {
                    data::FileManager* fm = dictionary::FileManager_of(label);
                    (void)fm->Open();  // set-up: the test checks what follows
                    data::clear_record(fm->def(), fm->buffer());
                    for (const char* f : fields) {
                      const std::string s = f;
                      const size_t eq = s.find('=');
                      data::set_field_text(fm->def(), fm->buffer(), s.substr(0, eq),
                                           s.substr(eq + 1));
                    }
                    (void)fm->Insert();  // set-up: the test checks what follows
                    fm->Close();
                  };
                  add("Quotes", {"QUO:Name=Acme", "QUO:SubTotal=50.00", "QUO:Total=50.00"});
                  add("Quote_Details", {"QDET:Quote_Number=1", "QDET:Item=Chair", "QDET:Qnty=2",
                                        "QDET:UnitPrice=20.00", "QDET:SubTotal=40.00"});
                  add("Quote_Details", {"QDET:Quote_Number=1", "QDET:Item=Lamp", "QDET:Qnty=1",
                                        "QDET:UnitPrice=10.00", "QDET:SubTotal=10.00"});
                  done = true;
                },
                0),
            0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, kWaitMs));
}

TEST_F(PrintThroughQt, ThePrintingTabsButtonWritesTheQuotationsPdf) {
  add_quotation();
  ASSERT_NE(ui::start("Quotations", 25000), 0);
  const ui::WindowId quotations = wait_window("Quotations");
  ASSERT_NE(quotations, 0u);
  auto* sheet = widget<QTabWidget>(quotations, "?SHEET1");
  ASSERT_NE(sheet, nullptr);
  QTabBar* tabs = sheet->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  ASSERT_TRUE(settle());
  auto* themes = widget<QTableWidget>(quotations, "?LIST");
  ASSERT_NE(themes, nullptr);
  EXPECT_EQ(shown(themes), QStringList{"quotation.rpt"});
  auto* print = widget<QPushButton>(quotations, "?PRINT_FRB");
  ASSERT_NE(print, nullptr);
  PrintsTo(quotations, print, "quotations-printing-tab",
           "Quotations/Quotation # 1 Prepared for - Acme.pdf");
}

TEST_F(PrintThroughQt, AnEmptyInvoiceListOffersNoPrint) {
  ASSERT_NE(ui::start("Invoicing", 25000), 0);
  const ui::WindowId invoices = wait_window("Invoices");
  ASSERT_NE(invoices, 0u);
  auto* print = widget<QPushButton>(invoices, "?PRINT_FRB");
  ASSERT_NE(print, nullptr);
  EXPECT_FALSE(print->isEnabled());
  const QString shots = qEnvironmentVariable("TARNUVO_SCREENSHOTS");
  if (!shots.isEmpty()) {
    EXPECT_TRUE(presenter_->frame()->grab().save(shots + "/invoices-empty.png"));
  }
}

// The Reports tab of the project list: its print button, clicked with the mouse, writes the
// project's PDF with the supplier's report row; a project whose supplier has no row offers none.
TEST_F(PrintThroughQt, TheReportsTabsButtonWritesTheProjectsPdf) {
  ASSERT_TRUE(add("Project_Reports",
                  {"PROREP:ID=1", "PROREP:REPORT=project.rpt", "PROREP:DESCRIPTION=Offer"}));
  ASSERT_TRUE(add("Projects", {"PROJ:ProjectTitle=New warehouse", "PROJ:Name=Acme",
                               "PROJ:Supplier_ID=1", "PROJ:Supplier=Delta Systems"}));
  ASSERT_TRUE(add("Projects", {"PROJ:ProjectTitle=Depot", "PROJ:Name=Birch"}));
  ASSERT_TRUE(add("Steps", {"STEP:Project_Number=1", "STEP:ContactType=Call"}));
  ASSERT_NE(ui::start("Projects", 25000), 0);
  const ui::WindowId projects = wait_window("Projects");
  ASSERT_NE(projects, 0u);
  auto* sheet = widget<QTabWidget>(projects, "?SHEET1");
  auto* list = widget<QTableWidget>(projects, "?BROWSE:1");
  auto* reports = widget<QTableWidget>(projects, "?LIST:2");
  auto* print = widget<QPushButton>(projects, "?PRINT_PROJECT_FRB");
  ASSERT_TRUE(sheet != nullptr && list != nullptr && reports != nullptr && print != nullptr);
  QTabBar* tabs = sheet->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
  ASSERT_TRUE(settle());
  // Newest project first: Birch's, without a supplier.
  EXPECT_EQ(shown(list), (QStringList{"000-002", "000-001"}));
  EXPECT_TRUE(shown(reports).isEmpty());
  EXPECT_FALSE(print->isEnabled());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(1, 0)).center());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return shown(reports) == QStringList{"project.rpt"}; }, kWaitMs));
  ASSERT_TRUE(settle());
  PrintsTo(projects, print, "projects-reports-tab",
           "Projects/Offer Project # 1 Prepared for - Acme.pdf");
}

}  // namespace
}  // namespace tarnuvo::present
