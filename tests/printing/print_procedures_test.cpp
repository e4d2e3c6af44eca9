// The print procedures from a list's hand-off to the PDF read back with poppler's tools: the
// report type check, the "=" filter that fails, pages of a long invoice, the Project
// configuration over a Projects record written directly, and hand-offs that do not mix; then
// where the pages go: the RTF against the PDF, the document view, the preview left, the choice
// or the save dialog cancelled, and the written file opened only when whole; links, pipes and
// folders planted in the program's own places.
#include "printing/print_procedures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include "app/drive/pdf_tools.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/backup/backup_manager.h"
#include "platform/core/ini.h"
#include "platform/data/record_text.h"
#include "platform/report/engine_globals.h"
#include "platform/report/layout_tree.h"
#include "platform/report/printer.h"
#include "platform/shell/shell.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/runtime.h"
#include "printing/shipped_layouts.h"
#include "sales/clone_convert.h"
#include "sales/sales_test_support.h"
#include "support/expect_done.h"
#include "support/office_tools.h"
#include "support/rtf_reader.h"
#include "support/temp_folder.h"

namespace tarnuvo::printing {
namespace {

namespace fs = std::filesystem;

using drive::run_tool;

std::string pdf_text(const fs::path& pdf) { return drive::pdf_text(pdf.string()); }
std::string pdf_info(const fs::path& pdf, const std::string& key) {
  return drive::pdf_info(pdf.string(), key);
}

// Whether `texts` stand in `text` in this order.
::testing::AssertionResult in_order(const std::string& text,
                                    std::initializer_list<const char*> texts) {
  size_t at = 0;
  for (const char* t : texts) {
    at = text.find(t, at);
    if (at == std::string::npos)
      return ::testing::AssertionFailure() << "\"" << t << "\" missing (in order) from:\n" << text;
    at += std::string(t).size();
  }
  return ::testing::AssertionSuccess();
}

class PrintTest : public sales::testing::SalesWindowTest {
 protected:
  void SetUp() override {
    SalesWindowTest::SetUp();
    for (const ShippedLayout& l : kShippedLayouts) write(l.name, l.text);
    // Every print proposes its PDF, without preview.
    write("Tarnuvo.INI",
          "[Print_Quotations]\nTarget:Selected=3\n[Print_Invoice]\nTarget:Selected=3\n"
          "[Project]\nTarget:Selected=3\n");
    report::FRB.SKIPPREVIEW.store(1);
    shell::set_file_opener([this](const std::string& path) {
      std::lock_guard<std::mutex> lock(opened_mutex_);
      opened_.push_back(path);
      return true;
    });
  }
  void TearDown() override {
    report::FRB.SKIPPREVIEW.store(0);
    report::FRB.USESAVEDDEVMODE.store(0);
    report::reset_printers();
    shell::set_file_opener({});
    SalesWindowTest::TearDown();
  }

  // The files the print handed to the desktop's opener.
  std::vector<std::string> opened() {
    std::lock_guard<std::mutex> lock(opened_mutex_);
    return opened_;
  }

  // Prints invoice `number` of "Acme" from its list's hand-off.
  void print_invoice(int32_t number) {
    print([number] {
      Invoices_Record in{};
      data::clear_record(dictionary::FileManager_of("Invoices")->def(),
                         reinterpret_cast<unsigned char*>(&in));
      in.Invoice_Number = number;
      in.Name = "Acme";
      Print_Invoice(hand_off_invoice(in));
    });
  }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }

  // Prints on a procedure thread: `body` does the hand-off and the print; the response is kept.
  void print(std::function<void()> body) {
    start([this, body = std::move(body)] {
      body();
      response_ = ui::Response_Code;
    });
  }

  // The output choice of a print, answered with what it proposes.
  void choose() {
    const ui::WindowId w = wait_window("Please select an Output");
    ASSERT_NE(w, 0u);
    EXPECT_DONE(user_->press(w, "?BOK", catalogs::testing::kWait));
  }

  // The output choice answered with `target` ("RTF", "PDF", "DOC" or "Print"), "Open Output
  // File" ticked when `open_file`.
  void choose_as(const char* target, bool open_file = false) {
    const ui::WindowId w = wait_window("Please select an Output");
    ASSERT_NE(w, 0u);
    EXPECT_DONE(user_->pick(w, "?LPLUGINCHOICE", target, catalogs::testing::kWait));
    if (open_file) {
      EXPECT_DONE(user_->check(w, "?LOPENFILE", true, catalogs::testing::kWait));
    }
    EXPECT_DONE(user_->press(w, "?BOK", catalogs::testing::kWait));
  }

  // "Print Setup ..." answered with the printer `name`: the one every print then proposes.
  void print_setup(const char* name) {
    start([] { report::Print_Setup(); });
    EXPECT_DONE(user_->answer_printer(name, catalogs::testing::kWait));
    wait_end();
  }

  // The message now shown, answered OK.
  ui::DialogRequest message() {
    ui::DialogRequest d;
    EXPECT_DONE(user_->wait_dialog(ui::DialogKind::Message, catalogs::testing::kWait, &d));
    EXPECT_DONE(user_->answer_message("OK", catalogs::testing::kWait));
    return d;
  }

  std::atomic<int> response_{0};

