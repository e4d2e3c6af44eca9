/*
 * Runs the project report row form, with two text entries bound to PROREP:REPORT and
 * PROREP:DESCRIPTION and the standard buttons. ProjectReportForm carries PROREP:ID across priming,
 * so a new row stays with the supplier the caller named.
 */
#include "catalogs/project_reports.h"

#include "catalogs/procedures.h"
#include "catalogs/window_buttons.h"
#include "dictionary/records.h"
#include "platform/ui/runtime.h"

namespace tarnuvo::catalogs {

using data::Level;

ProjectReportForm::ProjectReportForm(ui::Window& w, data::RelationManager& reports)
    : FormWindow(w, "Update_Project_Reports", reports) {}

// Saves PROREP:ID before the base class primes; PrimeLinks writes it back afterwards.
Level ProjectReportForm::PrimeFields() {
  supplier_ = PROREP.ID;
  return FormWindow::PrimeFields();
}

void ProjectReportForm::PrimeLinks() {
  // Priming cleared the record: the row belongs to the supplier the caller named.
  PROREP.ID = supplier_;
}

// Answers RequestCancelled with no window when files_or_cancel gives nothing; otherwise answers
// what the form's Run returns.
uint8_t run_project_report_form() {
  const auto files = files_or_cancel("Project_Reports");
  if (!files) return ui::RequestCancelled;
  data::RelationManager* reports = (*files)[0].relation;
  ui::Window w("Update_Project_Reports", "Project_Reports");
  w.prompt("?PROREP:REPORT:Prompt", "Report Name:");
  int report = w.entry("?PROREP:REPORT", "@s254");
  w.prompt("?PROREP:DESCRIPTION:Prompt", "Description:");
  int description = w.entry("?PROREP:DESCRIPTION", "@s254");
  const FormButtons buttons = declare_form_buttons(w);

  ProjectReportForm form(w, *reports);
  form.FirstField = report;
  form.OkControl = buttons.ok;
  form.CancelControl = buttons.cancel;
  form.BindField(report, "PROREP:REPORT");
  form.BindField(description, "PROREP:DESCRIPTION");
  form.AddHistoryField(report, "PROREP:REPORT");
  form.AddHistoryField(description, "PROREP:DESCRIPTION");
  return form.Run();
}

}  // namespace tarnuvo::catalogs
