// The product windows as a user drives them, where the scripted user cannot look: the picture a
// list shows (bytes, default file, scaling), the picture upload's checks, the supplier inserted
// from the product form's drop-down, and what a cancelled product lookup leaves in PRO.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "catalogs/products.h"
#include "catalogs/window_test_support.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/ui/runtime.h"
#include "support/expect_done.h"

namespace tarnuvo::catalogs {
namespace {

using testing::kWait;

class ProductWindowsTest : public testing::WindowTest {
 protected:
  // Starts a product list and opens the picture form for its first product: the list's and the
  // form's ids (0 for one that did not show).
  std::pair<ui::WindowId, ui::WindowId> open_picture_form(std::function<void()> list_procedure) {
    start(std::move(list_procedure));
    ui::WindowId list = wait_window("Products");
    if (list == 0) return {0, 0};
    EXPECT_DONE(user_->press(list, "?INSERT:2", kWait));
    return {list, wait_window("Record Will Be Added")};
  }

  std::string write_png(const std::string& name) {
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(0x336699);
    std::string path = (folder_ / name).string();
    EXPECT_TRUE(img.save(QString::fromStdString(path), "PNG"));
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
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
    ui::WindowId w = wait_window("Products");
    ASSERT_NE(w, 0u);
    const std::string shown = server ? "?PICTURE" : "?VIEWER";
    if (server) {
      EXPECT_TRUE(control(w, "?VIEWER").equate.empty());
    }
    // The first picture of the first product shows at once, scaled to the height.
    EXPECT_TRUE(wait_control(w, shown, [&png](const ui::ControlState& c) {
      return c.image == png && c.fit == ui::kFitHeight;
    }));
    EXPECT_EQ(control(w, "?LIST:2").rows.at(0).cells.at(0).icon, kPictureRowIcon);
    // The second product row is striped in every cell; the first keeps the default colours.
    const ui::ControlState products = control(w, "?BROWSE:1");
    ASSERT_EQ(products.rows.size(), 2u);
    for (const ui::Cell& c : products.rows[0].cells) EXPECT_EQ(c.background, ui::kDefaultColor);
    for (const ui::Cell& c : products.rows[1].cells) EXPECT_EQ(c.background, kProductStripeColour);
    // The second picture holds no data: the default picture, scaled to the width; its path is
    // never shown as a picture file.
    EXPECT_DONE(user_->pick(w, "?LIST:2", 2, kWait));
    EXPECT_TRUE(wait_control(w, shown, [](const ui::ControlState& c) {
      return c.image.empty() && c.icon == kDefaultProductPicture && c.fit == ui::kFitWidth;
    }));
    // Another product without pictures: the default picture.
    EXPECT_DONE(user_->pick(w, "?LIST:2", 1, kWait));
    EXPECT_TRUE(
        wait_control(w, shown, [&png](const ui::ControlState& c) { return c.image == png; }));
    EXPECT_DONE(user_->pick(w, "?BROWSE:1", 2, kWait));
    EXPECT_TRUE(
        wait_control(w, "?LIST:2", [](const ui::ControlState& c) { return c.rows.empty(); }));
    EXPECT_TRUE(wait_control(w, shown, [](const ui::ControlState& c) {
      return c.image.empty() && c.icon == kDefaultProductPicture;
    }));
    EXPECT_DONE(user_->press(w, "?CLOSE", kWait));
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
  auto [list, form] = open_picture_form([] { Products(); });
  ASSERT_NE(list, 0u);
  ASSERT_NE(form, 0u);
  EXPECT_TRUE(control(form, "?OK").hidden);
  // An empty path, and a file that is no picture: a message each, the form stays.
  EXPECT_DONE(user_->press(form, "?OK_UPLOAD", kWait));
  ASSERT_TRUE(answer(ui::DialogKind::Message).has_value());
  EXPECT_DONE(user_->type(form, "?LOC:PIC_PATH", (folder_ / "bad.png").string(), kWait));
  EXPECT_DONE(user_->press(form, "?OK_UPLOAD", kWait));
  ASSERT_TRUE(answer(ui::DialogKind::Message).has_value());
  // A long path is used whole.
  std::filesystem::path deep = folder_;
  while (deep.string().size() < 300) deep /= std::string(40, 'd');
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(folder_ / "good.png", deep / "good.png");
  EXPECT_DONE(user_->press(form, "?LOOKUPFILE", kWait));
  ASSERT_TRUE(answer(ui::DialogKind::File, (deep / "good.png").string()).has_value());
  EXPECT_TRUE(wait_control(form, "?LOC:PIC_PATH", [&deep](const ui::ControlState& c) {
    return c.text == (deep / "good.png").string();
  }));
  EXPECT_DONE(user_->press(form, "?OK_UPLOAD", kWait));
  ASSERT_NE(wait_window("Products"), 0u);
  // The stored picture shows in the list.
  EXPECT_TRUE(
      wait_control(list, "?VIEWER", [&png](const ui::ControlState& c) { return c.image == png; }));
  EXPECT_DONE(user_->press(list, "?CLOSE", kWait));
  wait_end();

  std::atomic<int> stored{0};
  start([&stored, &png] {
    data::FileManager* fm = dictionary::FileManager_of("Pictures");
    (void)fm->Open();  // set-up: the test checks what follows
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
  auto [list, form] = open_picture_form([] { Products_Server(); });
  ASSERT_NE(list, 0u);
  ASSERT_NE(form, 0u);
  EXPECT_DONE(user_->type(form, "?LOC:PIC_PATH", (folder_ / "good.png").string(), kWait));
  EXPECT_DONE(user_->press(form, "?OK_UPLOAD", kWait));
  EXPECT_EQ(answer(ui::DialogKind::Message).value_or(""), kUploadOnlyLocally);
  EXPECT_DONE(user_->press(form, "?CANCEL", kWait));
  if (wait_window("Products") != list) answer(ui::DialogKind::Message);
  ASSERT_EQ(wait_window("Products"), list);
  EXPECT_DONE(user_->press(list, "?CLOSE", kWait));
  wait_end();
  std::atomic<int> count{-1};
  start([&count] {
    data::FileManager* fm = dictionary::FileManager_of("Pictures");
    (void)fm->Open();  // set-up: the test checks what follows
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
    (void)dictionary::FileManager_of("Suppliers")
        ->Insert();  // set-up: the test checks what follows
    ui::Response_Code = ui::RequestCompleted;
  };
  start([] {
    (void)dictionary::FileManager_of("Products")->Open();  // set-up: the test checks what follows
    PRO.Product_ID = 1;
    (void)dictionary::FileManager_of("Products")->TryFetch(0);
    ui::Request_Code = ui::ChangeRecord;
    Update_Products();
    dictionary::FileManager_of("Products")->Close();
  });
  ui::WindowId form = wait_window("Record Will Be Changed");
  ASSERT_NE(form, 0u);
  EXPECT_DONE(user_->tab(form, "?TAB2", kWait));
  // Cancelled (no supplier form yet, then one that cancels): the text goes, and no supplier
  // stays behind under a reserved number.
  for (int i = 0; i < 2; ++i) {
    if (i == 1) ui::register_procedure("Update_Suppliers", update_suppliers);
    EXPECT_DONE(user_->type(form, "?SUP:NAME", "Bolts Inc", kWait));
    EXPECT_TRUE(wait_control(form, "?SUP:NAME", [](const ui::ControlState& c) {
      return c.text.empty() && c.items.size() == 1;
    }));
  }
  stand_in = true;
  EXPECT_DONE(user_->type(form, "?SUP:NAME", "Bolts Inc", kWait));
  EXPECT_TRUE(wait_control(form, "?SUP:NAME", [](const ui::ControlState& c) {
    return c.text == "Bolts Inc" && c.items.size() == 2;
  }));
  EXPECT_DONE(user_->press(form, "?OK", kWait));
  wait_end();
  ui::register_procedure("Update_Suppliers", previous);
  EXPECT_EQ(seen_id.load(), 2);  // the number reserved for the cancelled insert was given back
  EXPECT_EQ(seen_name, "Bolts Inc");
  std::atomic<int64_t> suppliers{-1};
  start([&suppliers] {
    data::FileManager* fm = dictionary::FileManager_of("Suppliers");
    (void)fm->Open();  // set-up: the test checks what follows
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
  ui::WindowId w = wait_window("Products");
  ASSERT_NE(w, 0u);
  EXPECT_FALSE(control(w, "?SELECT:2").hidden);
  EXPECT_DONE(user_->pick(w, "?BROWSE:1", 2, kWait));
  EXPECT_TRUE(
      wait_control(w, "?BROWSE:1", [](const ui::ControlState& c) { return c.choice == 2; }));
  EXPECT_DONE(user_->press(w, "?CLOSE", kWait));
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
  w = wait_window("Products");
  ASSERT_NE(w, 0u);
  EXPECT_DONE(user_->open(w, "?BROWSE:1", 1, kWait));
  wait_end();
  EXPECT_EQ(response, ui::RequestCompleted);
  EXPECT_EQ(code, "A");
  EXPECT_EQ(unit, "pcs");
}

}  // namespace
}  // namespace tarnuvo::catalogs
