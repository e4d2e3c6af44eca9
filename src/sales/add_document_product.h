// The add-product dialog of the quotation and the invoice line lists: it adds the products of a
// code (plain products, or kits with their components) to the document being edited, writing the
// lines itself. The two documents differ only by what this description names.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/fields.h"
#include "sales/line_rules.h"

namespace tarnuvo::sales {

struct AddProductKind {
  std::string_view procedure;   // the window's and the procedure's name
  std::string_view lines_file;  // the document lines' file
  // The dialog's values (the thread's own) and the use names of their controls; each control's
  // prompt is its use name & ":Prompt".
  CStr<51>* product_code;
  CStr<170>* item;
  CStr<512>* description;
  int32_t* qnty;
  std::string_view product_code_use;
  std::string_view item_use;
  std::string_view description_use;
  std::string_view qnty_use;
  // The lines that adding the matched products with a quantity writes; nullopt when a subtotal
  // does not fit.
  std::function<std::optional<std::vector<Line>>(std::vector<MatchedProduct>, int32_t)> lines;
  // Puts one line into the lines file's buffer, numbered for the document.
  std::function<void(const Line&)> store;
};

// Runs the dialog for `kind` on this thread.
void run_add_document_product(const AddProductKind& kind);

}  // namespace tarnuvo::sales
