// The printer through the headless presenter: a file printer's job read back with poppler's
// tools (pages, paper, orientation), cancelling, a job that cannot be written, and the printer
// Print Setup chooses being the one proposed.
#include "platform/report/printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "app/drive/pdf_tools.h"
#include "platform/data/error_manager.h"
#include "platform/present/headless/headless_presenter.h"
#include "platform/report/memory_report.h"
#include "platform/ui/runtime.h"
#include "support/expect_done.h"
#include "support/temp_folder.h"

namespace tarnuvo::report {
namespace {

namespace fs = std::filesystem;
using drive::pdf_info;
using drive::pdf_text;

constexpr present::Timeout kWait = std::chrono::seconds(10);

// `count` numbered pages on paper of this size and orientation.
Document pages(int count, double width, double height, bool landscape) {
  // Only the paper size and orientation are overridden; the boxes and text of numbered_pages stay
  // where they are.
  Document doc = numbered_pages(count);
  doc.width = width;
  doc.height = height;
  doc.landscape = landscape;
  return doc;
}

class PrinterTest : public ::testing::Test {
 protected:
  // Printers are reset before the file printer is added, so each test starts with the machine's
  // printers plus a "Test Printer" that writes job.pdf into this test's own folder.
  void SetUp() override {
    folder_ = temp_.path();
    reset_printers();
    add_file_printer("Test Printer", (folder_ / "job.pdf").string());
    user_ = present::HeadlessPresenter::connect();
  }
  void TearDown() override {
    EXPECT_TRUE(ui::end_all_procedures(kWait)) << "the printing thread did not end";
    user_->disconnect();
    reset_printers();
  }

  // Prints `doc` on a procedure thread; result_ holds the answer when it ends.
  void print(const Document& doc) {
    doc_ = doc;
    result_ = -1;
    // An ASSERT here returns only from print, not from the test, so a failed start shows up later
    // as a join or result failure.
    ASSERT_NE(ui::start([this] { result_ = static_cast<int>(print_document(doc_)); }, 0), 0);
  }
  PrintResult result() {
    // The result is read only after the printing thread has been joined, because result_ is
    // written on that thread.
    EXPECT_TRUE(ui::join_procedure_threads(kWait));
    return static_cast<PrintResult>(result_.load());
  }
  // Only regular files are counted, so the "taken" directory in the failure test does not count as
  // something left behind.
  int files_in(const fs::path& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }

  test_support::TempFolder temp_{"tarnuvo-printer"};
  fs::path folder_;
  std::shared_ptr<present::HeadlessPresenter> user_;
  Document doc_;
  std::atomic<int> result_{-1};
};

TEST_F(PrinterTest, EveryPagePrintsOnPaperOfTheDocumentsSizeAndOrientation) {
  struct Case {
    const char* name;
    double width, height;
    bool landscape;
    const char* size;
  };
  // Sizes are in millimetres and become points at 72 per inch: 210 mm ≈ 595.3 pt, 297 mm ≈ 841.9
  // pt and 148 mm ≈ 419.5 pt, rounded to 595, 842 and 420.
  for (const Case& c : {Case{"portrait A4", 210, 297, false, "595 x 842 pts (A4)"},
                        Case{"landscape A4", 297, 210, true, "842 x 595 pts (A4)"},
                        Case{"landscape A5", 210, 148, true, "595 x 420 pts (A5)"}}) {
    SCOPED_TRACE(c.name);
    print(pages(3, c.width, c.height, c.landscape));
    ui::DialogRequest asked;
    ASSERT_DONE(user_->wait_dialog(ui::DialogKind::Printer, kWait, &asked));
    EXPECT_EQ(asked.caption, "Print");
    // The dialog's text lists the offered printers joined by "|", and the file printer is expected
    // last.
    EXPECT_TRUE(asked.text == "Test Printer" || asked.text.ends_with("|Test Printer"))
        << "the file printer comes after the machine's: " << asked.text;
    ASSERT_DONE(user_->answer_printer("Test Printer", kWait));
    ASSERT_EQ(result(), PrintResult::Printed);
    const std::string job = (folder_ / "job.pdf").string();
    EXPECT_EQ(pdf_info(job, "Pages"), "3");
    EXPECT_EQ(pdf_info(job, "Page size"), c.size);
    // Landscape is carried by the page size itself, not by a page rotation.
    EXPECT_EQ(pdf_info(job, "Page rot"), "0");
    const std::string text = pdf_text(job);
    EXPECT_NE(text.find("Page 3"), std::string::npos) << text;
    // Only job.pdf may remain; the temporary file the job is written through must be gone.
    EXPECT_EQ(files_in(folder_), 1) << "no temporary file is left";
  }
}

TEST_F(PrinterTest, CancellingPrintsNothing) {
  print(pages(2, 210, 297, false));
  // Answering with no printer cancels the dialog.
  ASSERT_DONE(user_->answer_printer(std::nullopt, kWait));
  EXPECT_EQ(result(), PrintResult::Cancelled);
  EXPECT_EQ(files_in(folder_), 0);
  // A document without pages asks for no printer.
  print(Document{});
  EXPECT_EQ(result(), PrintResult::Cancelled);
  EXPECT_TRUE(user_->dialogs().empty());
  EXPECT_EQ(files_in(folder_), 0);
}

TEST_F(PrinterTest, AJobThatCannotBeWrittenFailsNamingThePrinterAndLeavesNothing) {
  // The folder is missing; a folder with the target's name is there (the rename fails).
  for (const fs::path& target : {folder_ / "missing" / "job.pdf", folder_ / "taken"}) {
    SCOPED_TRACE(target.string());
    fs::create_directories(folder_ / "taken");
    add_file_printer("Test Printer", target.string());
    print(pages(2, 210, 297, false));
    ASSERT_DONE(user_->answer_printer("Test Printer", kWait));
    ui::DialogRequest said;
    ASSERT_DONE(user_->wait_message("could not be printed on Test Printer", kWait, &said));
    EXPECT_EQ(said.icon, static_cast<uint8_t>(data::Icon::Stop));
    EXPECT_NE(said.text.find(target.string()), std::string::npos) << said.text;
    ASSERT_DONE(user_->answer_message("OK", kWait));
    EXPECT_EQ(result(), PrintResult::Failed);
    EXPECT_EQ(files_in(folder_), 0) << "nothing is left behind";
    // The failed job must not leave its temporary file inside the directory it could not replace.
    EXPECT_TRUE(fs::is_empty(folder_ / "taken"));
  }
}

TEST_F(PrinterTest, ThePrinterPrintSetupChoseIsProposedUntilTheyAreReset) {
  add_file_printer("Second Printer", (folder_ / "second.pdf").string());
  const std::vector<std::string> names = printer_names();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names.back(), "Second Printer");
  EXPECT_NE(current_printer(), "Second Printer") << "the machine's default or the first";

