/*
 * Runs the add-product dialog for whichever document the AddProductKind describes, keeping its
 * code, item, description and quantity in the kind's values. Opening resets them, with the
 * quantity at 1. The products button runs called procedure 1, the product lookup, and copies the
 * chosen product into those values. On OK, Matching reads every product with the code plus each
 * kit's component rows; the kind's lines function turns them into document lines for the quantity,
 * and each line goes through the kind's store into the lines buffer before TryInsert writes it.
 */
#include "sales/add_document_product.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogs/procedures.h"
#include "catalogs/product_support.h"
#include "catalogs/window_buttons.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "platform/data/record_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window_manager.h"
#include "sales/form_helpers.h"
#include "sales/line_rules.h"

namespace tarnuvo::sales {
namespace {

using data::Level;

class AddDocumentProductDialog : public ui::WindowManagerClass {
 public:
  AddDocumentProductDialog(const AddProductKind& kind, ui::Window& window, data::FileManager& lines,
                           data::FileManager& products, data::FileManager& kits)
      : WindowManagerClass(window, std::string(kind.procedure)),
        kind_(kind),
        lines_(lines),
        products_(products),
        kits_(kits) {}

  // Ids of the product-lookup button, the code entry and the quantity spin; the error paths move
  // focus back to the last two.
  int CallProducts = 0, Code = 0, QntyControl = 0;

  void InitOpened() override {
    kind_.product_code->clear();
    kind_.item->clear();
    kind_.description->clear();
    *kind_.qnty = 1;
    UpdateWindow();
  }

  Level HandleAccepted() override {
    // Only the products button is handled here; any other accepted control, or an event without a
    // control, passes as Benign.
    if (event().control == 0 || event().control != CallProducts) return Level::Benign;
    // Moves the typed values into the kind's variables first, so a lookup that does not complete
    // leaves them as typed when UpdateWindow redraws.
    Update();
    if (RunCalledProcedure(1, ui::SelectRecord) == ui::RequestCompleted) {
      *kind_.product_code = PRO.Product_Code.view();
      *kind_.qnty = 1;
      *kind_.description = PRO.Description.view();
      *kind_.item = PRO.Item.view();
    }
    UpdateWindow();
    return Level::Benign;
  }

  // OK: the lines of every product with the code are written, then the dialog closes. A code no
  // product has, or a line amount that does not fit, is said and the dialog stays.
  Level TakeCompleted() override {
    const std::string code(kind_.product_code->view());
    std::vector<MatchedProduct> matched = Matching(code);
    if (matched.empty()) {
      ui::message("No product has the code " + code, "Adding product", data::Icon::Exclamation);
      window().select(Code);
      return Level::Notify;
    }
    // The kind decides the line amounts. A nullopt means an amount left kMoneyRange; it is
    // reported against SubTotal, with focus moved to the quantity.
    std::optional<std::vector<Line>> lines = kind_.lines(std::move(matched), *kind_.qnty);
    if (!lines) {
      errors().SetField("SubTotal");
      errors().Throw(data::Msg_FieldOutOfRange, kMoneyRange);
      window().select(QntyControl);
      return Level::Notify;
    }
    // A line that cannot be written is not reported; the next ones are still tried.
    for (const Line& line : *lines) {
      // store fills the lines file's buffer and numbers the line for the document; TryInsert then
      // writes that buffer, and its result is dropped.
      kind_.store(line);
      (void)lines_.TryInsert();
    }
    return WindowManagerClass::TakeCompleted();
  }

