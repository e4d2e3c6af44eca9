// The quotation form and list where the scripted user cannot look: the number the assisted
// insert hands to the add-product dialog (this thread's, and 0 again afterwards), two forms on
// two threads each adding to their own quotation, and the stripes of the quotation list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "platform/present/headless/headless_presenter.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/runtime.h"
#include "sales/document_rules.h"
#include "sales/quote_globals.h"
#include "sales/quotes.h"

namespace tarnuvo::sales {
namespace {

// Runs quotation procedures on their own threads through ui::start, on a fresh data folder for
// each test, with a headless presenter acting as the user. fake_add_product is registered in place
// of the add-product dialog and records Current_Quote_Number. This lets one test check that two
// open forms each hand over their own number, and that the number is 0 once the form has returned;
// the other test checks the row stripes of the quotation list before and after a search. SetUp
// swaps the error sink and connects the user. TearDown ends and joins all procedure threads before
// it disconnects and restores the sink.
constexpr present::Timeout kWait = std::chrono::seconds(10);
constexpr std::chrono::seconds kThreadsEnd{30};

// Stands in for the add-product dialog: writes one line of 80.00 to the quotation it is given
// and reports the number it saw.
std::mutex g_seen_mutex;
// Procedure threads append to this and the test thread reads it, so both go through g_seen_mutex.
std::vector<int32_t> g_seen;

void fake_add_product() {
  {
    std::lock_guard<std::mutex> lock(g_seen_mutex);
    g_seen.push_back(Current_Quote_Number);
  }
  data::FileManager* fm = dictionary::FileManager_of("Quote_Details");
  fm->Open();
  // Clearing the buffer first means no field from an earlier record reaches the inserted line.
  data::clear_record(fm->def(), fm->buffer());
  QDET.Quote_Number = Current_Quote_Number;
  QDET.Item = "Chair";
  QDET.Qnty = 1;
  Money::parse("80.00")->store(QDET.UnitPrice);
  Money::parse("80.00")->store(QDET.SubTotal);
  fm->Insert();
  fm->Close();
  // This reports the add as completed to the form that called it.
  ui::Response_Code = ui::RequestCompleted;
}

class QuoteFormWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The suite name, test name and process id keep separate test processes out of each other's
    // folders. remove_all clears anything left from an earlier run.
    folder_ =
        std::filesystem::temp_directory_path() / (std::string(info->test_suite_name()) + "_" +
                                                  info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    GLO.set_Mode("LOCAL");
    // g_seen is global, so values recorded by an earlier test must not count here.
    g_seen.clear();
    previous_sink_ =
        data::GlobalErrorManager.set_sink(std::make_shared<ui::PresenterMessageSink>());
    user_ = present::HeadlessPresenter::connect();
  }

  void TearDown() override {
    // Procedures are ended and joined before the presenter disconnects and the sink is restored,
    // so none of them is still using those when they go.
    ui::end_all_procedures(kWait);
    ui::join_procedure_threads(kWait);
    user_->disconnect();
    data::GlobalErrorManager.set_sink(previous_sink_);
    std::filesystem::remove_all(folder_);
  }

  void start(std::function<void()> body) {
    std::string folder = folder_.string();
    // Each procedure thread builds its own dictionary on the test folder, runs the body and kills
    // the dictionary again. The folder is copied into the lambda as a string.
    ASSERT_NE(ui::start(
                  [folder, body = std::move(body)] {
                    dictionary::Init_Dictionary(folder);
                    body();
                    dictionary::Kill_Dictionary();
                  },
                  0),
              0);
  }
  void wait_end() { ASSERT_TRUE(ui::join_procedure_threads(kThreadsEnd)); }

  void add_quotes(int n) {
    start([n] {
      data::FileManager* fm = dictionary::FileManager_of("Quotes");
      ASSERT_EQ(fm->Open(), data::Level::Benign);
      for (int i = 0; i < n; ++i) {
        data::clear_record(fm->def(), fm->buffer());
        // Quotes get numbers from the insert. After add_quotes(1), the first new form shows
        // 000-002.
        QUO.Name = "Customer " + std::to_string(i + 1);
        ASSERT_EQ(fm->Insert(), data::Level::Benign);
      }
      fm->Close();
    });
    wait_end();
  }

  // The stored quotations' numbers and subtotals.
  std::vector<std::pair<int32_t, std::string>> stored_quotes() {
    std::vector<std::pair<int32_t, std::string>> out;
    start([&out] {
      data::FileManager* fm = dictionary::FileManager_of("Quotes");
      ASSERT_EQ(fm->Open(), data::Level::Benign);
      // The scan runs in file order, so callers sort before comparing.
      fm->file().set(-1);
      while (fm->file().next() == 0)
        out.emplace_back(int32_t{QUO.Quote_Number}, Money::load(QUO.SubTotal).to_string());
      fm->Close();
    });
    wait_end();
    return out;
  }

