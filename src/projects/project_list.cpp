// The project list Projects: the projects with the steps, quotations, invoices and project
// reports of the highlighted one on four tabs, and the project printed with the highlighted
// report's layout.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogs/list_window.h"
#include "catalogs/procedures.h"
#include "catalogs/window_buttons.h"
#include "dictionary/records.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/list_browser.h"
#include "platform/ui/runtime.h"
#include "printing/print_procedures.h"
#include "projects/projects.h"

namespace tarnuvo::projects {
namespace {

using data::Level;

// Called procedures, by number.
enum Called : int { kProjectForm = 1, kStepForm = 2 };

// The leading component of a key, the int32 field at `offset`, fixed to a value the window
// gives when the list resets.
template <class Get>
ui::KeyRange range_on(size_t offset, Get value) {
  ui::KeyRange range;
  range.components = 1;
  range.low = [offset, value](unsigned char* record) {
    const int32_t v = value();
    std::memcpy(record + offset, &v, sizeof v);
  };
  return range;
}

class ProjectsWindow : public catalogs::ListWindow {
 public:
  explicit ProjectsWindow(ui::Window& window) : ListWindow(window, "Projects") {}

  data::FileManager* ProjectsFile = nullptr;
  ui::ListBrowser* StepList = nullptr;
  std::vector<ui::ListBrowser*> ReadOnlyLists;  // quotations, invoices, reports
  ui::ListBrowser* ReportList = nullptr;
  int PrintButton = 0;

  // The highlighted project as listed (zeroed when the list is empty): the tab lists' ranges.
  Projects_Record Current{};

  Level InitLists() override {
    // A lookup opens on the project its caller holds.
    const int32_t wanted = PROJ.Project_Number;
    Level l = ListWindow::InitLists();
    if (l != Level::Benign) return l;
    if (List->lookup() && wanted != 0) {
      PROJ.Project_Number = wanted;
      List->view().GoToKey(ProjectsFile->key_index("PROJ:Project_Number_Key"));
    }
    l = InitFollowingLists({StepList, ReadOnlyLists[0], ReadOnlyLists[1], ReadOnlyLists[2]});
    Follow(true);
    return l;
  }

  Level TakeEvent() override {
    Level l = WindowManagerClass::TakeEvent();
    if (l != Level::Fatal) Follow(false);
    return l;
  }

  Level HandleAccepted() override {
    if (PrintButton != 0 && event().control == PrintButton) {
      PrintCurrent();
      return Level::Notify;
    }
    return ListWindow::HandleAccepted();
  }

 private:
  // The highlighted project printed with the highlighted report row's layout; without a report
  // row nothing is printed.
  void PrintCurrent() {
    Update();
    List->Refresh();        // the highlighted project as stored now, in the PROJ buffer
    ReportList->Refresh();  // and the highlighted report row in PROREP
    if (List->view().empty() || ReportList->view().empty()) {
      ui::message(printing::kNothingSelectedText, "Print", data::Icon::Exclamation);
      Follow(true);
      return;
    }
    const printing::ProjectHandOff handoff = printing::hand_off_project(PROJ, PROREP);
    printing::Project(handoff);
    printing::download_after_print(printing::kProjectReadyText, handoff.pdf_name);
    Follow(false);
  }

