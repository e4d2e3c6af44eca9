// Printing through the machine's print system as Linux users print: a print server of the test's
// own (CUPS on a private socket, with its own folders), a PDF queue on it, and a two-page invoice
// printed there through the printer dialog; what the queue wrote is read back with poppler.
// Where the server cannot be started the test fails and says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/drive/pdf_tools.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "platform/report/engine_globals.h"
#include "platform/report/printer.h"
#include "platform/ui/runtime.h"
#include "printing/print_procedures.h"
#include "printing/shipped_layouts.h"
#include "sales/sales_test_support.h"
#include "support/expect_done.h"
#include "support/office_tools.h"

extern char** environ;

namespace tarnuvo::printing {
namespace {

namespace fs = std::filesystem;
using drive::run_tool;
using drive::shell_quoted;

// Waits until `ready` holds, checking every 50 ms, for at most `bound`; whether it came.
template <typename F>
bool wait_until(F ready, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A CUPS server of the test's own: its configuration, spool, logs and socket in `folder`, one
// PDF queue (the cups-pdf backend) writing into folder/out. cups-pdf reads its settings only from
// the system's configuration folder, so the queue's own settings file goes there (named after
// the queue, removed again).
class PrivatePrintServer {
 public:
  ~PrivatePrintServer() { stop(); }

  // Empty when the server runs with its queue, else why not.
  std::string start(const fs::path& folder) {
    folder_ = folder;
    socket_ = (folder / "cups.sock").string();
    queue_ = "TarnuvoTest" + std::to_string(getpid());
    out_ = folder / "out";
    for (const char* d : {"etc", "spool", "tmp", "cache", "state", "log", "out"})
      fs::create_directories(folder / d);
    // The filters run as the server's own user: they need the shared folders, and the way to
    // them through the test's private temporary folder.
    for (const char* d : {"spool", "tmp", "cache"}) chmod((folder / d).c_str(), 01777);
    chmod(folder.c_str(), 0711);
    // Each folder above that others may not pass (a run's own temporary folder is 0700) lets
    // them pass, without listing, until the server stops.
    for (fs::path up = folder.parent_path(); up.has_relative_path(); up = up.parent_path()) {
      struct stat st {};
      if (::stat(up.c_str(), &st) != 0 || (st.st_mode & S_IXOTH)) continue;
      ::chmod(up.c_str(), (st.st_mode & 07777) | S_IXOTH);
      opened_.emplace_back(up, st.st_mode & 07777);
    }
    const std::string f = folder.string();
    std::ofstream(folder / "etc/cupsd.conf")
        << "Listen " << socket_ << "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
        << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    std::ofstream(folder / "etc/cups-files.conf")
        << "ServerRoot " << f << "/etc\nRequestRoot " << f << "/spool\nTempDir " << f
        << "/tmp\nCacheDir " << f << "/cache\nStateDir " << f << "/state\nAccessLog " << f
        << "/log/access_log\nErrorLog " << f << "/log/error_log\nPageLog " << f
        << "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nFileDevice No\n";
    const std::string backend_conf = "/etc/cups/cups-pdf-" + queue_ + ".conf";
    {
      std::ofstream conf(backend_conf);
      conf << "Out " << out_.string() << "\nSpool " << f << "/spool/cups-pdf\nLog " << f
           << "/log\nAnonDirName " << out_.string() << "\nUserUMask 0022\nLabel 0\n";
      if (!conf) return "the PDF queue's settings cannot be written to " + backend_conf;
    }
    backend_conf_ = backend_conf;
    if (!fs::exists("/usr/sbin/cupsd")) return "no print server is installed (/usr/sbin/cupsd)";
    if (!fs::exists("/usr/lib/cups/backend/cups-pdf"))
      return "no PDF queue is installed (/usr/lib/cups/backend/cups-pdf)";
    const std::string conf = f + "/etc/cupsd.conf", files = f + "/etc/cups-files.conf";
    std::vector<std::string> args = {"cupsd", "-f", "-c", conf, "-s", files};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = f + "/log/stdout";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned =
        posix_spawn(&pid_, "/usr/sbin/cupsd", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = 0;
      return "the print server cannot be started: " + std::string(std::strerror(spawned));
    }
    const bool running = wait_until(
        [&] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            return true;  // it ended: said below
          }
          return run_tool("lpstat -h " + shell_quoted(socket_) + " -r 2>&1")
                     .find("scheduler is running") != std::string::npos;
        },
        std::chrono::seconds(30));
    if (pid_ == 0 || !running)
      return "the print server did not start: " +
             run_tool("cat " + shell_quoted(log) + " " + shell_quoted(f + "/log/error_log") +
                      " 2>&1");
    // The job goes to the queue as PostScript; Ghostscript writes it (keeping the text as
    // text) rather than poppler.
    const std::string added = run_tool(
        "lpadmin -h " + shell_quoted(socket_) + " -p " + queue_ + " -E -v cups-pdf:/" + queue_ +
        " -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd -o pdftops-renderer-default=gs 2>&1; "
        "lpstat -h " +
        shell_quoted(socket_) + " -p " + queue_ + " 2>&1");
    if (added.find("printer " + queue_ + " is idle") == std::string::npos)
      return "the PDF queue cannot be added: " + added;
    return {};
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = 0;
    }
    if (!backend_conf_.empty()) {
      std::error_code ec;
      fs::remove(backend_conf_, ec);
      backend_conf_.clear();
    }
    for (const auto& [folder, mode] : opened_) ::chmod(folder.c_str(), mode);
    opened_.clear();
  }

