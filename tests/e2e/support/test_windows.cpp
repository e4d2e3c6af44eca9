// Windows that exist only for the scripted-user scenarios: they host a mechanism until a real
// window of the program uses it. Registered as procedures of the scenario tool's build.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/drive/driver.h"
#include "app/program.h"
#include "catalogs/procedures.h"
#include "dictionary/thread_dictionary.h"
#include "platform/core/ini.h"
#include "platform/report/printer.h"
#include "platform/report/rtf_writer.h"
#include "platform/shell/shell.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/drop_insert.h"
#include "platform/ui/events.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"
#include "printing/output_choice.h"

namespace tarnuvo::e2e {
namespace {

// A unit drop-down whose insert procedure is the units form (procedure 1), and an OK button.
class UnitDropWindow : public ui::WindowManagerClass {
 public:
  UnitDropWindow(ui::Window& w, std::string& unit)
      : WindowManagerClass(w, "Test_Unit_Drop"),
        drop_(*this, w.id_of("?UNIT"), *dictionary::FileManager_of("Units"), "UNI:Unit", 0, 1) {
    AddFile(*dictionary::RelationManager_of("Units"));
    AddItem(drop_);
    AddCalledProcedure([] { catalogs::Update_Units(); });
    w.bind(w.id_of("?UNIT"), ui::Binding{[&unit] { return Value(unit); },
                                         [&unit](const Value& v) {
                                           unit = v.text();
                                           return true;
                                         }});
  }
  data::Level InitLists() override { return drop_.Load(); }

 private:
  ui::DropInsertList drop_;
};

void Test_Unit_Drop() {
  ui::Window w("Test_Unit_Drop", "Unit Drop Test");
  w.prompt("?UNIT:Prompt", "Unit:");
  w.drop_combo("?UNIT", "@s34");
  w.button("?OTHER", "Other");
  std::string unit;
  UnitDropWindow manager(w, unit);
  manager.Run();
}

// Writes a one-page RTF under a name typed without extension and opens it, as a print to RTF
// with "Open Output &File" will; a folder is never opened.
void Test_Write_And_Open_Rtf() {
  report::Document doc;
  report::DrawOp op;
  op.rect = QRectF(20, 20, 100, 6);
  op.text = "Grüße {1}";
  doc.pages.resize(1);
  doc.pages[0].ops.push_back(op);
  const std::string name = report::rtf_file_name("report");
  std::string error;
  if (report::write_rtf(doc, name, error)) shell::open_file(name);
  shell::open_file(".");
}

// The output choice of the invoice print, until a print procedure asks for it: the standard
// targets beside the printer, remembered in the "Print_Invoice" section of the settings file.
void Test_Output_Choice() {
  printing::OutputSelector selector;
  selector.QPLUGIN = printing::standard_targets();
  if (app::ProcessGlobals* g = app::process_globals())
    selector.INIMANAGER = g->GlobalIniManager.get();
  selector.SECTION = "Print_Invoice";
  printing::ChooseOutput(selector, true);
}

// A second file printer beside the tests' own, writing "second.pdf" in the data folder, so that
// a scenario can see which printer is proposed.
void Test_Add_Printer() {
  std::error_code ec;
  report::add_file_printer("Second Test Printer",
                           (std::filesystem::current_path(ec) / "second.pdf").string());
  ui::message("Second Test Printer added", "Test");
}

// Prints two pages on the printer the user chooses, as a print to the printer will; says which
// printer was proposed before, and how the print ended after.
void Test_Print_Document() {
  report::Document doc;
  doc.pages.resize(2);
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    report::DrawOp op;
    op.rect = QRectF(20, 20, 100, 6);
    op.text = "Printed page " + std::to_string(i + 1);
    doc.pages[i].ops.push_back(op);
  }
  ui::message("The printer proposed: " + report::current_printer(), "Test");
  const report::PrintResult r = report::print_document(doc);
  ui::message(r == report::PrintResult::Printed     ? "Print: printed"
              : r == report::PrintResult::Cancelled ? "Print: cancelled"
                                                    : "Print: failed",
              "Test");
}

// A canvas of two bands ("title" 50 mm, "detail" 30 mm) and a list of fields beside it, until
// the report designer uses them: a click selects the shape it hits (Shift adds), a drag moves
// the shape it started on by the distance dragged, a list row dropped on it becomes a field shape
// at the point.
ui::Shape* shape_at(std::vector<ui::Shape>& shapes, int x, int y) {
  for (auto s = shapes.rbegin(); s != shapes.rend(); ++s) {
    if (s->kind != "band" && x >= s->x && x <= s->x + s->w && y >= s->y && y <= s->y + s->h)
      return &*s;
  }
  return nullptr;
}

void Test_Canvas() {
  ui::Window w("Test_Canvas", "Canvas Test");
  const int fields = w.list("?FIELDS", {{"Field", 20, ui::Align::Left, ""}});
  for (const char* name : {"Name", "Site"}) w.at(fields).rows.push_back({{{name}}});
  const int canvas = w.canvas("?CANVAS");
  std::vector<ui::Shape>& shapes = w.at(canvas).shapes;
  shapes = {{1, "band", 0, 0, 18000, 5000, "title"},
            {2, "band", 0, 5000, 18000, 3000, "detail"},
            {3, "text", 1000, 1000, 3000, 500, "Invoice"},
            {4, "field", 1000, 5200, 4000, 500, "Name"}};
  int next = 5;
  if (!w.open()) return;
  while (w.accept()) {
    const ui::Event& e = w.event();
    if (e.code == ui::EventCode::CloseWindow) break;
    if (e.control != canvas) continue;
    if (e.code == ui::EventCode::Clicked) {
      ui::Shape* hit = shape_at(shapes, e.x, e.y);
      for (ui::Shape& s : shapes)
        if (!(e.key & ui::key::Shift)) s.selected = false;
      if (hit) hit->selected = true;
    } else if (e.code == ui::EventCode::Dragged) {
      if (ui::Shape* hit = shape_at(shapes, e.x, e.y)) {
        hit->x += e.x2 - e.x;
        hit->y += e.y2 - e.y;
      }
    } else if (e.code == ui::EventCode::Dropped) {
      shapes.push_back({next++, "field", e.x, e.y, 3000, 500, e.text});
    }
  }
}

}  // namespace

// Called by the scenario tool's main before any script runs.
// A program start that hangs for good, when the settings ask for it ([Test] HangAtStart=1): the
// tool must stop it within its timeout.
void hang_at_start_when_asked() {
  if (IniFile(app::kSettingsFile).fetch("Test", "HangAtStart") != "1") return;
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void register_test_windows() {
  ui::register_procedure("Test_Unit_Drop", &Test_Unit_Drop);
  ui::register_procedure("Test_Write_And_Open_Rtf", &Test_Write_And_Open_Rtf);
  ui::register_procedure("Test_Output_Choice", &Test_Output_Choice);
  ui::register_procedure("Test_Add_Printer", &Test_Add_Printer);
  ui::register_procedure("Test_Print_Document", &Test_Print_Document);
  ui::register_procedure("Test_Canvas", &Test_Canvas);
  drive::g_program_start_hook = &hang_at_start_when_asked;
}

}  // namespace tarnuvo::e2e
