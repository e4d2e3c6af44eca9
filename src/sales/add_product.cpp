// The dialog Add_Product_to_Quote_Detail: adds the products of a code (plain products, or kits
// with their components) to the quotation numbered Current_Quote_Number, writing the lines
// itself (line_rules.h builds them).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogs/procedures.h"
#include "catalogs/product_support.h"
#include "catalogs/window_buttons.h"
#include "dictionary/records.h"
#include "dictionary/thread_dictionary.h"
#include "platform/core/datetime.h"
#include "platform/data/record_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window_manager.h"
#include "sales/form_helpers.h"
#include "sales/line_rules.h"
#include "sales/quote_globals.h"
#include "sales/quote_lines.h"

namespace tarnuvo::sales {
namespace {

using data::Level;

// The quotation-only add-product dialog. It follows the same flow as the generic one, but works on
// the GLO_ product globals, prices lines in the open quotation's currency as of today, and stores
// them under Current_Quote_Number.
class AddProductDialog : public ui::WindowManagerClass {
 public:
  AddProductDialog(ui::Window& window, data::FileManager& lines, data::FileManager& products,
                   data::FileManager& kits)
      : WindowManagerClass(window, "Add_Product_to_Quote_Detail"),
        lines_(lines),
        products_(products),
        kits_(kits) {}

  // Ids of the lookup button, the code entry and the quantity spin, set by run_add_product.
  int CallProducts = 0, Code = 0, QntyControl = 0;

  void InitOpened() override {
    // Every opening starts blank with quantity 1, so values left in the globals from an earlier
    // use do not carry over.
    GLO_PRODUCT_CODE.clear();
    GLO_ITEM.clear();
    GLO_DESCRIPTION.clear();
    GLO_QNTY = 1;
    UpdateWindow();
  }

  Level HandleAccepted() override {
    if (event().control == 0 || event().control != CallProducts) return Level::Benign;
    // Writes the screen into the globals before the lookup, so a lookup that does not complete
    // keeps what was typed.
    Update();
    if (RunCalledProcedure(1, ui::SelectRecord) == ui::RequestCompleted) {
      GLO_PRODUCT_CODE = PRO.Product_Code.view();
      GLO_QNTY = 1;
      GLO_DESCRIPTION = PRO.Description.view();
      GLO_ITEM = PRO.Item.view();
    }
    UpdateWindow();
    return Level::Benign;
  }

  // OK: the lines of every product with the code are written, then the dialog closes. A code no
  // product has, or a line amount that does not fit, is said and the dialog stays.
  Level TakeCompleted() override {
    const std::string code(GLO_PRODUCT_CODE.view());
    std::vector<MatchedProduct> matched = Matching(code);
    if (matched.empty()) {
      ui::message("No product has the code " + code, "Adding product", data::Icon::Exclamation);
      window().select(Code);
      return Level::Notify;
    }
    // Amounts come from product_lines, with the currency read from the QUO buffer and today's
    // date; nullopt means an amount fell outside kMoneyRange.
    std::optional<std::vector<Line>> lines =
        product_lines(matched, GLO_QNTY, QUO.Currency.view(), today());
    if (!lines) {
      errors().SetField("SubTotal");
      errors().Throw(data::Msg_FieldOutOfRange, kMoneyRange);
      window().select(QntyControl);
      return Level::Notify;
    }
    // A line that cannot be written is not reported; the next ones are still tried.
    for (const Line& line : *lines) {
      // store_line fills QDET for quotation Current_Quote_Number; TryInsert then writes the
      // Quote_Details buffer.
      store_line(line, Current_Quote_Number, QDET);
      lines_.TryInsert();
    }
    return WindowManagerClass::TakeCompleted();
  }

