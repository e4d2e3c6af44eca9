// The form of a catalog (Update_Units, Update_Terms, Update_Currencies, Update_Payment_Methods):
// edits the one text field of one record.
//
// Requests (Request_Code when called): insert adds a record, keeping the text the caller put in
// the thread's record buffer (a drop-down list's insert procedure clears the buffer and puts the
// typed text there; a list clears it first); change updates the record the caller read; view
// shows it read-only (a multi-line text box stays editable, nothing is written); delete asks
// "Confirm Delete" and deletes without a window. An empty value is refused with a message and
// the form stays open; a duplicate of a unique key shows the file manager's "Duplicate Key
// Error" and the form stays open. Ctrl+H in the field puts back the value of the last record
// accepted in this form on this thread. The response (1 completed, 2 cancelled) is left in
// Response_Code.
#pragma once

#include <functional>
#include <string>

#include "catalogs/catalog_defs.h"
#include "platform/ui/form.h"

namespace tarnuvo::catalogs {

class CatalogForm : public ui::FormWindow {
 public:
  CatalogForm(ui::Window& window, const CatalogDef& def, data::RelationManager& primary);

  // The control bound to the catalog's field.
  int FieldControl = 0;

  data::Level PrimeFields() override;
  void PrimeNewFields() override;
  data::Level TakeCompleted() override;

 private:
  const CatalogDef& def_;
  std::string caller_text_;  // the field's text in the buffer when the form was called
};

// The message that refuses an empty value of the catalog.
std::string empty_value_message(const CatalogDef& def);

// Runs the catalog's form on this thread with the request in Request_Code; answers the response.
// `setup` (tests) sees the form before it runs.
uint8_t run_catalog_form(const CatalogDef& def,
                         const std::function<void(CatalogForm&)>& setup = {});

}  // namespace tarnuvo::catalogs
