// The product lists Products and Products_Server, and the kit-component lookup
// Products_List_for_Kit.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalogs/list_window.h"
#include "catalogs/procedures.h"
#include "catalogs/product_support.h"
#include "catalogs/products.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "platform/data/record_text.h"
#include "platform/image/image.h"

namespace tarnuvo::catalogs {
namespace {

using data::Level;

// The fields of a product row, joined for the fuzzy search.
constexpr const char* kProductSearchText =
    "PRO:Product_Code&' '&PRO:Item&' '&PRO:Description&' '&PRO:UnitPrice&' '&PRO:HideQnty&' '&"
    "PRO:HidePrice&' '&PRO:IsKit&' '&PRO:Supplier&' '&PRO:Purchase_Price&' '&PRO:Special&' '&"
    "PRO:SpecialPrice&' '&PRO:SpecialPriceValidUntil&' '&PRO:ETA&' '&PRO:Product_ID";
constexpr const char* kKitLookupSearchText =
    "APRO:Product_Code&' '&APRO:Unit&' '&APRO:Item&' '&APRO:Description&' '&APRO:UnitPrice&' '&"
    "APRO:IsKit&' '&APRO:Supplier&' '&APRO:Purchase_Price&' '&APRO:Special&' '&"
    "APRO:SpecialPrice&' '&APRO:SpecialPriceValidUntil&' '&APRO:ETA";

// The picture file Products_Server shows for a picture row: its PIC:PATH when that names a file
// inside the data folder, else the default picture (an absolute name or a ".." is never read).
std::string server_picture(std::string_view path) {
  const size_t first = path.find_first_not_of(' ');
  if (first == std::string_view::npos) return kDefaultProductPicture;
  path = path.substr(first);
  const bool absolute =
      path[0] == '/' || path[0] == '\\' || path.find(':') != std::string_view::npos;
  for (size_t at = 0; !absolute && at <= path.size();) {
    const size_t end = std::min(path.find_first_of("/\\", at), path.size());
    if (path.substr(at, end - at) == "..") return kDefaultProductPicture;
    at = end + 1;
  }
  return absolute ? std::string(kDefaultProductPicture) : std::string(path);
}

// The window manager of both product lists.
class ProductListWindow : public ListWindow {
 public:
  ProductListWindow(ui::Window& window, std::string name) : ListWindow(window, std::move(name)) {}

  ui::ListBrowser* KitList = nullptr;
  ui::ListBrowser* PictureList = nullptr;
  int ViewButton = 0, InsertButton = 0, ChangeButton = 0, DeleteButton = 0;
  int PictureInsertButton = 0;
  int PictureControl = 0;       // where the picture shows: ?VIEWER locally, ?PICTURE in server mode
  bool ServerPictures = false;  // Products_Server in server mode: ?PICTURE names a file
  bool HideRegions = false;     // Products running in server mode: ?VIEWER and ?PICTURE hidden
  data::FileManager* AliasPictures = nullptr;

  // The highlighted product's number: the range of the kit and picture lists.
  int32_t CurrentProduct = 0;
  // The highlighted product row as last listed (empty when the list was empty).
  std::vector<unsigned char> LastRow;

  Level InitLists() override {
    Level l = List->Init();
    if (l != Level::Benign) return l;
    CurrentProduct = List->view().empty() ? 0 : PRO.Product_ID;
    last_product_row_ = List->view().selected_id();
    if ((l = KitList->Init()) != Level::Benign) return l;
    return PictureList->Init();
  }

  void InitOpened() override {
    ui::Window& w = window();
    if (HideRegions) {
      for (const char* equate : {"?VIEWER", "?PICTURE"}) {
        if (int id = w.id_of(equate); id != 0) w.at(id).hidden = true;
      }
    }
    viewer_.Init(w, PictureControl);
    viewer_.SetBkColor(0xFFFFFF);
    viewer_.SetStretchFilter(4);
    viewer_.SetDrawMode(0);
    viewer_.SetMasterAlpha(255);
    viewer_.ZoomToFitHeight();
    viewer_.SetAllowFocus(true);
    viewer_.SetScrollsVisible(false);
    viewer_.SetMouseMode(7);
    ShowPicture();
    Decorate();
  }

