// The designer's window "Report Properties": what a layout is (name and type) and what it prints
// (filter and order).
#include "platform/report/designer.h"
#include "platform/report/report_style.h"
#include "platform/ui/window.h"

namespace tarnuvo::report {
namespace {

// A text entry bound to `text`.
ui::Binding text_binding(std::string& text, size_t max) {
  // The getter reads the bound string live and the setter cuts it to its first `max` bytes (a
  // 70-byte name with max 64 keeps 64), always accepting the value.
  return {[&text] { return Value(text); },
          [&text, max](const Value& v) {
            text = v.text().substr(0, max);
            return true;
          }};
}

}  // namespace

bool edit_report_properties(ReportProperties& p) {
  // Entries edit this copy, so Cancel or closing leaves `p` untouched; it is declared before `w`,
  // so it outlives the bindings that refer to it.
  ReportProperties edited = p;
  ui::Window w("Report_Properties", "Report Properties");
  w.prompt("?REPORTNAME:Prompt", "&Name:");
  w.entry("?REPORTNAME", "@s64").bind(text_binding(edited.name, 64));
  w.prompt("?REPORTTYPE:Prompt", "&Type:");
  w.entry("?REPORTTYPE", "@s32").bind(text_binding(edited.type, 32));
  w.prompt("?FILTER:Prompt", "&Filter:");
  w.entry("?FILTER", "@s255").bind(text_binding(edited.filter, kMaxTextBytes));
  w.prompt("?ORDER:Prompt", "&Order:");
  w.entry("?ORDER", "@s255").bind(text_binding(edited.order, kMaxTextBytes));
  w.button("?OK", "&OK");
  w.button("?CANCEL", "Cancel");
  w.display();
  w.open();
  style_engine_window("FRB:ReportProperties", w);
  while (w.accept()) {
    const ui::Event& e = w.event();
    if (e.code == ui::EventCode::CloseWindow || e.code == ui::EventCode::CloseDown) break;
    // An alert key goes to the style object and then falls through; it is not an Accepted event,
    // so the loop continues.
    if (e.code == ui::EventCode::AlertKey) engine_window_event("FRB:ReportProperties", w);
    if (e.code != ui::EventCode::Accepted) continue;
    const std::string& equate = w.at(e.control).equate;
    if (equate == "?CANCEL") break;
    // When update() fails, the dialog stays open and nothing is copied back.
    if (equate != "?OK" || !w.update()) continue;
    p = edited;
    return true;
  }
  // Cancel, closing, or accept() ending all answer false with `p` unchanged.
  return false;
}

}  // namespace tarnuvo::report