 private:
  std::mutex opened_mutex_;
  std::vector<std::string> opened_;
};

Quotes_Record quote(int32_t number, const char* name) {
  Quotes_Record q{};
  data::clear_record(dictionary::FileManager_of("Quotes")->def(),
                     reinterpret_cast<unsigned char*>(&q));
  q.Quote_Number = number;
  q.Name = name;
  return q;
}

TEST_F(PrintTest, ALayoutOfAnotherTypeGivesTheExactMessageAndNoFile) {
  // The theme names a file that holds an invoice layout.
  write("quotation.rpt", kShippedLayouts[0].text);
  add("Quote_Details", {{"QDET:Quote_Number=4", "QDET:Item=Chair"}});
  print([] { Print_Quotations(hand_off_quotation(quote(4, "Acme"), "quotation.rpt")); });
  choose();
  const ui::DialogRequest d = message();
  wait_end();
  EXPECT_EQ(d.text,
            ".\\quotation.rpt File contain report of type \"Invoice\". Required report type: "
            "\"Quotations.rpt\"!");
  EXPECT_EQ(d.caption, "Different report type");
  EXPECT_EQ(d.icon, static_cast<uint8_t>(data::Icon::Stop));
  EXPECT_EQ(response_, ui::RequestCancelled);
  EXPECT_FALSE(fs::exists(folder_ / "Quotations/Quotation # 4 Prepared for - Acme.pdf"));
}

TEST_F(PrintTest, MissingLayoutsAndLayoutsOutsideTheFolderPrintNothing) {
  for (const char* layout : {"nowhere.rpt", "..\\quotation.rpt", ""}) {
    print([layout] { Print_Quotations(hand_off_quotation(quote(4, "Acme"), layout)); });
    choose();
    const ui::DialogRequest d = message();
    wait_end();
    EXPECT_EQ(response_, ui::RequestCancelled) << layout;
    EXPECT_FALSE(d.text.empty());
  }
  EXPECT_FALSE(fs::exists(folder_ / "Quotations"));
}

// The start installs a missing shipped layout as a new file of its own, never through a link
// planted under the name it used to write through ("<layout>.part") nor over a link at the
// layout's name (not even one that leads nowhere), and clears what killed prints left.
TEST_F(PrintTest, ShippedLayoutsAreInstalledNeverThroughAPlantedLink) {
  const test_support::TempFolder temp("tarnuvo-outside");
  const fs::path& outside = temp.path();
  std::ofstream(outside / "victim") << "keep";
  for (const ShippedLayout& l : kShippedLayouts) fs::remove(folder_ / l.name);
  fs::create_symlink(outside / "victim", folder_ / "invoice.rpt.part");
  fs::create_symlink(outside / "missing", folder_ / "project.rpt");
  std::ofstream(folder_ / ".job.pdf.part-ABCDEFGHIJ") << "half a PDF";
  print([] { Install_Shipped_Layouts(); });
  wait_end();
  std::ifstream victim(outside / "victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep");
  EXPECT_FALSE(fs::exists(outside / "missing"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "project.rpt"));
  for (const char* name : {"invoice.rpt", "quotation.rpt"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder_ / name)));
    const auto* l =
        std::find_if(std::begin(kShippedLayouts), std::end(kShippedLayouts),
                     [&](const ShippedLayout& s) { return std::string(s.name) == name; });
    std::ifstream in(folder_ / name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), l->text);
  }
  EXPECT_FALSE(fs::exists(folder_ / ".job.pdf.part-ABCDEFGHIJ"));
}

// A tree whose printer dialog answers "Office".
class OfficeTree : public report::CREPORTMANAGER {
 protected:
  std::string choose_printer_for(const std::string&) override { return "Office"; }
};

// Every file and folder under `root` with what each holds (a file by its size and hash).
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::string& what = out[fs::relative(it->path(), root).string()];
    if (it->is_directory()) {
      what = "folder";
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    what = std::to_string(bytes.size()) + " bytes, hash " +
           std::to_string(std::hash<std::string>{}(bytes));
  }
  return out;
}

