/*
 * Builds and runs one catalog's edit form from its CatalogDef. PrimeFields saves the caller's
 * field text before the base class primes. PrimeNewFields puts that text back into the cleared
 * record, so an insert keeps the typed value. TakeCompleted refuses blank values before the base
 * class writes.
 */
#include "catalogs/catalog_form.h"

#include "catalogs/procedures.h"
#include "catalogs/window_buttons.h"
#include "platform/data/record_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::catalogs {

using data::Level;

CatalogForm::CatalogForm(ui::Window& window, const CatalogDef& def, data::RelationManager& primary)
    : FormWindow(window, std::string(def.form_procedure), primary), def_(def) {}

Level CatalogForm::PrimeFields() {
  const data::FileManager& fm = Primary.file();
  // A field that cannot be read counts as empty text.
  caller_text_ = data::get_field_text(fm.def(), fm.buffer(), def_.field).value_or("");
  return FormWindow::PrimeFields();
}

void CatalogForm::PrimeNewFields() {
  // Priming cleared the record: the caller's text (a drop-down list's typed value) comes back.
  data::FileManager& fm = Primary.file();
  data::set_field_text(fm.def(), fm.buffer(), def_.field, caller_text_);
}

Level CatalogForm::TakeCompleted() {
  // View and delete pass unchecked; only values about to be written are tested.
  if (Request == ui::InsertRecord || Request == ui::ChangeRecord) {
    const data::FileManager& fm = Primary.file();
    std::string value = data::get_field_text(fm.def(), fm.buffer(), def_.field).value_or("");
    if (catalog_value_empty(value)) {
      ui::message(empty_value_message(def_), "Empty Value", data::Icon::Exclamation);
      // With FieldControl left at 0, focus goes to the form's first field instead.
      window().select(FieldControl != 0 ? FieldControl : first_field());
      return Level::Notify;
    }
  }
  return FormWindow::TakeCompleted();
}

std::string empty_value_message(const CatalogDef& def) {
  // For kPaymentMethods this gives "Please enter a payment method. An empty payment method cannot
  // be saved."
  return "Please enter a " + std::string(def.noun) + ". An empty " + std::string(def.noun) +
         " cannot be saved.";
}

uint8_t run_catalog_form(const CatalogDef& def, const std::function<void(CatalogForm&)>& setup) {
  const auto files = files_or_cancel(def.label);
  // Without the catalog's files, no window opens and the form answers cancelled.
  if (!files) return ui::RequestCancelled;
  data::RelationManager* primary = (*files)[0].relation;
  ui::Window w(std::string(def.form_procedure), std::string(def.form_title));
  w.prompt(std::string(def.control) + ":Prompt", def.prompt);
  int field = def.entry_picture.empty() ? w.text(def.control, def.text_lines).id()
                                        : w.entry(def.control, def.entry_picture).id();
  const FormButtons buttons = declare_form_buttons(w, ButtonLook::Captions);

  CatalogForm form(w, def, *primary);
  form.FieldControl = field;
  form.FirstField = field;
  form.OkControl = buttons.ok;
  form.CancelControl = buttons.cancel;
  form.BindField(field, def.field);
  form.AddHistoryField(field, def.field);
  // setup runs after every default is set, so a test can override any of them.
  if (setup) setup(form);
  return form.Run();
}

}  // namespace tarnuvo::catalogs