  Level TakeEvent() override {
    const ui::Event e = event();
    // Only the product list chooses: a double click or Enter on a kit or picture row of a lookup
    // would otherwise close the lookup with that row "chosen".
    if (List->lookup() && e.code == ui::EventCode::Accepted && e.key == ui::key::MouseLeft2 &&
        (e.control == KitList->control() || e.control == PictureList->control())) {
      return Level::Notify;
    }
    Level l = WindowManagerClass::TakeEvent();
    if (l == Level::Fatal || !window().is_open()) {
      Remember();
      return l;
    }
    Follow(e);
    return l;
  }

  // Shows the picture of the picture list's selected row; the default picture when the list is
  // empty or the record holds no picture data (or cannot be read again).
  void ShowPicture() {
    if (!viewer_.attached()) return;
    if (ServerPictures) {
      // The client is sent the named file's bytes from the data folder, never a record's BLOB.
      viewer_.LoadFromFile(PictureList->view().empty() ? std::string(kDefaultProductPicture)
                                                       : server_picture(PIC.PATH.view()));
      viewer_.ZoomToFitWidth();
      last_picture_row_ = PictureList->view().selected_id();
      return;
    }
    std::string bytes;
    if (!PictureList->view().empty() && AliasPictures != nullptr) {
      data::FileManager& alias = *AliasPictures;
      A_PIC.Picture_ID = PIC.Picture_ID;
      const int key = product_key(alias, "Picture_ID_Key");
      const int blob = product_blob(alias, "PICTURE");
      if (key >= 0 && blob >= 0 && alias.TryFetch(key) == Level::Benign) {
        bytes = alias.file().blob(blob);
      } else {
        data::clear_record(alias.def(), alias.buffer());
        alias.file().clear_blobs();
      }
    }
    if (bytes.empty()) {
      viewer_.LoadFromFile(kDefaultProductPicture);
      viewer_.ZoomToFitWidth();
    } else {
      viewer_.LoadFromBlob(bytes);
      viewer_.ZoomToFitHeight();
    }
    last_picture_row_ = PictureList->view().selected_id();
  }

 private:
  bool ProductAction(const ui::Event& e) const {
    if (e.code != ui::EventCode::Accepted || e.control == 0) return false;
    return e.control == ViewButton || e.control == InsertButton || e.control == ChangeButton ||
           e.control == DeleteButton || e.control == List->control();
  }

  // After every event: the kit and picture lists follow the highlighted product, the picture
  // follows the picture list, and the rows are coloured again.
  void Follow(const ui::Event& e) {
    const int64_t row = List->view().selected_id();
    if (row != last_product_row_ || ProductAction(e)) {
      last_product_row_ = row;
      CurrentProduct = List->view().empty() ? 0 : PRO.Product_ID;
      KitList->ResetFromTop();
      PictureList->ResetFromTop();
      ShowPicture();
    } else if ((e.code == ui::EventCode::NewSelection && e.control == PictureList->control()) ||
               PictureList->view().selected_id() != last_picture_row_) {
      ShowPicture();
    }
    Decorate();
  }

  void Decorate() {
    ui::Window& w = window();
    if (w.valid(List->control())) {
      auto& rows = w.at(List->control()).rows;
      for (size_t r = 0; r < rows.size(); ++r) {
        const int32_t bg = r % 2 == 1 ? kProductStripeColour : ui::kDefaultColor;
        for (ui::Cell& c : rows[r].cells) c.background = bg;
      }
    }
    if (w.valid(PictureList->control())) {
      for (ui::Row& row : w.at(PictureList->control()).rows)
        for (ui::Cell& c : row.cells) c.icon = kPictureRowIcon;
    }
    // A picture needs a product to belong to.
    if (PictureInsertButton != 0 && List->view().empty()) w.at(PictureInsertButton).disabled = true;
    Remember();
  }

  void Remember() {
    if (List->view().empty()) {
      LastRow.clear();
    } else {
      const auto* p = reinterpret_cast<const unsigned char*>(&PRO);
      LastRow.assign(p, p + sizeof(PRO));
    }
  }

