/*
 * Builds the Preferences window: a sheet of four tabs whose entries and check box are bound by
 * getter and setter pairs to the preserved globals in GLO, plus a Close button. Each setter checks
 * its value and answers false to refuse it, and set_tax also names the field and throws the range
 * message through the global error manager. PreferencesWindow runs the window, closes it when the
 * Close button is accepted, and on Kill writes the preserved globals to the settings file held by
 * the process globals, when there is one.
 */
#include "app/preferences.h"

#include "app/program.h"
#include "dictionary/globals.h"
#include "platform/data/error_manager.h"
#include "platform/ui/window_manager.h"

namespace tarnuvo::app {
namespace {

using data::Level;

// The tax is a percent: a value outside 0 to 100 is refused with the range message.
bool set_tax(const Value& v) {
  const Dec d = v.number();
  // A value such as 100.5 fails the upper test, so the field is named and the message thrown
  // before anything is stored.
  if (d < Dec::of(0) || d > Dec::of(100)) {
    data::GlobalErrorManager.SetField("Tax");
    data::GlobalErrorManager.Throw(data::Msg_FieldOutOfRange, "0 to 100");
    return false;
  }
  // When the conversion to Decimal<7, 2> gives no value, the setting is refused and the global
  // keeps its old tax.
  auto tax = Decimal<7, 2>::from(d);
  if (!tax) return false;
  GLO.set_PREF_Tax(*tax);
  return true;
}

// Shared by both day fields: the member pointer picks which preserved global receives the value,
// and a count outside 0 to 999 is refused without a message, leaving the global as it was.
bool set_days(const Value& v, void (PreservedGlobals::*set)(int32_t)) {
  const int64_t days = v.integer();
  if (days < 0 || days > 999) return false;
  (GLO.*set)(static_cast<int32_t>(days));
  return true;
}

class PreferencesWindow : public ui::WindowManagerClass {
 public:
  PreferencesWindow(ui::Window& w, int close)
      : WindowManagerClass(w, "Preferences"), close_(close) {}

  Level HandleAccepted() override {
    // Only the Close button posts CloseWindow; any other accepted control leaves the window open.
    if (event().control == close_) window().post(ui::EventCode::CloseWindow);
    return Level::Benign;
  }

  Level Kill() override {
    // The base Kill runs first; the globals are written only when the process globals and their
    // settings file both exist, so outside run_program or after the file is released nothing is
    // written.
    Level rv = WindowManagerClass::Kill();
    if (ProcessGlobals* g = process_globals(); g != nullptr && g->GlobalIniManager)
      GLO.UpdatePreserved(*g->GlobalIniManager);
    return rv;
  }

 private:
  int close_;
};

}  // namespace

void Preferences() {
  ui::Window w("Preferences", "Preferences");
  w.sheet("?SHEET1", [&] {
    w.tab("?TAB1", "Tax and Currency", [&] {
      w.prompt("?GLO:PREF:TAX:Prompt", "Tax:");
      w.entry("?GLO:PREF:TAX", "@N-10.2~%~")
          .bind({[] { return Value(GLO.PREF_Tax().dec()); }, &set_tax});
    });
    w.tab("?TAB2", "Full Screen", [&] {
      w.check("?GLO:MAX_MAIN", "Full Screen Mode")
          .bind({[] { return Value(GLO.Max_Main()); },
                 [](const Value& v) {
                   // Any nonzero value from the check box is stored as 1, anything else as 0.
                   GLO.set_Max_Main(v.integer() != 0 ? 1 : 0);
                   return true;
                 }});
    });
    w.tab("?TAB3", "Quotations", [&] {
      w.prompt("?GLO:DAYSBEFOREQUOTEEXPIRES:Prompt", "Days Before Quote Expires:");
      w.entry("?GLO:DAYSBEFOREQUOTEEXPIRES", "@P###P")
          .bind({[] { return Value(GLO.DaysBeforeQuoteExpires()); },
                 [](const Value& v) {
                   return set_days(v, &PreservedGlobals::set_DaysBeforeQuoteExpires);
                 }});
    });
    w.tab("?TAB4", "Projects", [&] {
      w.prompt("?GLO:DAYSBEFOREDEADLINE:Prompt", "Days Before Deadline:");
      w.entry("?GLO:DAYSBEFOREDEADLINE", "@P###P")
          .bind({[] { return Value(GLO.DaysBeforeDeadline()); },
                 [](const Value& v) {
                   return set_days(v, &PreservedGlobals::set_DaysBeforeDeadline);
                 }});
    });
  });
  // The button's control number goes to PreferencesWindow so that HandleAccepted can tell the
  // Close button from other controls.
  int close = w.button("?CLOSE", "&Close");
  PreferencesWindow p(w, close);
  p.Run();
}

}  // namespace tarnuvo::app