  ASSERT_NE(ui::start([] { Print_Setup(); }, 0), 0);
  ui::DialogRequest setup;
  ASSERT_DONE(user_->wait_dialog(ui::DialogKind::Printer, kWait, &setup));
  EXPECT_EQ(setup.caption, "Print Setup");
  ASSERT_DONE(user_->answer_printer("Second Printer", kWait));
  ASSERT_TRUE(ui::join_procedure_threads(kWait));
  EXPECT_EQ(current_printer(), "Second Printer");
  // A layout's saved printer comes first while it is offered.
  EXPECT_EQ(current_printer(names.front()), names.front());
  EXPECT_EQ(current_printer("Not Here"), "Second Printer");

  // The next print proposes it, and prints there.
  print(pages(1, 210, 297, false));
  ui::DialogRequest asked;
  ASSERT_DONE(user_->wait_dialog(ui::DialogKind::Printer, kWait, &asked));
  // default_button counts from 1, so the last of the names offered is names.size().
  EXPECT_EQ(asked.default_button, names.size()) << "the last printer offered, 1-based";
  ASSERT_DONE(user_->answer_printer("Second Printer", kWait));
  ASSERT_EQ(result(), PrintResult::Printed);
  EXPECT_EQ(pdf_info((folder_ / "second.pdf").string(), "Pages"), "1");

  // Cancelling Print Setup keeps the choice; resetting forgets it with the file printers.
  ASSERT_NE(ui::start([] { Print_Setup(); }, 0), 0);
  ASSERT_DONE(user_->answer_printer(std::nullopt, kWait));
  ASSERT_TRUE(ui::join_procedure_threads(kWait));
  EXPECT_EQ(current_printer(), "Second Printer");
  reset_printers();
  const std::vector<std::string> machine = printer_names();
  // Resetting drops both file printers and keeps only the machine's own.
  EXPECT_EQ(machine.size(), names.size() - 2);
  // The checks that follow need a machine with no printers at all.
  if (!machine.empty()) GTEST_SKIP() << "this machine has printers of its own";
  EXPECT_EQ(current_printer(), "");
  // With no printer at all, a print says so and asks nothing.
  print(pages(1, 210, 297, false));
  // With no printer at all, the job shows this message instead of the printer dialog, and the
  // result is Cancelled.
  ASSERT_DONE(user_->wait_message("No printer is installed.", kWait));
  ASSERT_DONE(user_->answer_message("OK", kWait));
  EXPECT_EQ(result(), PrintResult::Cancelled);
}

}  // namespace
}  // namespace tarnuvo::report