 private:
  // The products whose code is exactly `code` (letter case counts, trailing blanks do not), in
  // code order, each with its kit's component lines.
  std::vector<MatchedProduct> Matching(const std::string& code) {
    std::vector<MatchedProduct> out;
    // An empty code matches nothing without reading either file, which the OK handler then reports
    // as a code no product has.
    if (code.empty()) return out;
    data::FileManager::Snapshot keep_product(products_);
    data::FileManager::Snapshot keep_kit(kits_);
    const int key = catalogs::product_key(products_, "Product_Product_Code_Key");
    const int kit_key = catalogs::product_key(kits_, "PRODUCT_ID_KEY");
    if (key < 0 || kit_key < 0) return out;
    storage::File& file = products_.file();
    // Clearing first leaves every other key component empty, so set_at starts at the first product
    // with this code, and the loop copies PRO while the code stays equal. With two products coded
    // A1, one plain and one a kit, out gets two entries.
    data::clear_record(products_.def(), products_.buffer());
    PRO.Product_Code = code;
    if (file.set_at(key) != 0) return out;
    while (file.next() == 0 && PRO.Product_Code.view() == code) {
      out.push_back({PRO, {}});
    }
    for (MatchedProduct& m : out) {
      if (m.product.IsKit == 0) continue;
      storage::File& kits = kits_.file();
      data::clear_record(kits_.def(), kits_.buffer());
      KIT.PRODUCT_ID = m.product.Product_ID;
      // A kit whose components cannot be positioned stays in the list with none; plain products
      // skip this step and keep empty components.
      if (kits.set_at(kit_key) != 0) continue;
      while (kits.next() == 0 && KIT.PRODUCT_ID == m.product.Product_ID) {
        m.components.push_back(KIT);
      }
    }
    return out;
  }

  const AddProductKind& kind_;
  data::FileManager& lines_;
  data::FileManager& products_;
  data::FileManager& kits_;
};

}  // namespace

void run_add_document_product(const AddProductKind& kind) {
  const auto files = catalogs::files_or_cancel(kind.lines_file, "KitDetails", "Products");
  if (!files) return;
  const auto& [lines, kits, products] = *files;

  // Copied into strings so that each use name can be joined with ":Prompt" to name its prompt
  // control.
  const std::string code_use(kind.product_code_use), item_use(kind.item_use);
  const std::string description_use(kind.description_use), qnty_use(kind.qnty_use);
  ui::Window w(std::string(kind.procedure), "Adding product");
  w.prompt(code_use + ":Prompt", "Product Code:");
  const int code = w.entry(code_use, "@s50").id();
  w.prompt(item_use + ":Prompt", "Item:");
  const int item = w.entry(item_use, "@s169").id();
  w.prompt(description_use + ":Prompt", "Description:");
  const int description = w.text(description_use, 4).id();
  w.prompt(qnty_use + ":Prompt", "Qnty:");
  // The spin accepts the full int32 range, negatives included; whether a quantity gives amounts
  // that fit is left to the kind's lines function.
  const int qnty = w.spin(qnty_use, "@n-14", INT32_MIN, INT32_MAX).id();
  const int ok = catalogs::icon_button(w, "?OK", "ob.png", "Accept operation").id();
  const int cancel = catalogs::icon_button(w, "?CANCEL", "canb.png", "Cancel Operation").id();
  const int call_products = catalogs::icon_button(w, "?CALL_PRODUCTS", "inv_small.ico").id();

  // Ties the controls to the kind's values, which Update and UpdateWindow move between screen and
  // variables.
  w.bind(code, text_binding(*kind.product_code));
  w.bind(item, text_binding(*kind.item));
  w.bind(description, text_binding(*kind.description));
  w.bind(qnty, quantity_binding(*kind.qnty));

  AddDocumentProductDialog dialog(kind, w, *lines.file, *products.file, *kits.file);
  dialog.AddFile(*lines.relation);
  dialog.AddFile(*kits.relation);
  dialog.AddFile(*products.relation);
  dialog.FirstField = code;
  dialog.OkControl = ok;
  dialog.CancelControl = cancel;
  dialog.CallProducts = call_products;
  dialog.Code = code;
  dialog.QntyControl = qnty;
  // 1 the product lookup of the mode.
  dialog.AddCalledProcedure(
      [] { catalogs::call_or_cancel(GLO.server_mode() ? "Products_Server" : "Products"); });
  dialog.Run();
}

}  // namespace tarnuvo::sales
