// What the quotation and invoice line forms share: the unit drop-down, the supplier names, the
// refusal of a line amount and calling the catalog procedures.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dictionary/records.h"
#include "platform/data/file_manager.h"
#include "platform/ui/drop_insert.h"
#include "platform/ui/form.h"
#include "platform/ui/runtime.h"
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

// The suppliers' names (blank ones left out), in record order, as the items of `combo`; the
// manager's buffer is put back. Program when the file cannot be read.
inline data::Level load_supplier_names(data::FileManager& suppliers, ui::Window& window,
                                       int combo) {
  std::vector<std::string> names;
  {
    data::FileManager::Snapshot keep(suppliers);
    storage::File& file = suppliers.file();
    if (file.set(-1) != 0) return data::Level::Program;
    while (file.next() == 0) {
      std::string name(SUP.Name.view());
      if (!name.empty()) names.push_back(std::move(name));
    }
  }
  window.at(combo).items = std::move(names);
  return data::Level::Benign;
}

// Message 18 for a line amount that does not fit; the focus goes to `control`.
inline data::Level refuse_line_amount(ui::WindowManagerClass& form, const char* field,
                                      int control) {
  form.errors().SetField(field);
  form.errors().Throw(data::Msg_FieldOutOfRange, kMoneyRange);
  form.window().select(control);
  return data::Level::Notify;
}

// What the quotation and invoice line forms share: their drop-downs loaded when the form opens,
// and the subtotal rule run on a spin step of the quantity or the price and again on OK when
// either changed, so a line is written with the subtotal of its final values (one that does not
// fit is refused). A line whose quantity and price were not changed keeps its subtotal: a kit
// header (quantity or price 0, the kit's price as subtotal) is not zeroed by being looked at.
class LineForm : public ui::FormWindow {
 public:
  using FormWindow::FormWindow;

  ui::DropInsertList* UnitDrop = nullptr;
  ui::DropInsertList* CurrencyDrop = nullptr;
  data::FileManager* SupplierFile = nullptr;
  int Qnty = 0, UnitPrice = 0, SubTotal = 0, SupplierCombo = 0;
  std::vector<int> ViewDisabled;  // disabled in view mode

  data::Level InitLists() override {
    if (UnitDrop->Load() == data::Level::Program) return data::Level::Program;
    if (CurrencyDrop->Load() == data::Level::Program) return data::Level::Program;
    return load_supplier_names(*SupplierFile, window(), SupplierCombo);
  }

  void InitOpened() override {
    FormWindow::InitOpened();
    rule_inputs_ = RuleInputs();
  }

  data::Level HandleNewSelection() override {
    const int c = event().control;
    if (c == Qnty || c == UnitPrice) {
      if (!window().update(c)) return data::Level::Notify;
      return ApplySubtotalRule(c);
    }
    return data::Level::Benign;
  }

  data::Level TakeCompleted() override {
    if (Request == ui::InsertRecord || Request == ui::ChangeRecord) {
      if (SubtotalRuleIfChanged(Qnty) != data::Level::Benign) return data::Level::Notify;
    }
    return FormWindow::TakeCompleted();
  }

 protected:
  // The line's subtotal from its quantity and price (a discount line keeps its own); on a value
  // that does not fit: message 18 and the focus to `control`.
  virtual data::Level SubtotalRule(int control) = 0;
  // The quantity and unit price as they stand, as one comparable value.
  virtual std::string RuleInputs() const = 0;

  // The subtotal rule, run by the user's own event of the quantity or price control.
  data::Level ApplySubtotalRule(int control) {
    const data::Level l = SubtotalRule(control);
    if (l == data::Level::Benign) rule_inputs_ = RuleInputs();
    return l;
  }
  // The subtotal rule in OK's pass: only when the quantity or the price differs from what the
  // subtotal was last set from (or loaded with).
  data::Level SubtotalRuleIfChanged(int control) {
    if (RuleInputs() == rule_inputs_) return data::Level::Benign;
    return ApplySubtotalRule(control);
  }
  // The quantity or price control accepted: by the user, the rule; in OK's pass, only if changed.
  data::Level TakeRuleControl(int control) {
    return window().accepting_all() ? SubtotalRuleIfChanged(control) : ApplySubtotalRule(control);
  }

 private:
  std::string rule_inputs_;
};

}  // namespace tarnuvo::sales