// The program's own folders are used only when they are real folders, and a layout's saved
// printer is read and written only as a file of its own: a link to a folder outside, a named
// pipe or a folder in their place writes and removes nothing outside, and what cannot be used
// is named.
TEST_F(PrintTest, LinksPipesAndFoldersInTheProgramsPlacesNeverReachOutside) {
  const test_support::TempFolder temp("tarnuvo-outside");
  const fs::path& outside = temp.path();
  std::ofstream(outside / "victim") << "keep";
  fs::create_directories(outside / ".work-AbCdEf");  // litter-like, but not ours
  std::ofstream(outside / ".work-AbCdEf/precious") << "keep";
  add("Quote_Details", {{"QDET:Quote_Number=4", "QDET:Item=Chair"}});
  add("Invoices_Detail", {{"IND:Invoice_Number=9", "IND:Item=Chair"}});
  const fs::path printer = folder_ / "invoice.rpt.printer";

  // What a print started before says when it cannot write its PDF.
  auto printed = [this] {
    choose();
    const ui::DialogRequest d = message();
    wait_end();
    return d.text;
  };
  // The saved printer of invoice.rpt as the report manager reads it, after Printer › Office.
  auto printer_kept = [this] {
    OfficeTree tree;
    tree.BASEFOLDER = folder_.string();
    auto read = std::async(std::launch::async, [&] { tree.REFRESHTREE(); });
    if (read.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      // Let a reader blocked on a pipe go, so that the test ends.
      ::close(::open((folder_ / "invoice.rpt.printer").c_str(), O_WRONLY | O_NONBLOCK));
      return std::string("hung");
    }
    int row = 0;
    for (size_t i = 0; i < tree.REPORTTREEQUEUE.size(); ++i)
      if (tree.REPORTTREEQUEUE[i].FILENAME == "invoice.rpt") row = static_cast<int>(i) + 1;
    const std::string read_back = "read [" + tree.REPORTTREEQUEUE[row - 1].DEVICENAME + "]";
    tree.UPDATEDEVMODE(row, 1);
    return read_back;
  };
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::function<std::string()> act;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"Quotations", [&] { fs::create_directory_symlink(outside, folder_ / "Quotations"); },
       [&] {
         print([] { Print_Quotations(hand_off_quotation(quote(4, "Acme"), "quotation.rpt")); });
         return printed();
       },
       "The folder Quotations is a link"},
      {"Invoices", [&] { fs::create_directory_symlink(outside, folder_ / "Invoices"); },
       [&] {
         print_invoice(9);
         return printed();
       },
       "The folder Invoices is a link"},
      {"Projects", [&] { fs::create_directory_symlink(outside, folder_ / "Projects"); },
       [&] {
         print([] {
           data::clear_record(dictionary::FileManager_of("Projects")->def(),
                              reinterpret_cast<unsigned char*>(&PROJ));
           PROJ.Project_Number = 3;
           PROJ.Name = "Acme";
           Project_Reports_Record report{};
           report.REPORT = "project.rpt";
           report.DESCRIPTION = "Offer";
           Project(hand_off_project(PROJ, report));
         });
         return printed();
       },
       "The folder Projects is a link"},
      {"Backup", [&] { fs::create_directory_symlink(outside, folder_ / "Backup"); },
       [&] {
         // The kit works in the current folder: the data folder, as the program runs.
         const fs::path home = fs::current_path();
         fs::current_path(folder_);
         std::string said;
         print([&said] {
           backup::BackupManager kit;
           kit.AddFile("Invoices");
           kit.Init("DataBackup.isam");  // the start's clean-up
           said = kit.BackupNow().text;
           said += " / " + kit.Restore("Backup_20261214_101500.zip").text;
         });
         message();  // the backup's
         message();  // the restore's
         wait_end();
         fs::current_path(home);
         return said;
       },
       "The folder Backup is a link"},
      {"printer file a link", [&] { fs::create_symlink(outside / "victim", printer); },
       printer_kept, "read []"},
      {"printer file a pipe", [&] { ASSERT_EQ(::mkfifo(printer.c_str(), 0600), 0); }, printer_kept,
       "read []"},
      {"printer file a folder", [&] { fs::create_directory(printer); }, printer_kept, "read []"},
      {"printer's temporary name a link",
       [&] { fs::create_symlink(outside / "victim", folder_ / "invoice.rpt.printer.part"); },
       printer_kept, "read []"},
  };
  const auto was = tree_of(outside);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    EXPECT_NE(c.act().find(c.said), std::string::npos);
    EXPECT_EQ(tree_of(outside), was);
    std::error_code ec;
    for (const char* planted : {"Quotations", "Invoices", "Projects", "Backup",
                                "invoice.rpt.printer", "invoice.rpt.printer.part"})
      fs::remove(folder_ / planted, ec);
  }
}

TEST_F(PrintTest, AFailingIndirectFilterSaysSoAndPrintsTheDocumentWithoutLines) {
  std::string layout = kShippedLayouts[1].text;  // quotation.rpt
  const std::string filter = "QDET:Quote_Number = Quote_Number";
  layout.replace(layout.find(filter), filter.size(), "=NoSuchFunction(Quote_Number)");
  write("broken.rpt", layout);
  add("Quote_Details", {{"QDET:Quote_Number=4", "QDET:Item=Chair"}});
  print([] { Print_Quotations(hand_off_quotation(quote(4, "Acme"), "broken.rpt")); });
  choose();
  const ui::DialogRequest d = message();
  wait_end();
  EXPECT_NE(d.text.find(":|=NoSuchFunction(Quote_Number)"), std::string::npos) << d.text;
  EXPECT_EQ(d.icon, static_cast<uint8_t>(data::Icon::Stop));
  EXPECT_EQ(response_, ui::RequestCompleted);
  const std::string text = pdf_text(folder_ / "Quotations/Quotation # 4 Prepared for - Acme.pdf");
  EXPECT_TRUE(in_order(text, {"Quotation", "Acme", "Qnty", "Item", "SubTotal:", "Page 1 of 1"}));
  EXPECT_EQ(text.find("Chair"), std::string::npos);
}

