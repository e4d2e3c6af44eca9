/*
 * Handles the date-picker button. TakeEvent reacts only to an Accepted event from its own button
 * and runs Pick. Pick reads the bound day, blocks on the calendar dialog, and on a chosen day
 * stores it, redisplays the control and resets the window manager.
 */
#include "platform/ui/date_picker.h"

#include "platform/ui/dialogs.h"

namespace tarnuvo::ui {

DatePicker::DatePicker(WindowManagerClass& manager, int button, int control, Binding date,
                       std::string title)
    : manager_(manager),
      button_(button),
      control_(control),
      date_(std::move(date)),
      title_(std::move(title)) {}

data::Level DatePicker::Pick() {
  manager_.Update();
  // A binding with no getter starts at 0, which calendar() turns into today's day number.
  int32_t start = date_.get ? static_cast<int32_t>(date_.get().integer()) : 0;
  std::optional<int32_t> day = calendar(title_, start);
  if (!day) return data::Level::Notify;
  if (!date_.set || !date_.set(Value(*day))) return data::Level::Notify;
  manager_.window().display(control_);
  manager_.Reset();
  return data::Level::Benign;
}

data::Level DatePicker::TakeEvent(const Event& event) {
  if (event.code != EventCode::Accepted || event.control == 0 || event.control != button_)
    return data::Level::Benign;
  // Pick's result is dropped: a press of the button answers Notify whether or not a day was
  // stored.
  Pick();
  return data::Level::Notify;
}

}  // namespace tarnuvo::ui
