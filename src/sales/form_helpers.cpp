/*
 * Asks the discount question and maps its button number to a kind: 1 General, 2 Individual,
 * anything else None, including a closed question.
 */
#include "sales/form_helpers.h"

#include "platform/data/error_manager.h"
#include "platform/ui/dialogs.h"

namespace tarnuvo::sales {

DiscountKind ask_discount_kind() {
  switch (ui::ask("What kind of discount would you likt to apply?", "Discount",
                  data::Icon::Question, "&General|&Individual|&None", 3)) {
    case 1:
      return DiscountKind::General;
    case 2:
      return DiscountKind::Individual;
    default:
      return DiscountKind::None;
  }
}

}  // namespace tarnuvo::sales