  image::ImageViewer viewer_;
  int64_t last_product_row_ = 0;
  int64_t last_picture_row_ = 0;
};

void add_product_list_procedures(ProductListWindow& manager, const FileManagers& products,
                                 const FileManagers& pictures) {
  // 1 Update_Products: a new product starts from an empty record.
  manager.AddCalledProcedure([products] {
    if (ui::Request_Code == ui::InsertRecord)
      data::clear_record(products.file->def(), products.file->buffer());
    Update_Products();
  });
  // 2 Update_Product_Pics: a new picture belongs to the highlighted product.
  manager.AddCalledProcedure([&manager, pictures] {
    if (ui::Request_Code == ui::InsertRecord) {
      if (manager.CurrentProduct == 0) {
        answer_cancelled();
        return;
      }
      data::clear_record(pictures.file->def(), pictures.file->buffer());
      PIC.Product_ID = manager.CurrentProduct;
    }
    Update_Product_Pics();
  });
}

// The highlighted product's kit lines (read-only here).
void set_up_kit_list(ui::ListBrowser& kit_browser, data::FileManager& kits,
                     ProductListWindow& manager, const char* name) {
  kit_browser.AddColumn(product_column("Product Code", 75, "KIT:Kit_Product_Code", "@s50"));
  kit_browser.AddColumn(product_column("Item", 153, "KIT:ITEM", "@s169"));
  kit_browser.AddColumn(product_column("Description", 120, "KIT:DESCRIPTION", "@s169"));
  kit_browser.AddColumn(product_column("Unit Price", 64, "KIT:UNITPRICE", "@n$-14.2B"));
  kit_browser.AddColumn(product_column("Qnty", 60, "KIT:QNTY", "@n-14"));
  kit_browser.AddColumn(product_column("SubTotal", 64, "KIT:SUBTOTAL", "@n$-14.2B"));
  ui::KeyRange kit_range;
  kit_range.components = 1;
  kit_range.low = [&manager](unsigned char* record) {
    reinterpret_cast<KitDetails_Record*>(record)->PRODUCT_ID = manager.CurrentProduct;
  };
  kit_browser.AddSortOrder(ui::SortOrder::by_key(product_key(kits, "PRODUCT_ID_KEY"), kit_range));
  kit_browser.SetFormats(std::make_unique<ui::IniFormatStore>(kFormatsFile),
                         std::string(name) + "_Kit");
}

// The highlighted product's pictures, updated by the second called procedure.
void set_up_picture_list(ui::ListBrowser& picture_browser, data::FileManager& pictures,
                         ProductListWindow& manager, const char* name,
                         const ui::ListButtons& buttons) {
  picture_browser.AddColumn(
      product_column("", 60, "PIC:Product_ID", "@n-14", ui::Align::Left, /*sortable=*/false));
  ui::KeyRange pic_range;
  pic_range.components = 1;
  pic_range.low = [&manager](unsigned char* record) {
    reinterpret_cast<Pictures_Record*>(record)->Product_ID = manager.CurrentProduct;
  };
  picture_browser.AddSortOrder(
      ui::SortOrder::by_key(product_key(pictures, "Product_ID_Pictures_Key"), pic_range));
  picture_browser.SetButtons(buttons);
  picture_browser.SetUpdateProcedure(2);
  picture_browser.SetFormats(std::make_unique<ui::IniFormatStore>(kFormatsFile),
                             std::string(name) + "_Pictures");
}

// A lookup closed without a choice leaves the last highlighted row's listed fields.
void restore_last_row(const ProductListWindow& manager, data::FileManager& products) {
  Products_Record row{};
  if (manager.LastRow.size() == sizeof(Products_Record)) {
    std::memcpy(&row, manager.LastRow.data(), sizeof(row));
  } else {
    data::clear_record(products.def(), reinterpret_cast<unsigned char*>(&row));
  }
  row.UNIT = PRO.UNIT;
  row.Profit = PRO.Profit;
  PRO = row;
}

constexpr int kKitRows = 3;
constexpr int kPictureRows = 3;

void run_product_list(bool server_twin) {
  const char* name = server_twin ? "Products_Server" : "Products";
  const auto files = files_or_cancel("KitDetails", "Products", "Pictures", "Alias_Pictures");
  if (!files) return;
  const auto& [kits, products, pictures, alias] = *files;
  const bool lookup = ui::Request_Code == ui::SelectRecord;

  ui::Window w(name, "Products");
  ui::ControlRef browse = w.list("?BROWSE:1", {});
  const ui::ListButtons buttons = declare_record_buttons(w);
  const int close = declare_close_button(w);
  // The kit's lines and the pictures ask for short pages, so that the products keep theirs
  // and the picture takes what is left.
  const int kit_list = w.list("?LIST", {}).lines(kKitRows).id();
  declare_fuzzy_group(w);
  const int picture_list = w.list("?LIST:2", {}).lines(kPictureRows).id();
  const int pic_insert = w.button("?INSERT:2", "").icon("ab.png");
  const int pic_change = w.button("?CHANGE:2", "").icon("cb.png").hidden();
  const int pic_delete = w.button("?DELETE:2", "").icon("db.png");
  const int picture = w.image("?PICTURE").id();
  const int region = server_twin ? 0 : w.region("?VIEWER").id();

  ProductListWindow manager(w, name);
  manager.AddFile(*alias.relation);
  manager.AddFile(*kits.relation);
  manager.AddFile(*products.relation);
  manager.AddFile(*pictures.relation);
  manager.AliasPictures = alias.file;
  manager.ViewButton = buttons.view;
  manager.InsertButton = buttons.insert;
  manager.ChangeButton = buttons.change;
  manager.DeleteButton = buttons.remove;
  manager.PictureInsertButton = pic_insert;
  const bool server = GLO.server_mode();
  manager.PictureControl = server_twin || server ? picture : region;
  manager.HideRegions = !server_twin && server;
  manager.ServerPictures = server_twin && server;

  add_product_list_procedures(manager, products, pictures);

  // The products.
  ui::ListBrowser product_list(manager, browse.id(), *products.file);
  const int code_key = product_key(*products.file, "Product_Product_Code_Key");
  product_list.AddColumn(product_column("Product Code", 80, "PRO:Product_Code", "@s50"));
  product_list.AddColumn(product_column("Item", 150, "PRO:Item", "@s169"));
  product_list.AddColumn(product_column("Description", 150, "PRO:Description", "@s169"));
  product_list.AddColumn(
      product_column("Unit Price", 80, "PRO:UnitPrice", "@n$-14.2B", ui::Align::Right));
  product_list.AddSortOrder(ui::SortOrder::by_key(code_key));
  set_up_list(product_list, buttons, 1,
              fuzzy_match_search("FuzzyQuery9", kProductSearchText, code_key), name);

  ui::ListBrowser kit_browser(manager, kit_list, *kits.file);
  set_up_kit_list(kit_browser, *kits.file, manager, name);

  ui::ListBrowser picture_browser(manager, picture_list, *pictures.file);
  set_up_picture_list(picture_browser, *pictures.file, manager, name,
                      {.insert = pic_insert, .change = pic_change, .remove = pic_delete});

  // Its InitLists above is its own: it hides no select button.
  manager.AttachList(product_list, 0, close);
  manager.KitList = &kit_browser;
  manager.PictureList = &picture_browser;
  manager.AddItem(kit_browser);
  manager.AddItem(picture_browser);
  const uint8_t response = manager.Run();

  if (lookup && response != ui::RequestCompleted) restore_last_row(manager, *products.file);
}

}  // namespace

void Products() { run_product_list(false); }
void Products_Server() { run_product_list(true); }

void Products_List_for_Kit() {
  const auto files = files_or_cancel("ALIAS_Products");
  if (!files) return;
  const auto [rm, fm] = (*files)[0];
  ui::Window w("Products_List_for_Kit", "Products");
  const int list = w.list("?BROWSE:1", {}).tooltip("Browsing the ALIAS_Products file").id();
  const int select = declare_select_button(w);
  const int close = declare_close_button(w);
  declare_fuzzy_group(w);

  ListWindow manager(w, "Products_List_for_Kit");
  manager.AddFile(*rm);
  ui::ListBrowser browser(manager, list, *fm);
  const int code_key = product_key(*fm, "Product_Product_Code_Key");
  browser.AddColumn(product_column("Product Code", 80, "APRO:Product_Code", "@s50"));
  browser.AddColumn(product_column("Unit", 80, "APRO:Unit", "@s34"));
  browser.AddColumn(product_column("Item", 133, "APRO:Item", "@s169"));
  browser.AddColumn(product_column("Description", 141, "APRO:Description", "@s169"));
  browser.AddColumn(
      product_column("Unit Price", 80, "APRO:UnitPrice", "@n$-14.2B", ui::Align::Right));
  // The code order lists no kit; the fuzzy order lists every product scoring at least 60.
  ui::SortOrder by_code = ui::SortOrder::by_key(code_key);
  by_code.filter = "APRO:IsKit = 0";
  browser.AddSortOrder(by_code);
  set_up_list(browser, {.select = select}, 0,
              fuzzy_match_search("FuzzyQuery9", kKitLookupSearchText, code_key),
              "Products_List_for_Kit");
  // ?SELECT:2 always shows: this list only chooses.
  manager.AttachList(browser, 0, close);
  manager.Run();
}

}  // namespace tarnuvo::catalogs