  // Opens a new quotation on a thread of its own; `after` receives the thread's
  // Current_Quote_Number once the form has returned.
  ui::WindowId open_new_quotation(std::shared_ptr<std::atomic<int32_t>> after) {
    // Windows that are already open are recorded, so that a second "Record Will Be Added" window
    // can be told apart from the first. The method returns 0 if no new window appears within
    // kWait.
    std::vector<ui::WindowId> known;
    for (const ui::WindowState& ws : user_->windows()) known.push_back(ws.id);
    start([after] {
      ui::Request_Code = ui::InsertRecord;
      Update_Quotes();
      after->store(Current_Quote_Number);
    });
    // The new form's window, not one that was open already.
    for (auto deadline = std::chrono::steady_clock::now() + kWait;
         std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
      for (const ui::WindowState& ws : user_->windows()) {
        if (ws.title == "Record Will Be Added" &&
            std::find(known.begin(), known.end(), ws.id) == known.end())
          return ws.id;
      }
    }
    return 0;
  }

  std::filesystem::path folder_;
  std::shared_ptr<data::MessageSink> previous_sink_;
  std::shared_ptr<present::HeadlessPresenter> user_;
};

TEST_F(QuoteFormWindowsTest, AssistedInsertAddsToTheFormsOwnQuotationOnEachThread) {
  ui::register_procedure("Add_Product_to_Quote_Detail", &fake_add_product);
  add_quotes(1);
  auto after_a = std::make_shared<std::atomic<int32_t>>(-1);
  auto after_b = std::make_shared<std::atomic<int32_t>>(-1);
  const ui::WindowId a = open_new_quotation(after_a);
  ASSERT_NE(a, 0u);
  ASSERT_TRUE(user_->wait_text(a, "?QUO:QUOTE_NUMBER", "000-002", kWait).ok());
  const ui::WindowId b = open_new_quotation(after_b);
  ASSERT_NE(b, 0u);
  ASSERT_TRUE(user_->wait_text(b, "?QUO:QUOTE_NUMBER", "000-003", kWait).ok());

  // Pressing b once and then a twice must record {3, 2, 2}, so each press hands over its own
  // form's number although both forms run at once.
  ASSERT_TRUE(user_->press(b, "?ASSISTED_INSERT", kWait).ok());
  ASSERT_TRUE(user_->wait_text(b, "?QUO:SUBTOTAL", "        $80.00", kWait).ok());
  ASSERT_TRUE(user_->press(a, "?ASSISTED_INSERT", kWait).ok());
  ASSERT_TRUE(user_->press(a, "?ASSISTED_INSERT", kWait).ok());
  // Two lines of 80.00 give 160.00, while b still shows its single 80.00.
  ASSERT_TRUE(user_->wait_text(a, "?QUO:SUBTOTAL", "       $160.00", kWait).ok());
  // The other form's totals are its own.
  EXPECT_TRUE(user_->wait_text(b, "?QUO:SUBTOTAL", "        $80.00", kWait).ok());
  {
    std::lock_guard<std::mutex> lock(g_seen_mutex);
    EXPECT_EQ(g_seen, (std::vector<int32_t>{3, 2, 2}));
  }
  ASSERT_TRUE(user_->press(a, "?OK", kWait).ok());
  ASSERT_TRUE(user_->press(b, "?OK", kWait).ok());
  wait_end();
  // Set only around the dialog's call.
  EXPECT_EQ(after_a->load(), 0);
  EXPECT_EQ(after_b->load(), 0);
  const auto quotes = stored_quotes();
  ASSERT_EQ(quotes.size(), 3u);
  std::vector<std::pair<int32_t, std::string>> expected = {
      {1, "0.00"}, {2, "160.00"}, {3, "80.00"}};
  std::sort(expected.begin(), expected.end());
  auto sorted = quotes;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
}

TEST_F(QuoteFormWindowsTest, QuotationListStripesEvenRowsAfterEveryRefill) {
  add_quotes(5);
  start([] { Quotations(); });
  ui::WindowId w = 0;
  ASSERT_TRUE(user_->wait_window("Quotations", kWait, &w).ok());
  // The list counts as striped only with at least two rows. Rows at odd index, which are the
  // second and fourth, must have the given background, and the others the default. Every cell's
  // text colour must be the default.
  auto striped = [](const ui::ControlState& c) {
    if (c.rows.size() < 2) return false;
    for (size_t r = 0; r < c.rows.size(); ++r) {
      const int32_t want = r % 2 == 1 ? 0x0F9F9F4 : ui::kDefaultColor;
      for (const ui::Cell& cell : c.rows[r].cells)
        if (cell.background != want || cell.color != ui::kDefaultColor) return false;
    }
    return true;
  };
  EXPECT_TRUE(user_->wait_control(w, "?QUOTATIONS_LIST", striped, "striped", kWait).ok());
  // A search refills the page with other rows: still striped by position.
  ASSERT_TRUE(user_->type(w, "?FUZZYQUERY", "Customer", kWait).ok());
  ASSERT_TRUE(user_->press(w, "?FUZZYGO", kWait).ok());
  EXPECT_TRUE(user_->wait_control(w, "?QUOTATIONS_LIST", striped, "striped", kWait).ok());
  ASSERT_TRUE(user_->press(w, "?CLOSE", kWait).ok());
  wait_end();
}

}  // namespace
}  // namespace tarnuvo::sales