 private:
  // The products whose code is exactly `code` (letter case counts, trailing blanks do not), in
  // code order, each with its kit's component lines.
  std::vector<MatchedProduct> Matching(const std::string& code) {
    std::vector<MatchedProduct> out;
    if (code.empty()) return out;
    // Both snapshots are taken before either buffer is cleared for the search.
    data::FileManager::Snapshot keep_product(products_);
    data::FileManager::Snapshot keep_kit(kits_);
    const int key = catalogs::product_key(products_, "Product_Product_Code_Key");
    const int kit_key = catalogs::product_key(kits_, "PRODUCT_ID_KEY");
    if (key < 0 || kit_key < 0) return out;
    storage::File& file = products_.file();
    data::clear_record(products_.def(), products_.buffer());
    // With the rest of the record cleared, set_at lands on the first product with this code;
    // reading stops at the first different code or at a failed read.
    PRO.Product_Code = code;
    if (file.set_at(key) != 0) return out;
    while (file.next() == 0 && PRO.Product_Code.view() == code) {
      out.push_back({PRO, {}});
    }
    for (MatchedProduct& m : out) {
      if (m.product.IsKit == 0) continue;
      storage::File& kits = kits_.file();
      data::clear_record(kits_.def(), kits_.buffer());
      // Each kit's components are found through its Product_ID on the kit key; a kit that cannot
      // be positioned keeps no components.
      KIT.PRODUCT_ID = m.product.Product_ID;
      if (kits.set_at(kit_key) != 0) continue;
      while (kits.next() == 0 && KIT.PRODUCT_ID == m.product.Product_ID) {
        m.components.push_back(KIT);
      }
    }
    return out;
  }

  data::FileManager& lines_;
  data::FileManager& products_;
  data::FileManager& kits_;
};

void run_add_product() {
  data::RelationManager* lines_rm = dictionary::RelationManager_of("Quote_Details");
  data::RelationManager* kits_rm = dictionary::RelationManager_of("KitDetails");
  data::RelationManager* products_rm = dictionary::RelationManager_of("Products");
  data::FileManager* lines = dictionary::FileManager_of("Quote_Details");
  data::FileManager* kits = dictionary::FileManager_of("KitDetails");
  data::FileManager* products = dictionary::FileManager_of("Products");
  // Any missing relation or file manager cancels the call before a window is built, because the
  // dialog reads and writes all three files.
  if (lines_rm == nullptr || kits_rm == nullptr || products_rm == nullptr || lines == nullptr ||
      kits == nullptr || products == nullptr) {
    catalogs::answer_cancelled();
    return;
  }

  ui::Window w("Add_Product_to_Quote_Detail", "Adding product");
  w.prompt("?GLO:PRODUCT_CODE:Prompt", "Product Code:");
  const int code = w.entry("?GLO:PRODUCT_CODE", "@s50").id();
  w.prompt("?GLO:ITEM:Prompt", "Item:");
  const int item = w.entry("?GLO:ITEM", "@s169").id();
  w.prompt("?GLO:DESCRIPTION:2:Prompt", "Description:");
  // The description is a four-line text; its use name carries ":2", and its prompt name follows
  // that.
  const int description = w.text("?GLO:DESCRIPTION:2", 4).id();
  w.prompt("?GLO:QNTY:Prompt", "Qnty:");
  // Zero and negative quantities pass the spin and reach product_lines unchanged.
  const int qnty = w.spin("?GLO:QNTY", "@n-14", INT32_MIN, INT32_MAX).id();
  const int ok = catalogs::icon_button(w, "?OK", "ob.png", "Accept operation").id();
  const int cancel = catalogs::icon_button(w, "?CANCEL", "canb.png", "Cancel Operation").id();
  const int call_products = catalogs::icon_button(w, "?CALL_PRODUCTS", "inv_small.ico").id();

  w.bind(code, text_binding(GLO_PRODUCT_CODE));
  w.bind(item, text_binding(GLO_ITEM));
  w.bind(description, text_binding(GLO_DESCRIPTION));
  w.bind(qnty, quantity_binding(GLO_QNTY));

  AddProductDialog dialog(w, *lines, *products, *kits);
  dialog.AddFile(*lines_rm);
  dialog.AddFile(*kits_rm);
  dialog.AddFile(*products_rm);
  dialog.FirstField = code;
  dialog.OkControl = ok;
  dialog.CancelControl = cancel;
  dialog.CallProducts = call_products;
  dialog.Code = code;
  dialog.QntyControl = qnty;
  // 1 the product lookup of the mode.
  dialog.AddCalledProcedure([] {
    // The lookup is found by name each time the button is used. If the mode's procedure is not
    // registered, the call answers cancelled, and HandleAccepted then copies nothing into the
    // globals.
    ui::Procedure lookup =
        ui::find_procedure(catalogs::product_server_mode() ? "Products_Server" : "Products");
    if (!lookup) {
      catalogs::answer_cancelled();
      return;
    }
    lookup();
  });
  dialog.Run();
}

}  // namespace

// The public entry point, a plain forward to run_add_product.
void Add_Product_to_Quote_Detail() { run_add_product(); }

}  // namespace tarnuvo::sales
