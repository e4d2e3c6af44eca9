// The supplier form (Update_Suppliers): the supplier's data on a first tab, its project report
// rows on a second, each row edited through Update_Project_Reports (called procedure 1).
//
// Insert: when the caller has already reserved the new record through the file manager (the
// supplier list's Insert, the product form's supplier drop-down), that record is edited as it
// stands (its number, the name typed in the drop-down); otherwise the form reserves it itself,
// keeping the name the caller put in the buffer. Either way report rows entered before OK carry
// the new number, and a cancelled insert removes the supplier with those rows. Delete asks
// "Confirm Delete" and removes the supplier with its rows, without a window. View: entries
// read-only, the rows' buttons disabled.
#pragma once

#include <string>

#include "platform/ui/form.h"
#include "platform/ui/list_browser.h"

namespace tarnuvo::catalogs {

// Declares the form's controls into an empty window.
void declare_supplier_form(ui::Window& w);

class SupplierForm : public ui::FormWindow {
 public:
  // `w` holds the controls of declare_supplier_form(); the managers are this thread's of
  // Suppliers and Project_Reports.
  SupplierForm(ui::Window& w, data::RelationManager& suppliers, data::RelationManager& reports);

  ui::ListBrowser& Reports() { return reports_; }

  data::Level InitLists() override;
  data::Level PrimeFields() override;
  void PrimeNewFields() override;
  void InitOpened() override;

 private:
  ui::ListBrowser reports_;
  std::string caller_name_;
};

// Runs the form on this thread with the request in Request_Code; answers the response.
uint8_t run_supplier_form();

}  // namespace tarnuvo::catalogs
