/*
 * Lists the quotation themes, the rows of Quotations_Reports that each pair a report name with a
 * description, and edits one row in a form. The list window is given Update_Quotations_Themes as
 * its called procedure, which it runs for a row. Both procedures open the same file through
 * files_or_cancel and keep only its first relation and file pair. The list first makes sure the
 * file exists with its first theme. Both procedures are registered by name.
 */
#include "printing/report_themes.h"

#include "catalogs/list_window.h"
#include "catalogs/procedures.h"
#include "catalogs/window_buttons.h"
#include "platform/ui/form.h"
#include "platform/ui/runtime.h"
#include "printing/shipped_layouts.h"

namespace tarnuvo::printing {

void Quotations_Report_Themes() {
  // The shipped theme is there before the list first reads the file.
  Ensure_First_Quotation_Theme();
  const auto files = catalogs::files_or_cancel("Quotations_Reports");
  if (!files) return;
  // files_or_cancel was given one file name, so element 0 is the Quotations_Reports pair.
  const auto [relation, file] = (*files)[0];
  ui::Window w("Quotations_Report_Themes", "Themes - Quotations -");
  const int list =
      w.list("?BROWSE:1", {ui::Column{.header = "Report", .width = 80, .picture = "@s254"},
                           ui::Column{.header = "Description", .width = 80, .picture = "@s254"}});
  const ui::ListButtons buttons = catalogs::declare_record_buttons(w);
  const int close = catalogs::declare_close_button(w);

  // The manager runs Update_Quotations_Themes as its called procedure, so that form edits the row
  // chosen in this list.
  catalogs::ListWindow manager(w, "Quotations_Report_Themes");
  manager.AddFile(*relation);
  manager.AddCalledProcedure([] { Update_Quotations_Themes(); });

  // The browser fills the list's two columns from the QREP fields, and its only sort order is the
  // ID key, so rows appear in ID-key order.
  ui::ListBrowser browser(manager, list, *file);
  browser.AddColumn({.header = "Report", .width = 80, .picture = "@s254", .field = "QREP:REPORT"});
  browser.AddColumn(
      {.header = "Description", .width = 80, .picture = "@s254", .field = "QREP:DESCRIPTION"});
  browser.AddSortOrder(ui::SortOrder::by_key(file->key_index("QREP:Quotations_Reports_ID_Key")));
  catalogs::set_up_list(browser, buttons, 1, std::nullopt, "Quotations_Report_Themes");
  // AttachList comes after the columns, the sort order and the buttons are set, so the browser is
  // complete when it is attached.
  manager.AttachList(browser, buttons.select, close);
  manager.Run();
}

void Update_Quotations_Themes() {
  const auto files = catalogs::files_or_cancel("Quotations_Reports");
  if (!files) return;
  data::RelationManager* themes = (*files)[0].relation;
  ui::Window w("Update_Quotations_Themes", "Quotations_Reports");
  w.prompt("?QREP:REPORT:Prompt", "Report:");
  const int report = w.entry("?QREP:REPORT", "@s254");
  w.prompt("?QREP:DESCRIPTION:Prompt", "Description:");
  const int description = w.entry("?QREP:DESCRIPTION", "@s254");
  const catalogs::FormButtons buttons = catalogs::declare_form_buttons(w);

  // The form edits the themes relation's record, and FirstField puts focus on the report name.
  ui::FormWindow form(w, "Update_Quotations_Themes", *themes);
  form.FirstField = report;
  form.OkControl = buttons.ok;
  form.CancelControl = buttons.cancel;
  // Each entry is bound to its QREP field, so the form reads and writes the record through these
  // bindings.
  form.BindField(report, "QREP:REPORT");
  form.BindField(description, "QREP:DESCRIPTION");
  form.AddHistoryField(report, "QREP:REPORT");
  form.AddHistoryField(description, "QREP:DESCRIPTION");
  form.Run();
}

// Maps each name to its function so the procedure can be started by name.
void register_theme_procedures() {
  ui::register_procedure("Quotations_Report_Themes", &Quotations_Report_Themes);
  ui::register_procedure("Update_Quotations_Themes", &Update_Quotations_Themes);
}

}  // namespace tarnuvo::printing