  // Keeps the four tab lists on the highlighted project as the list holds it now: another
  // project, or the same one changed (a new supplier through the form, here or in another
  // window), sets their ranges anew.
  void Follow(bool force) {
    const ui::BrowseView& v = List->view();
    Projects_Record now{};
    if (!v.empty()) {
      const std::string& image = v.image(v.selected());
      std::memcpy(&now, image.data(), std::min(image.size(), sizeof now));
    }
    if (force || std::memcmp(&now, &Current, sizeof now) != 0) {
      Current = now;
      StepList->ResetFromTop();
      for (ui::ListBrowser* list : ReadOnlyLists) list->ResetFromTop();
    }
    window().at(PrintButton).disabled = ReportList->view().empty();
  }
};

// The controls of the window "Projects" past its own list and buttons: the four tabs' lists.
struct ProjectsTabs {
  int step_list = 0, quote_list = 0, invoice_list = 0, report_list = 0, print = 0;
  ui::ListButtons step_buttons;
};

ProjectsTabs declare_projects_sheet(ui::Window& w) {
  ProjectsTabs t;
  w.sheet("?SHEET1", [&] {
    w.tab("?TAB1", "&1) Progress", [&] {
      t.step_list = w.list("?LIST", {});
      t.step_buttons.insert = catalogs::icon_button(w, "?INSERT", "ab.png", "Insert a Step");
      t.step_buttons.change = catalogs::icon_button(w, "?CHANGE", "cb.png", "Change the Step");
      t.step_buttons.remove = catalogs::icon_button(w, "?DELETE", "db.png", "Delete the Step");
      t.step_buttons.view = catalogs::icon_button(w, "?VIEW", "vb.png", "View the Step");
    });
    w.tab("?TAB2", "&2) Quotations", [&] { t.quote_list = w.list("?LIST:3", {}); });
    w.tab("?TAB3", "&3) Invoices", [&] { t.invoice_list = w.list("?LIST:4", {}); });
    w.tab("?TAB4", "& 4) Reports", [&] {
      t.print = catalogs::icon_button(w, "?PRINT_PROJECT_FRB", "pb.png", "Print the Project")
                    .disabled();  // until a report row is listed
      t.report_list = w.list("?LIST:2", {});
    });
  });
  return t;
}

// The called procedures: the project form, and the step form (a new step belongs to the
// highlighted project; with no project there is none to add).
void add_projects_procedures(ProjectsWindow& manager) {
  manager.AddCalledProcedure(&Update_Projects);
  manager.AddCalledProcedure([&manager] {
    if (ui::Request_Code == ui::InsertRecord) {
      if (manager.Current.Project_Number == 0) {
        catalogs::answer_cancelled();
        return;
      }
      STEP.Project_Number = manager.Current.Project_Number;
    }
    Update_Steps();
  });
}

void set_up_project_list(ui::ListBrowser& browser, data::FileManager& projects,
                         const ui::ListButtons& buttons) {
  browser.AddColumn(catalogs::list_column("Project Number", 56, "PROJ:Project_Number", "@P###-###P",
                                          ui::Align::Center));
  browser.AddColumn(
      catalogs::list_column("Start Date", 48, "PROJ:StartDate", "@D17", ui::Align::Center));
  browser.AddColumn(
      catalogs::list_column("Deadline", 48, "PROJ:Deadline", "@D17", ui::Align::Center));
  browser.AddColumn(catalogs::list_column("Project Title", 160, "PROJ:ProjectTitle", "@s100"));
  browser.AddColumn(catalogs::list_column("Name", 140, "PROJ:Name", "@s100"));
  browser.AddColumn(catalogs::list_column("Contact", 100, "PROJ:Contact", "@s99"));
  browser.AddColumn(catalogs::list_column("Supplier", 100, "PROJ:Supplier", "@s99"));
  browser.AddColumn(catalogs::list_column("Reference", 80, "PROJ:Reference", "@s99"));
  browser.AddColumn(catalogs::list_column("Status", 80, "PROJ:Status", "@s99"));
  const int number_key = projects.key_index("PROJ:Project_Number_Key");
  browser.AddSortOrder(ui::SortOrder::by_key(number_key));
  catalogs::set_up_list(
      browser, buttons, kProjectForm,
      catalogs::fuzzy_match_search("FuzzyQuery12", kProjectFuzzyText, number_key, false),
      "Projects");
}

// Steps, newest first: the step numbers within the project's range, descending.
void set_up_step_list(ui::ListBrowser& step_browser, data::FileManager& steps,
                      ProjectsWindow& manager, const ui::ListButtons& step_buttons) {
  step_browser.AddColumn(
      catalogs::list_column("Step ID", 48, "STEP:Step_ID", "@P###-###P", ui::Align::Center));
  step_browser.AddColumn(catalogs::list_column("Date", 48, "STEP:Date", "@D17", ui::Align::Center));
  step_browser.AddColumn(catalogs::list_column("Contact Type", 100, "STEP:ContactType", "@s169"));
  step_browser.AddColumn(catalogs::list_column("Performed by", 100, "STEP:PerformedBy", "@s169"));
  step_browser.AddColumn(catalogs::list_column("Forecast", 120, "STEP:Forecast", "@s199"));
  step_browser.AddColumn(catalogs::list_column("Observations", 200, "STEP:Observations", "@s255"));
  ui::SortOrder newest =
      ui::SortOrder::computed("STEP:Step_ID", steps.key_index("STEP:Steps_Project_Number_Key"),
                              /*descending=*/true);
  newest.range = range_on(offsetof(Steps_Record, Project_Number),
                          [&manager] { return manager.Current.Project_Number; });
  step_browser.AddSortOrder(std::move(newest));
  step_browser.SetButtons(step_buttons);
  step_browser.SetUpdateProcedure(kStepForm);
  step_browser.SetFormats(std::make_unique<ui::IniFormatStore>(catalogs::kFormatsFile),
                          "Projects?LIST");
}

// The project's quotations or invoices: number, date and totals.
void set_up_document_list(ui::ListBrowser& list, data::FileManager& file, ProjectsWindow& manager,
                          const char* header, const std::string& prefix, const char* number,
                          const char* key, size_t project_at, const char* formats) {
  list.AddColumn(
      catalogs::list_column(header, 56, prefix + number, "@P###-###P", ui::Align::Center));
  list.AddColumn(catalogs::list_column("Date", 48, prefix + "Date", "@D17", ui::Align::Center));
  for (const char* total : {"SubTotal", "Tax", "Total"})
    list.AddColumn(catalogs::list_column(total, 56, prefix + total, "@n$-14.2B", ui::Align::Right));
  list.AddSortOrder(ui::SortOrder::by_key(
      file.key_index(prefix + key),
      range_on(project_at, [&manager] { return manager.Current.Project_Number; })));
  list.SetFormats(std::make_unique<ui::IniFormatStore>(catalogs::kFormatsFile), formats);
}

// The supplier's project reports. Rows of supplier 0 have no entry in the key (it is optional),
// so a project without a supplier lists none.
void set_up_report_list(ui::ListBrowser& report_browser, data::FileManager& reports,
                        ProjectsWindow& manager) {
  report_browser.AddColumn(catalogs::list_column("Report", 120, "PROREP:REPORT", "@s254",
                                                 ui::Align::Left, /*sortable=*/false));
  report_browser.AddColumn(catalogs::list_column("Description", 200, "PROREP:DESCRIPTION", "@s254",
                                                 ui::Align::Left, false));
  report_browser.AddSortOrder(
      ui::SortOrder::by_key(reports.key_index("PROREP:Project_Reports_Supplier_ID_key"),
                            range_on(offsetof(Project_Reports_Record, ID),
                                     [&manager] { return manager.Current.Supplier_ID; })));
  report_browser.SetFormats(std::make_unique<ui::IniFormatStore>(catalogs::kFormatsFile),
                            "Projects?LIST:2");
}

}  // namespace

void Projects() {
  const auto files =
      catalogs::files_or_cancel("Projects", "Steps", "Quotes", "Invoices", "Project_Reports");
  if (!files) return;
  const auto& [projects, steps, quotes, invoices, reports] = *files;

  ui::Window w("Projects", "Projects");
  const int list = w.list("?BROWSE:1", {});
  const ui::ListButtons buttons = catalogs::declare_record_buttons(w);
  const int close = catalogs::declare_close_button(w);
  const ProjectsTabs tabs = declare_projects_sheet(w);
  catalogs::declare_fuzzy_group(w);

  ProjectsWindow manager(w);
  for (const catalogs::FileManagers* f : {&invoices, &reports, &projects, &steps, &quotes})
    manager.AddFile(*f->relation);
  manager.ProjectsFile = projects.file;
  add_projects_procedures(manager);

  ui::ListBrowser browser(manager, list, *projects.file);
  set_up_project_list(browser, *projects.file, buttons);
  ui::ListBrowser step_browser(manager, tabs.step_list, *steps.file);
  set_up_step_list(step_browser, *steps.file, manager, tabs.step_buttons);
  ui::ListBrowser quote_browser(manager, tabs.quote_list, *quotes.file);
  set_up_document_list(quote_browser, *quotes.file, manager, "Quotation", "QUO:", "Quote_Number",
                       "Quotes_Project_Number_Key", offsetof(Quotes_Record, PROJECT_NUMBER),
                       "Projects?LIST:3");
  ui::ListBrowser invoice_browser(manager, tabs.invoice_list, *invoices.file);
  set_up_document_list(invoice_browser, *invoices.file, manager, "Invoice", "IN:", "Invoice_Number",
                       "Invoice_Project_Key", offsetof(Invoices_Record, PROJECT_NUMBER),
                       "Projects?LIST:4");
  ui::ListBrowser report_browser(manager, tabs.report_list, *reports.file);
  set_up_report_list(report_browser, *reports.file, manager);

  manager.StepList = &step_browser;
  manager.ReadOnlyLists = {&quote_browser, &invoice_browser, &report_browser};
  manager.ReportList = &report_browser;
  manager.PrintButton = tabs.print;
  manager.AttachList(browser, buttons.select, close);
  manager.AddItem(step_browser);
  manager.AddItem(quote_browser);
  manager.AddItem(invoice_browser);
  manager.AddItem(report_browser);
  manager.Run();
}

void register_project_procedures() {
  ui::register_procedure("Projects", &Projects);
  ui::register_procedure("Update_Projects", &Update_Projects);
  ui::register_procedure("Update_Steps", &Update_Steps);
}

}  // namespace tarnuvo::projects
