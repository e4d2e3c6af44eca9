#include "printing/output_choice.h"

#include <algorithm>
#include <string>

#include "platform/core/ini.h"
#include "platform/report/engine_globals.h"
#include "platform/ui/field_binding.h"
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

namespace {

// The printer alone, or one target and no printer: chosen without a window. Answers whether the
// choice was made so.
bool chosen_without_window(OutputSelector& s, bool with_printer, int targets) {
  if (with_printer && targets == 0) {
    s.PRINTSELECTED = 1;
    s.PLUGINSELECTED = 0;
    return true;
  }
  if (!with_printer && targets == 1) {
    s.PRINTSELECTED = 0;
    s.PLUGINSELECTED = 1;
    return true;
  }
  return false;
}

// What the window edits: the choice (1-based, the printer first when offered), whether to preview
// and whether to open the written file.
struct OutputChoiceValues {
  int choice = 1;
  int open = 0;
  int preview = 0;
};

// The stored choice; one out of range reads as the first (the printer when offered).
OutputChoiceValues stored_values(const OutputSelector& s, int choices) {
  OutputChoiceValues v;
  if (s.INIMANAGER) {
    if (s.INIMANAGER->contains(s.SECTION, kSelectedKey)) {
      v.choice = static_cast<int>(s.INIMANAGER->fetch_int(s.SECTION, kSelectedKey));
    }
    if (s.INIMANAGER->contains(s.SECTION, kOpenFileKey)) {
      v.open = s.INIMANAGER->fetch_int(s.SECTION, kOpenFileKey) != 0 ? 1 : 0;
    }
  }
  if (v.choice < 1 || v.choice > choices) v.choice = 1;
  v.preview = FRB.SKIPPREVIEW.load() == 0 ? 1 : 0;
  return v;
}

struct OutputChoiceControls {
  int option = 0;
  int preview = 0;
  int open_file = 0;
  int ok = 0;
  int cancel = 0;
  int doc_choice = 0;  // the choice of the target named "DOC"; 0 when none is
};

// The choices as radios in rows of `columns`, the two boxes and the buttons.
OutputChoiceControls declare_output_window(ui::Window& w, const OutputSelector& s,
                                           bool with_printer, int columns) {
  OutputChoiceControls c;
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
      if (t.name == "DOC") c.doc_choice = n;
    }
  });
  option.state().across = columns;
  c.option = option.id();
  c.preview = w.check("?LPREVIEW", "&Preview");
  c.open_file = w.check("?LOPENFILE", "Open Output &File");
  c.ok = w.button("?BOK", "&OK").icon("ob.png");
  c.cancel = w.button("?BCANCEL", "&Cancel").icon("canb.png");
  return c;
}

void wire_output_window(ui::Window& w, const OutputChoiceControls& c, OutputChoiceValues& v) {
  int& choice = v.choice;
  ui::ControlRef(w, c.option)
      .bind({[&choice] { return Value(choice); },
             [&choice](const Value& value) {
               choice = static_cast<int>(value.integer());
               return true;
             }});
  ui::ControlRef(w, c.preview).bind(ui::flag_binding(v.preview));
  ui::ControlRef(w, c.open_file).bind(ui::flag_binding(v.open));
}

// The accepted choice into the selector and the settings.
void keep_choice(OutputSelector& s, bool with_printer, const OutputChoiceValues& v) {
  FRB.SKIPPREVIEW.store(v.preview ? 0 : 1);
  if (with_printer && v.choice == 1) {
    s.PRINTSELECTED = 1;
    s.PLUGINSELECTED = 0;
  } else {
    s.PRINTSELECTED = 0;
    s.PLUGINSELECTED = with_printer ? v.choice - 1 : v.choice;
  }
  s.OPENFILE = static_cast<uint8_t>(v.open);
  if (s.INIMANAGER) {
    s.INIMANAGER->update_int(s.SECTION, kSelectedKey, v.choice);
    s.INIMANAGER->update_int(s.SECTION, kOpenFileKey, s.OPENFILE);
  }
}

}  // namespace

int ChooseOutput(OutputSelector& s, bool with_printer) {
  s.WITHPRINTER = with_printer ? 1 : 0;
  const int targets = static_cast<int>(s.QPLUGIN.size());
  if (chosen_without_window(s, with_printer, targets)) return 1;
  if (targets == 0) return 0;  // nothing to choose from

  const int choices = targets + (with_printer ? 1 : 0);
  const int columns = output_columns(s.HORIZONTAL, s.STRETCH == 1, choices);
  OutputChoiceValues v = stored_values(s, choices);
  ui::Window w("ChooseOutput", "Please select an Output");
  const OutputChoiceControls c = declare_output_window(w, s, with_printer, columns);
  wire_output_window(w, c, v);

  OutputChoiceWindow manager(w, c.ok, c.open_file, v.choice, v.open, with_printer ? 1 : 0,
                             c.doc_choice);
  manager.OkControl = c.ok;
  manager.CancelControl = c.cancel;
  if (manager.Run() != ui::RequestCompleted) return 0;
  keep_choice(s, with_printer, v);
  return 1;
}

}  // namespace tarnuvo::printing
