#include "printing/output_choice.h"

#include <algorithm>
#include <string>

#include "platform/core/ini.h"
#include "platform/report/engine_globals.h"
#include "platform/ui/window.h"
#include "platform/ui/window_manager.h"

namespace tarnuvo::printing {
namespace {

using data::Level;
using report::FRB;

constexpr const char* kSelectedKey = "Target:Selected";
constexpr const char* kOpenFileKey = "Target:OpenFileOption";

class OutputChoiceWindow : public ui::WindowManagerClass {
 public:
  OutputChoiceWindow(ui::Window& w, int ok, int open_file, const int& choice, int& open,
                     int printer_choice, int doc_choice)
      : WindowManagerClass(w, "ChooseOutput"),
        ok_(ok),
        open_file_(open_file),
        choice_(choice),
        open_(open),
        printer_choice_(printer_choice),
        doc_choice_(doc_choice) {}

  void InitOpened() override {
    apply_rules();
    window().select(ok_);
  }

  // The open-file box follows the choice: off for the printer, ticked and fixed for the
  // document view, free otherwise.
  Level TakeEvent() override {
    Level rv = WindowManagerClass::TakeEvent();
    apply_rules();
    return rv;
  }

 private:
  void apply_rules() {
    ui::ControlRef box(window(), open_file_);
    if (choice_ == printer_choice_) {
      box.disabled(true);
    } else if (choice_ == doc_choice_) {
      open_ = 1;
      window().display(open_file_);
      box.disabled(true);
    } else {
      box.disabled(false);
    }
  }

  int ok_;
  int open_file_;
  const int& choice_;
  int& open_;
  int printer_choice_;  // 0 when the printer is not offered
  int doc_choice_;      // 0 when no target is named "DOC"
};

}  // namespace

std::vector<OutputTarget> standard_targets() {
  return {{"RTF", "~EXP_RTF.ICO"}, {"PDF", "~EXP_PDF.ICO"}, {"DOC", "~EXP_RTF.ICO"}};
}

int output_columns(int horizontal, bool stretch, int choices) {
  int columns = horizontal;
  if (stretch && (choices < horizontal || choices == horizontal + 1)) columns = choices;
  return std::max(columns, 3);
}

int ChooseOutput(OutputSelector& s, bool with_printer) {
  s.WITHPRINTER = with_printer ? 1 : 0;
  const int targets = static_cast<int>(s.QPLUGIN.size());
  if (with_printer && targets == 0) {
    s.PRINTSELECTED = 1;
    s.PLUGINSELECTED = 0;
    return 1;
  }
  if (!with_printer && targets == 1) {
    s.PRINTSELECTED = 0;
    s.PLUGINSELECTED = 1;
    return 1;
  }
  if (targets == 0) return 0;  // nothing to choose from

  const int choices = targets + (with_printer ? 1 : 0);
  const int columns = output_columns(s.HORIZONTAL, s.STRETCH == 1, choices);

  // The stored choice; one out of range reads as the first (the printer when offered).
  int choice = 1;
  int open = 0;
  if (s.INIMANAGER) {
    if (s.INIMANAGER->contains(s.SECTION, kSelectedKey)) {
      choice = static_cast<int>(s.INIMANAGER->fetch_int(s.SECTION, kSelectedKey));
    }
    if (s.INIMANAGER->contains(s.SECTION, kOpenFileKey)) {
      open = s.INIMANAGER->fetch_int(s.SECTION, kOpenFileKey) != 0 ? 1 : 0;
    }
  }
  if (choice < 1 || choice > choices) choice = 1;
  int preview = FRB.SKIPPREVIEW.load() == 0 ? 1 : 0;

  ui::Window w("ChooseOutput", "Please select an Output");
  int doc_choice = 0;
  ui::ControlRef option = w.option("?LPLUGINCHOICE", {}, [&] {
    int n = 0;
    if (with_printer) {
      ++n;
      w.radio("?LPLUGINCHOICE:Radio" + std::to_string(n), "Print", std::to_string(n))
          .icon("~EXP_PRI.ICO");
    }
    for (const OutputTarget& t : s.QPLUGIN) {
      ++n;
      w.radio("?LPLUGINCHOICE:Radio" + std::to_string(n), t.name, std::to_string(n)).icon(t.icon);
      if (t.name == "DOC") doc_choice = n;
    }
  });
  option.state().across = columns;
  option.bind({[&choice] { return Value(choice); },
               [&choice](const Value& v) {
                 choice = static_cast<int>(v.integer());
                 return true;
               }});
  w.check("?LPREVIEW", "&Preview")
      .bind({[&preview] { return Value(preview); },
             [&preview](const Value& v) {
               preview = v.integer() != 0 ? 1 : 0;
               return true;
             }});
  int open_file = w.check("?LOPENFILE", "Open Output &File")
                      .bind({[&open] { return Value(open); },
                             [&open](const Value& v) {
                               open = v.integer() != 0 ? 1 : 0;
                               return true;
                             }});
  int ok = w.button("?BOK", "&OK").icon("ob.png");
  int cancel = w.button("?BCANCEL", "&Cancel").icon("canb.png");

  OutputChoiceWindow manager(w, ok, open_file, choice, open, with_printer ? 1 : 0, doc_choice);
  manager.OkControl = ok;
  manager.CancelControl = cancel;
  if (manager.Run() != ui::RequestCompleted) return 0;

  FRB.SKIPPREVIEW.store(preview ? 0 : 1);
  if (with_printer && choice == 1) {
    s.PRINTSELECTED = 1;
    s.PLUGINSELECTED = 0;
  } else {
    s.PRINTSELECTED = 0;
    s.PLUGINSELECTED = with_printer ? choice - 1 : choice;
  }
  s.OPENFILE = static_cast<uint8_t>(open);
  if (s.INIMANAGER) {
    s.INIMANAGER->update_int(s.SECTION, kSelectedKey, choice);
    s.INIMANAGER->update_int(s.SECTION, kOpenFileKey, s.OPENFILE);
  }
  return 1;
}

}  // namespace tarnuvo::printing
