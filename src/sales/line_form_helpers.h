// What the quotation and invoice line forms share: the unit drop-down.
#pragma once

#include <string>

#include "platform/ui/drop_insert.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "sales/line_rules.h"

namespace tarnuvo::sales {

// The unit drop-down of a line form: the units of the line kinds ("Discount", "Bundle") are the
// system's own and never offered to the units catalog, so OK on a discount line does not open
// Update_Units. Its insert procedure is called procedure 1.
class LineUnitDrop : public ui::DropInsertList {
 public:
  LineUnitDrop(ui::WindowManagerClass& manager, int control, data::FileManager& units)
      : DropInsertList(manager, control, units, "UNI:Unit", -1, 1),
        window_(manager.window()),
        control_(control) {}

  data::Level TakeEvent(const ui::Event& event) override {
    if (event.code == ui::EventCode::Accepted && event.control != 0 && event.control == control_) {
      const std::string& text = window_.at(control_).text;
      if (is_discount_unit(text) || is_bundle_unit(text)) return data::Level::Benign;
    }
    return DropInsertList::TakeEvent(event);
  }

 private:
  ui::Window& window_;
  int control_;
};

}  // namespace tarnuvo::sales
