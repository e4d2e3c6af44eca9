// The designer's window "Report Properties": what a layout is (name and type) and what it prints
// (filter and order), saved whole through the layout writer.
#include <filesystem>

#include "platform/report/layout_writer.h"
#include "platform/report/report_style.h"
#include "platform/report/runtime_report.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window.h"

namespace tarnuvo::report {
namespace {

namespace fs = std::filesystem;

// A text entry bound to `text`.
ui::Binding text_binding(std::string& text, size_t max) {
  return {[&text] { return Value(text); },
          [&text, max](const Value& v) {
            text = v.text().substr(0, max);
            return true;
          }};
}

}  // namespace

void RuntimeReport::EDITPAGE() {
  RESPONSE = 2;
  DESIGNSAVEDAS.clear();
  std::string name = REPORTNAME, type = REPORTTYPE, filter = FILTER, order = ORDER;
  const std::string title = "Report Properties";
  ui::Window w("Report_Properties", title);
  w.prompt("?REPORTNAME:Prompt", "&Name:");
  w.entry("?REPORTNAME", "@s64").bind(text_binding(name, 64));
  w.prompt("?REPORTTYPE:Prompt", "&Type:");
  w.entry("?REPORTTYPE", "@s32").bind(text_binding(type, 32));
  w.prompt("?FILTER:Prompt", "&Filter:");
  w.entry("?FILTER", "@s255").bind(text_binding(filter, 4096));
  w.prompt("?ORDER:Prompt", "&Order:");
  w.entry("?ORDER", "@s255").bind(text_binding(order, 4096));
  w.button("?SAVE", "&Save");
  w.button("?SAVEAS", "Save &As");
  w.button("?CANCEL", "Cancel");
  w.display();
  w.open();
  style_engine_window("FRB:ReportProperties", w);
  while (w.accept()) {
    const ui::Event& e = w.event();
    if (e.code == ui::EventCode::CloseWindow || e.code == ui::EventCode::CloseDown) break;
    if (e.code == ui::EventCode::AlertKey) engine_window_event("FRB:ReportProperties", w);
    if (e.code != ui::EventCode::Accepted) continue;
    const std::string& equate = w.at(e.control).equate;
    if (equate == "?CANCEL") break;
    if (equate != "?SAVE" && equate != "?SAVEAS") continue;
    if (!w.update()) continue;
    const std::string previous_path = DESIGNPATH;
    const Layout previous = REPORT;
    REPORT.name = name;
    REPORT.type = type;
    REPORT.filter = filter;
    REPORT.order = order;
    bool saved = false;
    if (equate == "?SAVEAS" || DESIGNPATH.empty()) {
      const std::string proposed =
          DESIGNPATH.empty() ? std::string() : fs::path(DESIGNPATH).filename().string();
      const auto chosen = ui::file_dialog("Save Report As", "Reports|*.rpt|All|*.*", true, proposed);
      if (!chosen) {
        REPORT = previous;
        continue;
      }
      saved = SAVEAS(*chosen);
    } else {
      saved = SAVEREPORT();
    }
    if (!saved) {
      REPORT = previous;
      DESIGNPATH = previous_path;
      if (!design_error().empty()) ui::message(design_error(), title, data::Icon::Stop);
      continue;
    }
    REPORTNAME = name;
    REPORTTYPE = type;
    FILTER = filter;
    ORDER = order;
    DESIGNSAVEDAS = DESIGNPATH;
    RESPONSE = 1;
    break;
  }
}

}  // namespace tarnuvo::report