TEST_F(PrintTest, SixtyInvoiceLinesRunOntoASecondPageInTheOrderEntered) {
  std::vector<std::vector<std::string>> lines;
  for (int i = 1; i <= 60; ++i)
    lines.push_back({"IND:Invoice_Number=9", "IND:Item=Line " + std::to_string(i), "IND:Qnty=1",
                     "IND:UnitPrice=1.00", "IND:SubTotal=1.00"});
  add("Invoices_Detail", {{"IND:Invoice_Number=8", "IND:Item=Not this one"}});
  add("Invoices_Detail", lines);
  print_invoice(9);
  choose();
  wait_end();
  EXPECT_EQ(response_, ui::RequestCompleted);
  const fs::path pdf = folder_ / "Invoices/Invoice # 9 Prepared for - Acme.pdf";
  EXPECT_EQ(user_->status_line(), "The PDF was saved as " + pdf.lexically_normal().string())
      << "the user is told where the file went";
  const std::string text = pdf_text(pdf);
  EXPECT_TRUE(in_order(text, {"Line 1 ", "Line 2 ", "Line 30", "Page 1 of 2", "Qnty", "Line 59",
                              "Line 60", "Page 2 of 2"}));
  EXPECT_EQ(text.find("Not this one"), std::string::npos);
  EXPECT_EQ(pdf_info(pdf, "Pages"), "2");
  EXPECT_EQ(pdf_info(pdf, "Title"), "Invoice");
  EXPECT_EQ(pdf_info(pdf, "Creator"), "Tarnuvo");
  // The texts the information dictionary cannot hold are in the XMP metadata.
  const std::string meta = run_tool("pdfinfo -meta '" + pdf.string() + "' 2>&1");
  EXPECT_NE(meta.find("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Invoice</rdf:li>"),
            std::string::npos)
      << meta;
  EXPECT_NE(meta.find("<dc:creator><rdf:Seq><rdf:li>Tarnuvo</rdf:li>"), std::string::npos);
  // The producer and the application say the same in both places.
  const std::string producer = pdf_info(pdf, "Producer");
  EXPECT_EQ(producer.rfind("Qt ", 0), 0u) << producer;
  EXPECT_NE(meta.find("<pdf:Producer>" + producer + "</pdf:Producer>"), std::string::npos) << meta;
  EXPECT_NE(meta.find("<xmp:CreatorTool>" + pdf_info(pdf, "Creator") + "</xmp:CreatorTool>"),
            std::string::npos);
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder_ / "Invoices")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// The shipped layouts print amounts in the document's currency (the "$" form for USD and for
// none), each line's description (and a quotation line's ETA) under its item, and a long
// e-mail address whole.
TEST_F(PrintTest, ShippedLayoutsPrintTheDocumentsCurrencyDescriptionsAndWholeHeaderValues) {
  const std::string email = "accounts.payable.department@example-company.com";  // 47
  add("Invoices_Detail",
      {{"IND:Invoice_Number=9", "IND:Item=Chair", "IND:Description=Oak, with arm rests",
        "IND:Qnty=2", "IND:UnitPrice=1061.40", "IND:SubTotal=2122.80"}});
  add("Quote_Details",
      {{"QDET:Quote_Number=4", "QDET:Item=Desk", "QDET:Description=Walnut top",
        "QDET:ETA=Two weeks", "QDET:Qnty=1", "QDET:UnitPrice=500.00", "QDET:SubTotal=500.00"}});
  for (const char* currency : {"EUR", "USD", ""}) {
    print([currency, email] {
      Invoices_Record in{};
      const auto& def = dictionary::FileManager_of("Invoices")->def();
      auto* raw = reinterpret_cast<unsigned char*>(&in);
      data::clear_record(def, raw);
      in.Invoice_Number = 9;
      in.Name = "Acme";
      in.Currency = currency;
      in.EMAIL = (email + "-cut-here").c_str();
      data::set_field_text(def, raw, "IN:SubTotal", "2122.80");
      data::set_field_text(def, raw, "IN:Total", "2122.80");
      Print_Invoice(hand_off_invoice(in));
    });
    choose();
    wait_end();
    const std::string text = pdf_text(folder_ / "Invoices/Invoice # 9 Prepared for - Acme.pdf");
    if (std::string(currency) == "EUR") {
      EXPECT_TRUE(in_order(text, {"Currency:", "EUR", "Chair", "EUR 1,061.40", "EUR 2,122.80",
                                  "Oak, with arm rests", "Total:", "EUR 2,122.80"}));
      EXPECT_EQ(text.find('$'), std::string::npos) << text;
    } else {
      EXPECT_TRUE(in_order(
          text, {"Chair", "$1,061.40", "$2,122.80", "Oak, with arm rests", "Total:", "$2,122.80"}))
          << currency;
    }
    // The block keeps 49 characters of the e-mail; all of them print, wrapped in their box.
    std::string joined = text;
    std::erase_if(joined, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    EXPECT_NE(joined.find("E-mail:" + email + "-c"), std::string::npos) << text;
  }
  print([] {
    Quotes_Record q = quote(4, "Acme");
    q.Currency = "EUR";
    Print_Quotations(hand_off_quotation(q, "quotation.rpt"));
  });
  choose();
  wait_end();
  EXPECT_TRUE(in_order(pdf_text(folder_ / "Quotations/Quotation # 4 Prepared for - Acme.pdf"),
                       {"Desk", "EUR 500.00", "EUR 500.00", "Walnut top", "ETA: Two weeks"}));
}

TEST_F(PrintTest, AProjectPrintsItsStepsWithTheSupplierReportsLayout) {
  add("Steps", {{"STEP:Project_Number=3", "STEP:Date=2026-03-02", "STEP:ContactType=Call",
                 "STEP:PerformedBy=Ann", "STEP:Observations=First call"},
                {"STEP:Project_Number=4", "STEP:ContactType=Other project"},
                {"STEP:Project_Number=3", "STEP:Date=2026-03-05", "STEP:ContactType=Visit",
                 "STEP:PerformedBy=Bob", "STEP:Observations=Demo given"}});
  // The Projects record is written directly, as the project list will fill it.
  add("Projects", {{"PROJ:Project_Number=3", "PROJ:ProjectTitle=New warehouse", "PROJ:Name=Acme",
                    "PROJ:Contact=Jo", "PROJ:Supplier=Parts Ltd", "PROJ:Status=Open",
                    "PROJ:StartDate=2026-03-01", "PROJ:Deadline=2026-04-30"}});
  print([] {
    data::FileManager* projects = dictionary::FileManager_of("Projects");
    (void)projects->Open();  // set-up: the test checks what follows
    data::clear_record(projects->def(), projects->buffer());
    PROJ.Project_Number = 3;
    ASSERT_EQ(projects->TryFetch(projects->def().key_index("PROJ:Project_Number_Key")),
              data::Level::Benign);
    projects->Close();
    Project_Reports_Record report{};
    report.ID = 1;
    report.REPORT = "project.rpt";
    report.DESCRIPTION = "Offer  ";
    Project(hand_off_project(PROJ, report));
  });
  choose();
  wait_end();
  EXPECT_EQ(response_, ui::RequestCompleted);
  const fs::path pdf = folder_ / "Projects/Offer Project # 3 Prepared for - Acme.pdf";
  const std::string text = pdf_text(pdf);
  EXPECT_TRUE(
      in_order(text, {"Project", "000-003", "01/03/2026", "New warehouse", "30/04/2026", "Acme",
                      "Supplier: Parts Ltd", "Jo", "Status: Open", "02/03/2026", "Call", "Ann",
                      "First call", "05/03/2026", "Visit", "Bob", "Demo given", "Page 1 of 1"}));
  EXPECT_EQ(text.find("Other project"), std::string::npos);
  EXPECT_EQ(pdf_info(pdf, "Title"), "Project");
  EXPECT_EQ(pdf_info(pdf, "Creator"), "Tarnuvo 2");
  EXPECT_EQ(std::string(Project_PDF_Name.view()),
            "Projects/Offer Project # 3 Prepared for - Acme.pdf");
}

TEST_F(PrintTest, EachPrintReadsItsOwnHandOffAndTheBlocksKeepTheLast) {
  add("Quote_Details", {{"QDET:Quote_Number=1", "QDET:Item=First item"},
                        {"QDET:Quote_Number=2", "QDET:Item=Second item"}});
  print([] {
    const QuotationHandOff first = hand_off_quotation(quote(1, "First"), "quotation.rpt");
    // Another list's hand-off in between changes the globals, not this print's copy.
    const QuotationHandOff second = hand_off_quotation(quote(2, "Second"), "quotation.rpt");
    Print_Quotations(first);
    Print_Quotations(second);
  });
  choose();
  choose();
  wait_end();
  const std::string one = pdf_text(folder_ / "Quotations/Quotation # 1 Prepared for - First.pdf");
  EXPECT_TRUE(in_order(one, {"000-001", "First", "First item"}));
  EXPECT_EQ(one.find("Second"), std::string::npos);
  EXPECT_TRUE(in_order(pdf_text(folder_ / "Quotations/Quotation # 2 Prepared for - Second.pdf"),
                       {"000-002", "Second", "Second item"}));
  // A print without a list reads what the last hand-off left.
  const QuotationHandOff last = last_quotation_hand_off();
  EXPECT_EQ(last.data.Quote_Number, 2);
  EXPECT_EQ(last.pdf_name, "Quotations/Quotation # 2 Prepared for - Second.pdf");
}

TEST_F(PrintTest, TheCloneFillsTheQuotationBlockWithItsSourceFirst) {
  add("Quotes",
      {{"QUO:Name=Acme", "QUO:City=Lyon", "QUO:ZIP=69001", "QUO:Credit=30", "QUO:Customer_ID=7"}});
  start([] {
    data::FileManager* quotes = dictionary::FileManager_of("Quotes");
    (void)quotes->Open();  // set-up: the test checks what follows
    data::clear_record(quotes->def(), quotes->buffer());
    QUO.Quote_Number = 1;
    (void)quotes->TryFetch(quotes->def().key_index("QUO:Quote_Number_Key"));
    int32_t counter = 0;
    sales::Clone_Quotation(sales::quote_document_files(), counter);
    quotes->Close();
  });
  EXPECT_EQ(message().text, "Quotation cloned, the new Quotation is # 2");
  wait_end();
  const QuotationHandOff last = last_quotation_hand_off();
  EXPECT_EQ(last.data.Quote_Number, 1);  // the source, not the clone
  EXPECT_EQ(last.data.Name.view(), "Acme");
  EXPECT_EQ(last.data.City.raw(), "Lyon");
  EXPECT_EQ(last.data.ZIP.view(), "69001");
  EXPECT_EQ(last.data.Credit, 30);
  EXPECT_EQ(last.data.Customer_ID, 7);
}

TEST_F(PrintTest, ADesignRunAnswersCancelledAndOnlyOneRunsAtATime) {
  report::FRB.DESKTOPTHREAD.store(99);  // a designer open elsewhere
  report::FRB.REPORTEDITACTION.store(1);
  print([] { Print_Quotations(); });
  wait_end();
  EXPECT_EQ(response_, ui::RequestCancelled);
  EXPECT_EQ(report::FRB.REPORTEDITACTION.load(), 0);  // consumed by that one start
  EXPECT_EQ(report::FRB.DESKTOPTHREAD.load(), 99);
  report::FRB.DESKTOPTHREAD.store(0);
}

// The words of a text, as a set.
std::set<std::string> words(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

TEST_F(PrintTest, TheInvoicesRtfHoldsTheTextsOfItsPdfForUnrtfAndAWordProcessor) {
  // Two pages of lines whose texts carry braces, a backslash and accented letters.
  std::vector<std::vector<std::string>> lines;
  for (int i = 1; i <= 40; ++i)
    lines.push_back({"IND:Invoice_Number=9", "IND:Item=Line " + std::to_string(i), "IND:Qnty=1",
                     "IND:UnitPrice=2.50", "IND:SubTotal=2.50"});
  lines.push_back({"IND:Invoice_Number=9", "IND:Item=Brace {1} and back\\slash, Crème für Ñandú",
                   "IND:Qnty=2", "IND:UnitPrice=3.00", "IND:SubTotal=6.00"});
  add("Invoices_Detail", lines);
  print_invoice(9);
  choose();  // the PDF, as stored
  wait_end();
  ASSERT_EQ(response_, ui::RequestCompleted);
  const fs::path pdf = folder_ / "Invoices/Invoice # 9 Prepared for - Acme.pdf";
  ASSERT_EQ(pdf_info(pdf, "Pages"), "2");

  print_invoice(9);
  choose_as("RTF");
  ui::DialogRequest d;
  EXPECT_DONE(user_->wait_dialog(ui::DialogKind::File, catalogs::testing::kWait, &d));
  EXPECT_EQ(d.caption, "Save RTF File");
  EXPECT_EQ(d.mask, "RTF|*.RTF|All|*.*");
  EXPECT_DONE(user_->answer_file((folder_ / "invoice").string(), catalogs::testing::kWait));
  wait_end();
  EXPECT_EQ(response_, ui::RequestCompleted);
  const fs::path rtf = folder_ / "invoice.RTF";  // ".RTF" added to the bare name
  ASSERT_TRUE(fs::exists(rtf));
  std::ifstream in(rtf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const rtf_test::ReadRtf read = rtf_test::read_rtf(bytes);
  EXPECT_TRUE(read.balanced);
  EXPECT_EQ(read.page_breaks, 1);  // one between the two pages
  std::string rtf_text;
  for (const auto& page : read.pages)
    for (const std::string& para : page) rtf_text += para + "\n";
  EXPECT_NE(rtf_text.find("Brace {1} and back\\slash, Crème für Ñandú"), std::string::npos)
      << rtf_text;
  EXPECT_EQ(words(rtf_text), words(pdf_text(pdf))) << pdf_text(pdf);
  // The PDF's words but the running footer's (the date and the page numbers), which text
  // exports leave out.
  std::string body;
  {
    std::istringstream lines_in(pdf_text(pdf));
    for (std::string line; std::getline(lines_in, line);)
      if (line.find(" of 2") == std::string::npos) body += line + "\n";
  }
  // unrtf reads every one of them (in Latin-1, which holds every letter here), after a banner
  // of its own.
  const std::set<std::string> unrtf = words(rtf_test::unrtf_text(rtf.string()).toStdString());
  const std::set<std::string> want = words(body);
  EXPECT_TRUE(std::includes(unrtf.begin(), unrtf.end(), want.begin(), want.end()));
  EXPECT_TRUE(opened().empty());

  // The word processor opens it as the same pages: its PDF has our PDF's page count and words,
  // the grey heading bar is shaded, and its plain-text export holds the text.
  const std::string office = (folder_ / "office").string();
  ASSERT_EQ(office_test::convert_with_word_processor(rtf.string(), "pdf", office), "");
  ASSERT_EQ(
      office_test::convert_with_word_processor(rtf.string(), "txt:Text (encoded):UTF8", office),
      "");
  const fs::path office_pdf = fs::path(office) / "invoice.pdf";
  EXPECT_EQ(pdf_info(office_pdf, "Pages"), "2");
  EXPECT_EQ(words(pdf_text(office_pdf)), words(pdf_text(pdf))) << pdf_text(office_pdf);
  std::ifstream txt_in(fs::path(office) / "invoice.txt", std::ios::binary);
  std::string txt((std::istreambuf_iterator<char>(txt_in)), std::istreambuf_iterator<char>());
  if (txt.rfind("\xEF\xBB\xBF", 0) == 0) txt.erase(0, 3);  // the byte order mark
  EXPECT_EQ(words(txt), words(body)) << txt;
  EXPECT_NE(txt.find("Brace {1} and back\\slash, Crème für Ñandú"), std::string::npos) << txt;
  // The second page's heading bar, at the top of the page below the 15 mm margin: grey.
  const QImage page2 = office_test::pdf_page_image(office_pdf.string(), 2, 72);
  ASSERT_FALSE(page2.isNull());
  const double px_per_mm = 72 / 25.4;
  int grey = 0, white = 0;
  for (double y = 15.5; y < 18.5; y += 0.5) {
    const QColor c =
        page2.pixelColor(static_cast<int>(16 * px_per_mm), static_cast<int>(y * px_per_mm));
    grey += c.red() == c.green() && c.green() == c.blue() && c.red() > 200 && c.red() < 245;
    white += c.red() >= 250;
  }
  EXPECT_GT(grey, 0) << "white samples " << white;
}

TEST_F(PrintTest, TheDocumentViewShowsThePagesAndWritesNothing) {
  add("Invoices_Detail", {{"IND:Invoice_Number=9", "IND:Item=Chair", "IND:Qnty=2",
                           "IND:UnitPrice=20.00", "IND:SubTotal=40.00"}});
  print_invoice(9);
  choose_as("DOC");
  const ui::WindowId view = wait_window("Document Preview");
  ASSERT_NE(view, 0u);
  const std::string text = control(view, "?DOCUMENT").text;
  EXPECT_TRUE(in_order(text, {"Page 1 of 1", "Invoice", "000-009", "Acme", "Chair", "$40.00"}));
  EXPECT_DONE(user_->press(view, "?CLOSE", catalogs::testing::kWait));
  wait_end();
  EXPECT_EQ(response_, ui::RequestCompleted);
  EXPECT_FALSE(fs::exists(folder_ / "Invoices"));
  EXPECT_TRUE(opened().empty());  // the document view ticks "Open Output File", yet opens nothing
  IniFile ini(folder_ / "Tarnuvo.INI");
  EXPECT_EQ(ini.fetch("Print_Invoice", "Target:Selected"), "4");
  EXPECT_EQ(ini.fetch("Print_Invoice", "Target:OpenFileOption"), "1");
}

TEST_F(PrintTest, LeavingThePreviewOrCancellingOutputsNothing) {
  add("Invoices_Detail", {{"IND:Invoice_Number=9", "IND:Item=Chair"}});
  // The preview closed without printing.
  report::FRB.SKIPPREVIEW.store(0);
  print_invoice(9);
  choose();
  const ui::WindowId preview = wait_window("Print Preview");
  ASSERT_NE(preview, 0u);
  EXPECT_DONE(user_->press(preview, "?CLOSE", catalogs::testing::kWait));
  wait_end();
  EXPECT_EQ(response_, ui::RequestCancelled);
  // The output choice cancelled: no preview, nothing asked, nothing remembered.
  print_invoice(9);
  const ui::WindowId choice = wait_window("Please select an Output");
  ASSERT_NE(choice, 0u);
  EXPECT_DONE(user_->pick(choice, "?LPLUGINCHOICE", "RTF", catalogs::testing::kWait));
  EXPECT_DONE(user_->press(choice, "?BCANCEL", catalogs::testing::kWait));
  wait_end();
  EXPECT_EQ(response_, ui::RequestCancelled);
  EXPECT_EQ(IniFile(folder_ / "Tarnuvo.INI").fetch("Print_Invoice", "Target:Selected"), "3");
  // The RTF save dialog cancelled.
  report::FRB.SKIPPREVIEW.store(1);
  print_invoice(9);
  choose_as("RTF", true);
  EXPECT_DONE(user_->answer_file(std::nullopt, catalogs::testing::kWait));
  wait_end();
  EXPECT_EQ(response_, ui::RequestCancelled);
  EXPECT_FALSE(fs::exists(folder_ / "Invoices"));
  for (const auto& e : fs::directory_iterator(folder_))
    EXPECT_NE(e.path().extension(), ".RTF") << e.path();
  EXPECT_TRUE(opened().empty());
}

TEST_F(PrintTest, TheWrittenFileIsOpenedOnlyWhenWhole) {
  add("Invoices_Detail", {{"IND:Invoice_Number=9", "IND:Item=Chair"}});
  // A file stands where the PDF's folder must be: the write fails, said, nothing opened.
  write("Invoices", "not a folder");
  print_invoice(9);
  choose_as("PDF", true);
  const ui::DialogRequest d = message();
  wait_end();
  EXPECT_NE(d.text.find("Invoices"), std::string::npos) << d.text;
  EXPECT_EQ(response_, ui::RequestCancelled);
  EXPECT_TRUE(opened().empty());
  // Once it can be written, it is opened by its whole name.
  fs::remove(folder_ / "Invoices");
  print_invoice(9);
  choose();  // PDF and "Open Output File", as remembered
  wait_end();
  EXPECT_EQ(response_, ui::RequestCompleted);
  const fs::path pdf = folder_ / "Invoices/Invoice # 9 Prepared for - Acme.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  ASSERT_EQ(opened().size(), 1u);
  EXPECT_EQ(fs::path(opened()[0]), fs::absolute(pdf).lexically_normal());
}

TEST_F(PrintTest, ServerModeWritesTheListsPdfWithoutAskingOrPreviewing) {
  add("Invoices_Detail", {{"IND:Invoice_Number=9", "IND:Item=Chair"}});
  report::FRB.SKIPPREVIEW.store(0);
  GLO.set_Mode("server");  // any case
  print_invoice(9);
  wait_end();
  GLO.set_Mode("LOCAL");
  EXPECT_EQ(response_, ui::RequestCompleted);
  EXPECT_TRUE(fs::exists(folder_ / "Invoices/Invoice # 9 Prepared for - Acme.pdf"));
  EXPECT_EQ(report::FRB.SKIPPREVIEW.load(), 1);  // later prints skip the preview too
  EXPECT_TRUE(opened().empty());
  EXPECT_FALSE(IniFile(folder_ / "Tarnuvo.INI").contains("Print_Invoice", "Target:OpenFileOption"));
}

TEST_F(PrintTest, APrintWithoutAPdfNameAsksForTheFile) {
  // As the report manager right after start-up: a layout, but no list's hand-off yet.
  {
    std::lock_guard<std::mutex> lock(report::FRB.mutex);
    report::FRB.REPORTSEARCHPATH = ".\\";
    report::FRB.REPORTFILENAME = "invoice.rpt";
  }
  {
    std::lock_guard<std::mutex> lock(hand_off_lock());
    Invoice_PDF_Name = "";
  }
  print([] { Print_Invoice(); });
  choose();  // the PDF
  ui::DialogRequest d;
  EXPECT_DONE(user_->wait_dialog(ui::DialogKind::File, catalogs::testing::kWait, &d));
  EXPECT_EQ(d.caption, "Save PDF File");
  EXPECT_EQ(d.mask, "PDF|*.PDF|All|*.*");
  EXPECT_TRUE(d.save);
  EXPECT_DONE(user_->answer_file((folder_ / "report").string(), catalogs::testing::kWait));
  wait_end();
  EXPECT_EQ(response_, ui::RequestCompleted);
  EXPECT_EQ(pdf_info(folder_ / "report.PDF", "Title"), "Invoice");
}

TEST_F(PrintTest, ThePrinterPrintsEveryPageAndTheSavedSetUpGoesThereWithoutAsking) {
  std::vector<std::vector<std::string>> lines;
  for (int i = 1; i <= 60; ++i)
    lines.push_back({"IND:Invoice_Number=9", "IND:Item=Line " + std::to_string(i)});
  add("Invoices_Detail", lines);
  const fs::path paper = folder_ / "printer.pdf";
  report::add_file_printer("Test", paper.string());
  print_invoice(9);
  choose_as("Print");
  EXPECT_DONE(user_->answer_printer("Test", catalogs::testing::kWait));
  wait_end();
  EXPECT_EQ(response_, ui::RequestCompleted);
  EXPECT_EQ(pdf_info(paper, "Pages"), "2");
  EXPECT_TRUE(
      in_order(pdf_text(paper), {"Line 1", "Line 2", "Page 1 of 2", "Line 60", "Page 2 of 2"}));
  EXPECT_FALSE(fs::exists(folder_ / "Invoices"));
  fs::remove(paper);
  // The printer dialog cancelled: nothing printed.
  print_invoice(9);
  choose_as("Print");
  EXPECT_DONE(user_->answer_printer(std::nullopt, catalogs::testing::kWait));
  wait_end();
  EXPECT_EQ(response_, ui::RequestCancelled);
  EXPECT_FALSE(fs::exists(paper));
  // The saved printer set-up: no output choice, the pages go to the proposed printer without
  // asking (the preview off).
  print_setup("Test");
  print([] {
    Invoices_Record in{};
    data::clear_record(dictionary::FileManager_of("Invoices")->def(),
                       reinterpret_cast<unsigned char*>(&in));
    in.Invoice_Number = 9;
    InvoiceHandOff h = hand_off_invoice(in);
    h.engine.USESAVEDDEVMODE = 1;
    Print_Invoice(h);
  });
  wait_end();  // no printer dialog: the proposed printer
  EXPECT_EQ(response_, ui::RequestCompleted);
  EXPECT_EQ(pdf_info(paper, "Pages"), "2");
}

// How many times a print to the printer asks for the printer: with the saved set-up never, after
// Print in the preview never (the proposed printer: the layout's saved one when it has one),
// otherwise once; leaving the preview prints nothing.
TEST_F(PrintTest, ThePrinterIsAskedForAtMostOncePerPrint) {
  add("Invoices_Detail", {{"IND:Invoice_Number=9", "IND:Item=Chair"}});
  const fs::path paper = folder_ / "printer.pdf", other = folder_ / "other.pdf";
  report::add_file_printer("Test", paper.string());
  report::add_file_printer("Other", other.string());
  std::string with_printer = kShippedLayouts[0].text;  // invoice.rpt
  with_printer.insert(with_printer.find('{') + 1, "\"printer\": \"Other\", ");
  write("saved.rpt", with_printer);
  print_setup("Test");  // proposed, whatever printers this machine has
  const struct {
    bool preview, saved_setup, print_in_preview;
    const char* layout;
    int dialogs;
    const fs::path* printed;  // where the pages went; nullptr: nowhere
  } cases[] = {
      {false, false, false, "invoice.rpt", 1, &paper},
      {true, false, true, "invoice.rpt", 0, &paper},
      {true, false, false, "invoice.rpt", 0, nullptr},
      {false, true, false, "invoice.rpt", 0, &paper},
      {true, true, true, "invoice.rpt", 0, &paper},
      {true, true, false, "invoice.rpt", 0, nullptr},
      {true, false, true, "saved.rpt", 0, &other},
      {false, true, false, "saved.rpt", 0, &other},
      {false, false, false, "saved.rpt", 1, &paper},  // the dialog proposes; the user picks Test
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.preview ? "preview" : "no preview") +
                             (c.saved_setup ? ", saved set-up" : "") +
                             (c.print_in_preview ? ", Print in the preview" : "") + ", " + c.layout;
    fs::remove(paper);
    fs::remove(other);
    report::FRB.SKIPPREVIEW.store(c.preview ? 0 : 1);
    print([&c] {
      Invoices_Record in{};
      data::clear_record(dictionary::FileManager_of("Invoices")->def(),
                         reinterpret_cast<unsigned char*>(&in));
      in.Invoice_Number = 9;
      InvoiceHandOff h = hand_off_invoice(in);
      h.engine.REPORTFILENAME = c.layout;
      h.engine.USESAVEDDEVMODE = c.saved_setup ? 1 : 0;
      Print_Invoice(h);
      ui::message("The print has ended.", {}, data::Icon::Information);
    });
    if (!c.saved_setup) {
      const ui::WindowId w = wait_window("Please select an Output");
      ASSERT_NE(w, 0u) << name;
      EXPECT_DONE(user_->pick(w, "?LPLUGINCHOICE", "Print", catalogs::testing::kWait));
      EXPECT_DONE(user_->check(w, "?LPREVIEW", c.preview, catalogs::testing::kWait));
      EXPECT_DONE(user_->press(w, "?BOK", catalogs::testing::kWait));
    }
    if (c.preview) {
      const ui::WindowId w = wait_window("Print Preview");
      ASSERT_NE(w, 0u) << name;
      EXPECT_DONE(
          user_->press(w, c.print_in_preview ? "?PRINT" : "?CLOSE", catalogs::testing::kWait));
    }
    int dialogs = 0;
    for (;;) {
      ui::DialogRequest d;
      ASSERT_DONE(user_->wait_any_dialog(catalogs::testing::kWait, &d)) << name;
      if (d.kind != ui::DialogKind::Printer) {
        EXPECT_EQ(d.text, "The print has ended.") << name;
        EXPECT_DONE(user_->answer_message("OK", catalogs::testing::kWait));
        break;
      }
      ++dialogs;
      EXPECT_DONE(user_->answer_printer("Test", catalogs::testing::kWait));
    }
    wait_end();
    EXPECT_EQ(dialogs, c.dialogs) << name;
    EXPECT_EQ(fs::exists(paper), c.printed == &paper) << name;
    EXPECT_EQ(fs::exists(other), c.printed == &other) << name;
  }
}

}  // namespace
}  // namespace tarnuvo::printing