  // Whether the queue holds no job that is not done.
  bool idle() const {
    return run_tool("lpstat -h " + shell_quoted(socket_) + " -o " + queue_ + " 2>&1").empty();
  }

  const std::string& socket() const { return socket_; }
  const std::string& queue() const { return queue_; }
  const fs::path& out() const { return out_; }

 private:
  fs::path folder_, out_;
  std::string socket_, queue_, backend_conf_;
  std::vector<std::pair<fs::path, mode_t>> opened_;  // folders let passable, with their modes
  pid_t pid_ = 0;
};

class PrintSystemTest : public sales::testing::SalesWindowTest {
 protected:
  void TearDown() override {
    server_.stop();
    unsetenv("CUPS_SERVER");
    report::FRB.SKIPPREVIEW.store(0);
    report::reset_printers();
    SalesWindowTest::TearDown();
  }
  // Prints invoice 9 of "Acme" from its list's hand-off, where the output choice proposes.
  void print_invoice_9() {
    start([] {
      Invoices_Record in{};
      data::clear_record(dictionary::FileManager_of("Invoices")->def(),
                         reinterpret_cast<unsigned char*>(&in));
      in.Invoice_Number = 9;
      in.Name = "Acme";
      Print_Invoice(hand_off_invoice(in));
    });
    const ui::WindowId choice = wait_window("Please select an Output");
    ASSERT_NE(choice, 0u);
    EXPECT_DONE(user_->press(choice, "?BOK", catalogs::testing::kWait));
  }

  PrivatePrintServer server_;
};

TEST_F(PrintSystemTest, ATwoPageInvoicePrintsToThePdfQueueOfAPrintServer) {
  const std::string why = server_.start(folder_ / "cups");
  ASSERT_EQ(why, "") << "the print server of this test could not be started";
  // Every print of this process asks this server.
  setenv("CUPS_SERVER", server_.socket().c_str(), 1);
  for (const ShippedLayout& l : kShippedLayouts) std::ofstream(folder_ / l.name) << l.text;
  std::ofstream(folder_ / "Tarnuvo.INI") << "[Print_Invoice]\nTarget:Selected=1\n";
  report::FRB.SKIPPREVIEW.store(1);
  std::vector<std::vector<std::string>> lines;
  for (int i = 1; i <= 60; ++i)
    lines.push_back({"IND:Invoice_Number=9", "IND:Item=Line " + std::to_string(i)});
  add("Invoices_Detail", lines);
  print_invoice_9();
  ui::DialogRequest dialog;
  ASSERT_DONE(user_->wait_dialog(ui::DialogKind::Printer, catalogs::testing::kWait, &dialog));
  EXPECT_DONE(user_->answer_printer(server_.queue(), catalogs::testing::kWait));
  wait_end();
  // The queue writes the job as a PDF into its folder.
  fs::path written;
  ASSERT_TRUE(wait_until(
      [&] {
        if (!server_.idle()) return false;
        for (const auto& e : fs::directory_iterator(server_.out()))
          if (e.path().extension() == ".pdf") written = e.path();
        return !written.empty();
      },
      std::chrono::seconds(90)))
      << "nothing came out of the queue; its log:\n"
      << run_tool("cat " + shell_quoted((folder_ / "cups/log/error_log").string()) + " 2>&1");
  EXPECT_EQ(drive::pdf_info(written.string(), "Pages"), "2");
  EXPECT_EQ(drive::pdf_info(written.string(), "Page size").substr(0, 17), "595 x 842 pts (A4");
  // The queue's PDF comes through PostScript, which keeps the texts as shapes but not as
  // letters: each page is compared with the same page of the program's own PDF: as many lines of
  // text (give or take one that poppler splits or joins) and about as much ink.
  std::ofstream(folder_ / "Tarnuvo.INI") << "[Print_Invoice]\nTarget:Selected=3\n";
  print_invoice_9();
  wait_end();
  const std::string own = (folder_ / "Invoices/Invoice # 9 Prepared for - Acme.pdf").string();
  ASSERT_EQ(drive::pdf_info(own, "Pages"), "2");
  auto text_lines = [](const std::string& pdf, int page) {
    const std::string text = run_tool("pdftotext -layout -f " + std::to_string(page) + " -l " +
                                      std::to_string(page) + " " + shell_quoted(pdf) + " - 2>&1");
    int n = 0;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      n += text.find_first_not_of(" \f", start) < end;
    return n;
  };
  auto ink = [](const std::string& pdf, int page) {
    const QImage image =
        office_test::pdf_page_image(pdf, page, 50).convertToFormat(QImage::Format_Grayscale8);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 160;
    return n;
  };
  for (int page = 1; page <= 2; ++page) {
    EXPECT_NEAR(text_lines(written.string(), page), text_lines(own, page), 1) << "page " << page;
    const int queued = ink(written.string(), page), ours = ink(own, page);
    EXPECT_GT(ours, 500) << "page " << page;
    EXPECT_NEAR(queued, ours, ours / 5) << "page " << page;
  }
}

}  // namespace
}  // namespace tarnuvo::printing
