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

// The file a Save As names: a plain file name in the layouts' folder, ".rpt" added when it has
// no extension. Empty (with the reason) for anything else: a layout is never written elsewhere.
std::string save_as_path(const std::string& folder, std::string name, std::string& why) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  const fs::path chosen(name);
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." ||
      name == "..") {
    // A path the dialog gave inside the layouts' folder is taken by its name.
    std::error_code ec;
    const fs::path parent = fs::weakly_canonical(fs::absolute(chosen).parent_path(), ec);
    if (!name.empty() && !ec && parent == fs::weakly_canonical(folder, ec)) {
      name = chosen.filename().string();
    } else {
      why = "A report layout is saved in the folder of the layouts, under a plain file name.";
      return {};
    }
  }
  if (name.find('.') == std::string::npos) name += ".rpt";
  return (fs::path(folder) / name).string();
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
    std::string path = DESIGNPATH;
    if (equate == "?SAVEAS" || path.empty()) {
      const std::string proposed = path.empty() ? std::string() : fs::path(path).filename().string();
      const auto chosen = ui::file_dialog("Save Report As", "Reports|*.rpt|All|*.*", true, proposed);
      if (!chosen) continue;
      std::string why;
      path = save_as_path(DESIGNFOLDER, *chosen, why);
      if (path.empty()) {
        ui::message(why, title, data::Icon::Exclamation);
        continue;
      }
    }
    Layout saved = REPORT;
    saved.name = name;
    saved.type = type;
    saved.filter = filter;
    saved.order = order;
    std::string error;
    if (!save_layout(saved, path, error)) {
      ui::message("The report layout " + fs::path(path).filename().string() +
                      " was not saved: " + error + ".",
                  title, data::Icon::Stop);
      continue;
    }
    REPORT = saved;
    REPORTNAME = name;
    REPORTTYPE = type;
    FILTER = filter;
    ORDER = order;
    DESIGNPATH = path;
    DESIGNSAVEDAS = path;
    RESPONSE = 1;
    break;
  }
}

}  // namespace tarnuvo::report
