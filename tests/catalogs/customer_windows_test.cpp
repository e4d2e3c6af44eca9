// The customer list as the other forms' lookup and the clipboard card, where the scripted user
// cannot look: what the lookup leaves in the caller's CUS buffer (the whole chosen record, or the
// buffer as it was), that a double click on a contact chooses no customer, and the card the
// clipboard receives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "catalogs/customers.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "platform/ui/presenter.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::catalogs {
namespace {

using namespace std::chrono_literals;

// A presenter that keeps the windows' models and lets the test act as the user.
class TestUser : public ui::Presenter {
 public:
  void receive(const ui::ToPresenter& message) override {
    std::lock_guard lock(mutex_);
    std::visit(
        [this](const auto& m) {
          using T = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<T, ui::WindowOpened>) {
            windows_[m.window.id] = m.window;
          } else if constexpr (std::is_same_v<T, ui::WindowChanged>) {
            auto it = windows_.find(m.window);
            if (it == windows_.end()) return;
            it->second.title = m.title;
            for (const ui::ControlState& c : m.controls) {
              if (c.id >= 1 && c.id <= static_cast<int>(it->second.controls.size()))
                it->second.controls[static_cast<size_t>(c.id - 1)] = c;
            }
          } else if constexpr (std::is_same_v<T, ui::ListRows>) {
            auto it = windows_.find(m.window);
            if (it == windows_.end()) return;
            ui::ControlState& c = it->second.controls[static_cast<size_t>(m.control - 1)];
            c.rows = m.rows;
            c.choice = m.choice;
          } else if constexpr (std::is_same_v<T, ui::WindowClosed>) {
            windows_.erase(m.window);
          } else if constexpr (std::is_same_v<T, ui::TopWindow>) {
            top_[m.thread] = m.window;
          } else if constexpr (std::is_same_v<T, ui::DialogRequest>) {
            dialogs_.push_back(m);
          }
        },
        message);
    changed_.notify_all();
  }

  ui::WindowId wait_window(const std::string& title) {
    std::unique_lock lock(mutex_);
    ui::WindowId found = 0;
    changed_.wait_for(lock, 10s, [&] {
      for (auto [thread, id] : top_) {
        auto it = windows_.find(id);
        if (it != windows_.end() && it->second.title == title) found = id;
      }
      return found != 0;
    });
    return found;
  }

  bool wait_control(ui::WindowId w, const std::string& equate,
                    const std::function<bool(const ui::ControlState&)>& check) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] {
      const ui::ControlState* c = find(w, equate);
      return c != nullptr && check(*c);
    });
  }

  void act(ui::WindowId w, const std::string& equate, ui::ActionKind kind, int number = 0) {
    ui::UserAction a;
    {
      std::lock_guard lock(mutex_);
      const ui::ControlState* c = find(w, equate);
      a.control = c != nullptr ? c->id : 0;
      a.seq = ++seq_;
    }
    a.window = w;
    a.kind = kind;
    a.number = number;
    ui::deliver(a);
  }
  // Picks row `row` of a list and waits until it is the chosen row.
  bool pick(ui::WindowId w, const std::string& equate, int row) {
    act(w, equate, ui::ActionKind::Pick, row);
    return wait_control(w, equate, [row](const ui::ControlState& c) { return c.choice == row; });
  }

  // Takes the next dialog of `kind`; a message box is answered with its default button.
  std::optional<ui::DialogRequest> take(ui::DialogKind kind) {
    ui::DialogRequest d;
    {
      std::unique_lock lock(mutex_);
      bool ok = changed_.wait_for(lock, 10s, [&] {
        for (const auto& r : dialogs_)
          if (r.kind == kind) return true;
        return false;
      });
      if (!ok) return std::nullopt;
      for (auto it = dialogs_.begin(); it != dialogs_.end(); ++it) {
        if (it->kind == kind) {
          d = *it;
          dialogs_.erase(it);
          break;
        }
      }
    }
    if (kind == ui::DialogKind::Message) {
      ui::DialogAnswer a;
      a.dialog = d.id;
      a.button = d.default_button;
      ui::deliver(a);
    }
    return d;
  }

 private:
  const ui::ControlState* find(ui::WindowId w, const std::string& equate) const {
    auto it = windows_.find(w);
    if (it == windows_.end()) return nullptr;
    for (const ui::ControlState& c : it->second.controls)
      if (c.equate == equate) return &c;
    return nullptr;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<ui::WindowId, ui::WindowState> windows_;
  std::map<int, ui::WindowId> top_;
  std::vector<ui::DialogRequest> dialogs_;
  uint64_t seq_ = 0;
};

class CustomerWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("customer_windows_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    GLO.set_Mode("LOCAL");
    user_ = std::make_shared<TestUser>();
    ui::connect_presenter(user_);
    add("Customers", {{"CUS:Name=Acme", "CUS:Address=1 Main St", "CUS:TAX_ID=T-1",
                       "CUS:City=Springfield", "CUS:Discount=5", "CUS:Credit=30"},
                      {"CUS:Name=Birch", "CUS:Address=2 Oak Rd", "CUS:TAX_ID=T-2",
                       "CUS:City=Shelbyville", "CUS:Discount=7", "CUS:Credit=60"}});
    add("Directory", {{"DIRE:ID=1", "DIRE:CONTACT=Ann", "DIRE:JOBTITLE=Buyer",
                       "DIRE:EMAIL=ann@acme.example", "DIRE:PHONE=111"}});
  }
  void TearDown() override {
    ui::end_all_procedures(10s);
    ui::join_procedure_threads(10s);
    ui::disconnect_presenter(user_.get());
    std::filesystem::remove_all(folder_);
  }

  void start(std::function<void()> body) {
    std::string folder = folder_.string();
    ASSERT_NE(ui::start(
                  [folder, body = std::move(body)] {
                    dictionary::Init_Dictionary(folder);
                    body();
                    dictionary::Kill_Dictionary();
                  },
                  0),
              0);
  }
  void wait_end() { ASSERT_TRUE(ui::join_procedure_threads(20s)); }

  void add(const char* label, const std::vector<std::vector<std::string>>& records) {
    start([label, records] {
      data::FileManager* fm = dictionary::FileManager_of(label);
      ASSERT_EQ(fm->Open(), data::Level::Benign);
      for (const auto& pairs : records) {
        data::clear_record(fm->def(), fm->buffer());
        for (const std::string& p : pairs) {
          auto eq = p.find('=');
          data::set_field_text(fm->def(), fm->buffer(), p.substr(0, eq), p.substr(eq + 1));
        }
        ASSERT_EQ(fm->Insert(), data::Level::Benign);
      }
      fm->Close();
    });
    wait_end();
  }

  // What a caller sees after calling the lookup with a CUS buffer of its own.
  struct LookupResult {
    uint8_t response = 0;
    Customers_Record buffer{};
  };
  // Runs the lookup on a thread; `user` acts on its window.
  LookupResult lookup(const std::function<void(ui::WindowId)>& user) {
    auto result = std::make_shared<LookupResult>();
    start([result] {
      std::memset(&CUS, 0, sizeof CUS);
      CUS.ID = 1;
      CUS.Name = "caller's own";
      ui::Request_Code = ui::SelectRecord;
      Customers();
      result->response = ui::Response_Code;
      std::memcpy(&result->buffer, &CUS, sizeof CUS);
    });
    ui::WindowId w = user_->wait_window("Customers");
    EXPECT_NE(w, 0u);
    if (w != 0) user(w);
    wait_end();
    return *result;
  }

  std::filesystem::path folder_;
  std::shared_ptr<TestUser> user_;
};

TEST_F(CustomerWindowsTest, LookupSelectHandsBackTheWholeChosenRecord) {
  LookupResult r = lookup([this](ui::WindowId w) {
    EXPECT_TRUE(user_->wait_control(
        w, "?SELECT:2", [](const ui::ControlState& c) { return !c.hidden && !c.disabled; }));
    ASSERT_TRUE(user_->pick(w, "?BROWSE:1", 2));  // Acme: the oldest customer is last
    user_->act(w, "?SELECT:2", ui::ActionKind::Press);
  });
  EXPECT_EQ(r.response, ui::RequestCompleted);
  EXPECT_EQ(int32_t{r.buffer.ID}, 1);
  EXPECT_EQ(r.buffer.Name.str(), "Acme");
  EXPECT_EQ(r.buffer.TAX_ID.str(), "T-1");
  EXPECT_EQ(r.buffer.City.str(), "Springfield");
  EXPECT_EQ(r.buffer.Address.str(), "1 Main St");
  EXPECT_EQ(int32_t{r.buffer.Credit}, 30);
}

TEST_F(CustomerWindowsTest, LookupClosedLeavesTheCallersBufferEvenAfterOpeningAContact) {
  LookupResult r = lookup([this](ui::WindowId w) {
    ASSERT_TRUE(user_->pick(w, "?BROWSE:1", 2));
    ASSERT_TRUE(user_->wait_control(w, "?LIST", [](const ui::ControlState& c) {
      return !c.rows.empty() && c.rows[0].cells.at(0).text == "Ann";
    }));
    // A double click on a contact is no choice of a customer: the window stays.
    user_->act(w, "?LIST", ui::ActionKind::Open, 1);
    user_->act(w, "?CLOSE", ui::ActionKind::Press);
  });
  EXPECT_EQ(r.response, ui::RequestCancelled);
  EXPECT_EQ(r.buffer.Name.str(), "caller's own");
  EXPECT_EQ(r.buffer.TAX_ID.str(), "");
}

TEST_F(CustomerWindowsTest, ClipboardGetsTheHighlightedContactsCard) {
  start([] { Customers(); });
  ui::WindowId w = user_->wait_window("Customers");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(user_->pick(w, "?BROWSE:1", 2));
  ASSERT_TRUE(
      user_->wait_control(w, "?CLIPBOARD", [](const ui::ControlState& c) { return !c.disabled; }));
  user_->act(w, "?CLIPBOARD", ui::ActionKind::Press);
  std::optional<ui::DialogRequest> clip = user_->take(ui::DialogKind::Clipboard);
  ASSERT_TRUE(clip.has_value());
  EXPECT_EQ(clip->text,
            "Ann Buyer at Acme\r\nEmail: ann@acme.example\r\nSecondary Email: \r\nPhone: 111\r\n"
            "Phone: \r\nMobile: \r\nAssist. Phone: ");
  std::optional<ui::DialogRequest> told = user_->take(ui::DialogKind::Message);
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(told->text, "Information copied to clipboard!");
  // Birch has no contact: the button cannot copy another customer's contact.
  ASSERT_TRUE(user_->pick(w, "?BROWSE:1", 1));
  EXPECT_TRUE(
      user_->wait_control(w, "?CLIPBOARD", [](const ui::ControlState& c) { return c.disabled; }));
  user_->act(w, "?CLOSE", ui::ActionKind::Press);
  wait_end();
}

}  // namespace
}  // namespace tarnuvo::catalogs
