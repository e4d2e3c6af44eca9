// The step form Update_Steps: one dated step of a project.
#include <memory>
#include <string>
#include <utility>

#include "catalogs/procedures.h"
#include "catalogs/window_buttons.h"
#include "dictionary/records.h"
#include "platform/core/datetime.h"
#include "platform/ui/date_picker.h"
#include "platform/ui/field_binding.h"
#include "platform/ui/form.h"
#include "projects/projects.h"

namespace tarnuvo::projects {
namespace {

using data::Level;

// The step form over the Steps relation: it keeps the project number found in the buffer when
// priming starts, and adds view-mode locks to the base form.
class StepForm : public ui::FormWindow {
 public:
  StepForm(ui::Window& window, data::RelationManager& primary)
      : FormWindow(window, "Update_Steps", primary) {}

  int Observations = 0, Calendar = 0;

  Level PrimeFields() override {
    // Read before the base primes the record, so the number the caller left in STEP (the project
    // list sets it for an insert) is kept for PrimeLinks.
    project_ = STEP.Project_Number;
    return FormWindow::PrimeFields();
  }

  // A new step belongs to the project the list named and is dated today from its first write,
  // so no list sees a step without its project meanwhile.
  void PrimeLinks() override {
    STEP.Project_Number = project_;
    store_date(STEP.Date, today());
  }

  void InitOpened() override {
    FormWindow::InitOpened();
    // Viewing makes the multi-line observations text read-only and disables the calendar button,
    // so the date cannot be changed through the picker.
    if (Request == ui::ViewRecord) {
      window().at(Observations).read_only = true;
      window().at(Calendar).disabled = true;
    }
  }

 private:
  int32_t project_ = 0;
};

}  // namespace

void Update_Steps() {
  const auto files = catalogs::files_or_cancel("Steps");
  if (!files) return;
  const catalogs::FileManagers& steps = (*files)[0];
  ui::Window w("Update_Steps", "Steps");
  // An entry (or, without a picture, a multi-line text) with its prompt.
  auto labelled = [&w](const char* equate, const char* prompt, const char* picture) {
    w.prompt(std::string(equate) + ":Prompt", prompt);
    // An empty picture string selects a six-line text control instead of an entry; only the
    // observations pass one.
    return *picture == '\0' ? w.text(equate, 6).id() : w.entry(equate, picture).id();
  };
  const int date = labelled("?STEP:DATE", "Date:", "@D17");
  const int calendar = catalogs::icon_button(w, "?CALENDAR", "calen.ico", "Select a Date");
  const int contact_type = labelled("?STEP:CONTACTTYPE", "Contact Type:", "@s169");
  const int performed_by = labelled("?STEP:PERFORMEDBY", "Performed by:", "@s169");
  const int forecast = labelled("?STEP:FORECAST", "Forecast:", "@s199");
  const int observations = labelled("?STEP:OBSERVATIONS", "Observations:", "");
  // Each control is paired with its STEP field, and the loop below binds it and gives it entry
  // history.
  const std::pair<int, const char*> fields[] = {{date, "STEP:Date"},
                                                {contact_type, "STEP:ContactType"},
                                                {performed_by, "STEP:PerformedBy"},
                                                {forecast, "STEP:Forecast"},
                                                {observations, "STEP:Observations"}};
  const catalogs::FormButtons buttons = catalogs::declare_form_buttons(w);

  StepForm form(w, *steps.relation);
  form.OkControl = buttons.ok;
  form.CancelControl = buttons.cancel;
  form.FirstField = date;
  form.Observations = observations;
  form.Calendar = calendar;
  for (auto [control, field] : fields) {
    form.BindField(control, field);
    form.AddHistoryField(control, field);
  }
  // Declared outside the if so that the picker, which AddItem registers by reference, outlives
  // form.Run. When STEP:Date yields no binding, the form runs without a picker.
  std::unique_ptr<ui::DatePicker> picker;
  if (auto binding = ui::field_binding(steps.file->def(), steps.file->buffer(), "STEP:Date")) {
    picker = std::make_unique<ui::DatePicker>(form, calendar, date, *binding, "Select a Date");
    form.AddItem(*picker);
  }
  form.Run();
}

}  // namespace tarnuvo::projects
