// The product windows as a user drives them, where the scripted user cannot look: the picture a
// list shows (bytes, default file, scaling), the picture upload's checks, the supplier inserted
// from the product form's drop-down, and what a cancelled product lookup leaves in PRO.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "catalogs/products.h"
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

  // The top window titled so, once it shows; 0 after 10 seconds.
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

  // Waits until `check` holds for the control of window `w` (or 10 seconds pass).
  bool wait_control(ui::WindowId w, const std::string& equate,
                    const std::function<bool(const ui::ControlState&)>& check) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] {
      const ui::ControlState* c = find(w, equate);
      return c != nullptr && check(*c);
    });
  }

  ui::ControlState control(ui::WindowId w, const std::string& equate) {
    std::lock_guard lock(mutex_);
    const ui::ControlState* c = find(w, equate);
    return c != nullptr ? *c : ui::ControlState{};
  }

  void act(ui::WindowId w, const std::string& equate, ui::ActionKind kind,
           const std::string& text = {}, int number = 0) {
    ui::UserAction a;
    {
      std::lock_guard lock(mutex_);
      const ui::ControlState* c = find(w, equate);
      a.control = c != nullptr ? c->id : 0;
      a.seq = ++seq_;
    }
    a.window = w;
    a.kind = kind;
    a.text = text;
    a.number = number;
    ui::deliver(a);
  }
  void press(ui::WindowId w, const std::string& equate) { act(w, equate, ui::ActionKind::Press); }
  void type(ui::WindowId w, const std::string& equate, const std::string& text) {
    act(w, equate, ui::ActionKind::Type, text);
  }

  // Answers the next dialog of `kind` (a message box with its first button, a file dialog with
  // `path`); the dialog's text.
  std::optional<std::string> answer(ui::DialogKind kind, const std::string& path = {}) {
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
    ui::DialogAnswer a;
    a.seq = 0;
    a.dialog = d.id;
    a.path = path;
    a.button = d.default_button;
    ui::deliver(a);
    return d.text;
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

class ProductWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("product_windows_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    GLO.set_Mode("LOCAL");
    user_ = std::make_shared<TestUser>();
    ui::connect_presenter(user_);
  }
  void TearDown() override {
    ui::end_all_procedures(10s);
    ui::join_procedure_threads(10s);
    ui::disconnect_presenter(user_.get());
    GLO.set_Mode("LOCAL");
    std::filesystem::remove_all(folder_);
  }

  // Runs `body` on a procedure thread with its own managers of the test folder.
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

  // Adds records on a thread of their own: "FIELD=value" pairs per record.
  void add(const char* label, std::vector<std::vector<std::string>> records,
           std::function<void(data::FileManager&)> also = {}) {
    start([label, records, also] {
      data::FileManager* fm = dictionary::FileManager_of(label);
      ASSERT_EQ(fm->Open(), data::Level::Benign);
      for (const auto& pairs : records) {
        data::clear_record(fm->def(), fm->buffer());
        fm->file().clear_blobs();
        for (const std::string& p : pairs) {
          auto eq = p.find('=');
          data::set_field_text(fm->def(), fm->buffer(), p.substr(0, eq), p.substr(eq + 1));
        }
        if (also) also(*fm);
        ASSERT_EQ(fm->Insert(), data::Level::Benign);
      }
      fm->Close();
    });
    wait_end();
  }

  std::string write_png(const std::string& name) {
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(0x336699);
    std::string path = (folder_ / name).string();
    EXPECT_TRUE(img.save(QString::fromStdString(path), "PNG"));
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path folder_;
  std::shared_ptr<TestUser> user_;
};

TEST_F(ProductWindowsTest, PictureListShowsStoredBytesOrTheDefaultPicture) {
  const std::string png = write_png("p.png");
  add("Products", {{"PRO:Product_Code=A"}, {"PRO:Product_Code=B"}});
  // Product 1 has a stored picture and one without data; product 2 has none.
  add("Pictures", {{"PIC:Product_ID=1"}, {"PIC:Product_ID=1", "PIC:PATH=/no/such/file.jpg"}},
      [&png](data::FileManager& fm) {
        if (PIC.PATH.raw().empty()) fm.file().blob(0) = png;
      });

  for (const char* procedure : {"Products", "Products_Server"}) {
    SCOPED_TRACE(procedure);
    const bool server = std::string(procedure) == "Products_Server";
    start([server] { server ? Products_Server() : Products(); });
    ui::WindowId w = user_->wait_window("Products");
    ASSERT_NE(w, 0u);
    const std::string shown = server ? "?PICTURE" : "?VIEWER";
    if (server) {
      EXPECT_TRUE(user_->control(w, "?VIEWER").equate.empty());
    }
    // The first picture of the first product shows at once, scaled to the height.
    EXPECT_TRUE(user_->wait_control(w, shown, [&png](const ui::ControlState& c) {
      return c.image == png && c.fit == ui::kFitHeight;
    }));
    EXPECT_EQ(user_->control(w, "?LIST:2").rows.at(0).cells.at(0).icon, kPictureRowIcon);
    // The second product row is striped in every cell; the first keeps the default colours.
    const ui::ControlState products = user_->control(w, "?BROWSE:1");
    ASSERT_EQ(products.rows.size(), 2u);
    for (const ui::Cell& c : products.rows[0].cells) EXPECT_EQ(c.background, ui::kDefaultColor);
    for (const ui::Cell& c : products.rows[1].cells) EXPECT_EQ(c.background, kProductStripeColour);
    // The second picture holds no data: the default picture, scaled to the width; its path is
    // never shown as a picture file.
    user_->act(w, "?LIST:2", ui::ActionKind::Pick, {}, 2);
    EXPECT_TRUE(user_->wait_control(w, shown, [](const ui::ControlState& c) {
      return c.image.empty() && c.icon == kDefaultProductPicture && c.fit == ui::kFitWidth;
    }));
    // Another product without pictures: the default picture.
    user_->act(w, "?LIST:2", ui::ActionKind::Pick, {}, 1);
    EXPECT_TRUE(user_->wait_control(w, shown,
                                    [&png](const ui::ControlState& c) { return c.image == png; }));
    user_->act(w, "?BROWSE:1", ui::ActionKind::Pick, {}, 2);
    EXPECT_TRUE(user_->wait_control(w, "?LIST:2",
                                    [](const ui::ControlState& c) { return c.rows.empty(); }));
    EXPECT_TRUE(user_->wait_control(w, shown, [](const ui::ControlState& c) {
      return c.image.empty() && c.icon == kDefaultProductPicture;
    }));
    user_->press(w, "?CLOSE");
    wait_end();
  }
}

TEST_F(ProductWindowsTest, UploadStoresOnlyACheckedPictureFile) {
  const std::string png = write_png("good.png");
  {
    std::ofstream bad(folder_ / "bad.png");
    bad << "not a picture";
  }
  add("Products", {{"PRO:Product_Code=A"}});
  start([] { Products(); });
  ui::WindowId list = user_->wait_window("Products");
  ASSERT_NE(list, 0u);
  user_->press(list, "?INSERT:2");
  ui::WindowId form = user_->wait_window("Record Will Be Added");
  ASSERT_NE(form, 0u);
  EXPECT_TRUE(user_->control(form, "?OK").hidden);
  // An empty path, and a file that is no picture: a message each, the form stays.
  user_->press(form, "?OK_UPLOAD");
  ASSERT_TRUE(user_->answer(ui::DialogKind::Message).has_value());
  user_->type(form, "?LOC:PIC_PATH", (folder_ / "bad.png").string());
  user_->press(form, "?OK_UPLOAD");
  ASSERT_TRUE(user_->answer(ui::DialogKind::Message).has_value());
  // A long path is used whole.
  std::filesystem::path deep = folder_;
  while (deep.string().size() < 300) deep /= std::string(40, 'd');
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(folder_ / "good.png", deep / "good.png");
  user_->press(form, "?LOOKUPFILE");
  ASSERT_TRUE(user_->answer(ui::DialogKind::File, (deep / "good.png").string()).has_value());
  EXPECT_TRUE(user_->wait_control(form, "?LOC:PIC_PATH", [&deep](const ui::ControlState& c) {
    return c.text == (deep / "good.png").string();
  }));
  user_->press(form, "?OK_UPLOAD");
  ASSERT_NE(user_->wait_window("Products"), 0u);
  // The stored picture shows in the list.
  EXPECT_TRUE(user_->wait_control(list, "?VIEWER",
                                  [&png](const ui::ControlState& c) { return c.image == png; }));
  user_->press(list, "?CLOSE");
  wait_end();

  std::atomic<int> stored{0};
  start([&stored, &png] {
    data::FileManager* fm = dictionary::FileManager_of("Pictures");
    fm->Open();
    PIC.Picture_ID = 1;
    if (fm->TryFetch(0) == data::Level::Benign && fm->file().blob(0) == png &&
        PIC.Product_ID == 1 && PIC.PATH.raw().empty())
      ++stored;
    fm->Close();
  });
  wait_end();
  EXPECT_EQ(stored.load(), 1);
}

TEST_F(ProductWindowsTest, ServerModeUploadSaysSoAndCancelLeavesNoPicture) {
  write_png("good.png");
  add("Products", {{"PRO:Product_Code=A"}});
  GLO.set_Mode("SERVER");
  start([] { Products_Server(); });
  ui::WindowId list = user_->wait_window("Products");
  ASSERT_NE(list, 0u);
  user_->press(list, "?INSERT:2");
  ui::WindowId form = user_->wait_window("Record Will Be Added");
  ASSERT_NE(form, 0u);
  user_->type(form, "?LOC:PIC_PATH", (folder_ / "good.png").string());
  user_->press(form, "?OK_UPLOAD");
  EXPECT_EQ(user_->answer(ui::DialogKind::Message).value_or(""), kUploadOnlyLocally);
  user_->press(form, "?CANCEL");
  if (user_->wait_window("Products") != list) user_->answer(ui::DialogKind::Message);
  ASSERT_EQ(user_->wait_window("Products"), list);
  user_->press(list, "?CLOSE");
  wait_end();
  std::atomic<int> count{-1};
  start([&count] {
    data::FileManager* fm = dictionary::FileManager_of("Pictures");
    fm->Open();
    count = static_cast<int>(fm->file().records());
    fm->Close();
  });
  wait_end();
  EXPECT_EQ(count.load(), 0);
}

TEST_F(ProductWindowsTest, SupplierTypedInTheFormIsPrimedNumberedAndNamed) {
  add("Suppliers", {{"SUP:Name=Acme"}});
  add("Products", {{"PRO:Product_Code=A"}});
  std::atomic<int> seen_id{0};
  std::string seen_name;
  std::atomic<bool> stand_in{false};
  // Until the supplier form is there, the insert answers cancelled; once it is, a stand-in that
  // keeps what it was given.
  const ui::Procedure previous = ui::find_procedure("Update_Suppliers");
  ui::register_procedure("Update_Suppliers", {});
  auto update_suppliers = [&seen_id, &seen_name, &stand_in] {
    if (!stand_in) {
      ui::Request_Code = 0;
      ui::Response_Code = ui::RequestCancelled;
      return;
    }
    ui::Request_Code = 0;
    seen_id = SUP.ID;
    seen_name = SUP.Name.str();
    dictionary::FileManager_of("Suppliers")->Insert();
    ui::Response_Code = ui::RequestCompleted;
  };
  start([] {
    dictionary::FileManager_of("Products")->Open();
    PRO.Product_ID = 1;
    dictionary::FileManager_of("Products")->TryFetch(0);
    ui::Request_Code = ui::ChangeRecord;
    Update_Products();
    dictionary::FileManager_of("Products")->Close();
  });
  ui::WindowId form = user_->wait_window("Record Will Be Changed");
  ASSERT_NE(form, 0u);
  user_->act(form, "?TAB2", ui::ActionKind::BringTab);
  // Cancelled (no supplier form yet, then one that cancels): the text goes, and no supplier
  // stays behind under a reserved number.
  for (int i = 0; i < 2; ++i) {
    if (i == 1) ui::register_procedure("Update_Suppliers", update_suppliers);
    user_->type(form, "?SUP:NAME", "Bolts Inc");
    EXPECT_TRUE(user_->wait_control(form, "?SUP:NAME", [](const ui::ControlState& c) {
      return c.text.empty() && c.items.size() == 1;
    }));
  }
  stand_in = true;
  user_->type(form, "?SUP:NAME", "Bolts Inc");
  EXPECT_TRUE(user_->wait_control(form, "?SUP:NAME", [](const ui::ControlState& c) {
    return c.text == "Bolts Inc" && c.items.size() == 2;
  }));
  user_->press(form, "?OK");
  wait_end();
  ui::register_procedure("Update_Suppliers", previous);
  EXPECT_EQ(seen_id.load(), 2);  // the number reserved for the cancelled insert was given back
  EXPECT_EQ(seen_name, "Bolts Inc");
  std::atomic<int64_t> suppliers{-1};
  start([&suppliers] {
    data::FileManager* fm = dictionary::FileManager_of("Suppliers");
    fm->Open();
    suppliers = fm->file().records();
    fm->Close();
  });
  wait_end();
  EXPECT_EQ(suppliers.load(), 2);
}

TEST_F(ProductWindowsTest, LookupClosedWithoutChoiceLeavesTheLastHighlightedRow) {
  add("Products", {{"PRO:Product_Code=A", "PRO:Item=Anchor", "PRO:UNIT=pcs", "PRO:Profit=5"},
                   {"PRO:Product_Code=B", "PRO:Item=Bolt", "PRO:HidePrice=1", "PRO:UNIT=box"}});
  std::string code, item, unit;
  int hide_price = -1, response = 0;
  start([&] {
    PRO.UNIT = "kept";
    ui::Request_Code = ui::SelectRecord;
    Products();
    response = ui::Response_Code;
    code = PRO.Product_Code.str();
    item = PRO.Item.str();
    unit = PRO.UNIT.str();
    hide_price = PRO.HidePrice;
  });
  ui::WindowId w = user_->wait_window("Products");
  ASSERT_NE(w, 0u);
  EXPECT_FALSE(user_->control(w, "?SELECT:2").hidden);
  user_->act(w, "?BROWSE:1", ui::ActionKind::Pick, {}, 2);
  EXPECT_TRUE(
      user_->wait_control(w, "?BROWSE:1", [](const ui::ControlState& c) { return c.choice == 2; }));
  user_->press(w, "?CLOSE");
  wait_end();
  EXPECT_EQ(response, ui::RequestCancelled);
  EXPECT_EQ(code, "B");
  EXPECT_EQ(item, "Bolt");
  EXPECT_EQ(hide_price, 1);
  EXPECT_EQ(unit, "kept");  // the rows do not carry the unit

  // Chosen: the whole record, unit included.
  start([&] {
    ui::Request_Code = ui::SelectRecord;
    Products();
    response = ui::Response_Code;
    code = PRO.Product_Code.str();
    unit = PRO.UNIT.str();
  });
  w = user_->wait_window("Products");
  ASSERT_NE(w, 0u);
  user_->act(w, "?BROWSE:1", ui::ActionKind::Open, {}, 1);
  wait_end();
  EXPECT_EQ(response, ui::RequestCompleted);
  EXPECT_EQ(code, "A");
  EXPECT_EQ(unit, "pcs");
}

}  // namespace
}  // namespace tarnuvo::catalogs
