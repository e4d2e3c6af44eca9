// A date-picker button: asks the calendar for the date of one date control.
//
// Pressing the button updates the window's fields from the screen, asks the calendar dialog
// titled `title` ("Select a Date") starting at the date variable's day number, and when a day is
// chosen stores it in the variable, shows it in the date control and resets the window. A
// cancelled calendar changes nothing.
#pragma once

#include <string>

#include "platform/ui/window_manager.h"

namespace tarnuvo::ui {

class DatePicker : public WindowComponent {
 public:
  // `date` reads and writes the date variable (a day number, 0 for none); `control` shows it.
  DatePicker(WindowManagerClass& manager, int button, int control, Binding date,
             std::string title = "Select a Date");

  // What the button does. Benign when a day was stored, Notify when cancelled or refused.
  data::Level Pick();

  data::Level TakeEvent(const Event& event) override;

 private:
  WindowManagerClass& manager_;
  int button_;
  int control_;
  Binding date_;
  std::string title_;
};

}  // namespace tarnuvo::ui
