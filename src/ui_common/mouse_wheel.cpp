/*
 * Handles mouse-wheel events for one window, sending each notch to a target control. Init collects
 * the targets in sorted order into TARGETQ and only then takes over the window. TakeEvent turns
 * one wheel event into TURNS steps and keeps pointer_ set while the steps run, so TargetControl
 * can prefer the control under the pointer. Each step is then chosen by the target's type: a key
 * press, a change of selection, or a posted scroll event.
 */
#include "ui_common/mouse_wheel.h"

#include <algorithm>
#include <cstdlib>

namespace tarnuvo::ui_common {

using data::Level;
using ui::ControlType;
using ui::EventCode;

void vsMouseWheelClass::Init(ui::Window& window) {
  if (ISWINDOW) Kill();
  window_ = &window;  // AddControl reads the controls' types
  // Controls are numbered from 1 to control_count. AddControl needs window_ already set to read
  // their types.
  for (int id = 1; id <= window.control_count(); ++id) AddControl(id);
  // With no targets the window is not taken over: ISWINDOW stays 0 and TakeEvent answers Benign
  // for every event.
  if (TARGETQ.empty()) {
    window_ = nullptr;
    return;
  }
  window_ = &window;
  ISWINDOW = 1;
}

void vsMouseWheelClass::Kill() {
  window_ = nullptr;
  pointer_ = 0;
  TARGETQ.clear();
  by_events_.clear();
  ISCONTROL = 0;
  ISWINDOW = 0;
}

Level vsMouseWheelClass::TakeEvent(const ui::Event& event) {
  if (!ISWINDOW || !window_ || event.code != EventCode::MouseWheel) return Level::Benign;
  // Never more turns than a wheel gives (and no abs of INT_MIN).
  TURNS = std::clamp(event.number, -ui::kMaxWheelNotches, ui::kMaxWheelNotches);
  TURNS = TURNS < 0 ? -TURNS : TURNS;
  pointer_ = event.control;
  if (event.number < 0) {
    WheelDown();
  } else {
    WheelUp();
  }
  // The pointer is only meaningful during this wheel event; it is cleared so a later TargetControl
  // call does not reuse a stale control.
  pointer_ = 0;
  return Level::Notify;
}

void vsMouseWheelClass::AddControl(int control, bool force) {
  if (!window_ || !window_->valid(control)) return;
  if (!force) {
    switch (window_->at(control).type) {
      case ControlType::Text:
      case ControlType::List:
      case ControlType::Image:
      case ControlType::DropList:
      case ControlType::DropCombo:
        break;
      default:
        return;
    }
  }
  // The insert keeps TARGETQ sorted and free of duplicates, which the binary_search in
  // TargetControl depends on.
  auto at = std::lower_bound(TARGETQ.begin(), TARGETQ.end(), control);
  if (at == TARGETQ.end() || *at != control) TARGETQ.insert(at, control);
}

void vsMouseWheelClass::WheelUp() { Scroll(TargetControl(), kWheelUp); }

void vsMouseWheelClass::WheelDown() { Scroll(TargetControl(), kWheelDown); }

bool vsMouseWheelClass::UnderMouse(int control) const {
  return control != 0 && control == pointer_;
}

int vsMouseWheelClass::TargetControl() const {
  if (ISCONTROL) return CONTROLFEQ;
  if (!window_) return 0;
  for (int c : TARGETQ) {
    // Of several targets under the pointer, the lowest-numbered visible one wins.
    if (window_->visible(c) && UnderMouse(c)) return c;
  }
  const int focus = window_->focus();
  // The focused control is only used when it is a target; focus on a button, for example, falls
  // through to the first visible target.
  if (focus != 0 && std::binary_search(TARGETQ.begin(), TARGETQ.end(), focus)) return focus;
  for (int c : TARGETQ) {
    if (window_->visible(c)) return c;
  }
  return 0;
}

void vsMouseWheelClass::SetScrollByEvents(int list, bool on) {
  if (on) {
    by_events_.insert(list);
  } else {
    by_events_.erase(list);
  }
}

void vsMouseWheelClass::Scroll(int control, int direction) {
  if (!window_ || !window_->valid(control)) return;
  for (int i = 0; i < TURNS; ++i) {
    // The type is read again on every step, so each of the TURNS steps takes the same path.
    switch (window_->at(control).type) {
      case ControlType::Text:
        ScrollByKey(control, direction);
        break;
      case ControlType::Image:
        ScrollByEvent(control, direction);
        break;
      case ControlType::List:
      case ControlType::DropList:
      case ControlType::DropCombo:
        ScrollList(control, direction);
        break;
      default:
        ScrollOther(control, direction);
        break;
    }
  }
}

void vsMouseWheelClass::ScrollByKey(int control, int direction) {
  // The text control is selected before the key is pressed, so the key goes to it and not to
  // whichever control had the focus.
  if (window_->focus() != control) window_->select(control);
  window_->press_key(direction == kWheelUp ? ui::key::Up : ui::key::Down);
}

void vsMouseWheelClass::ScrollList(int control, int direction) {
  ui::ControlState& c = window_->at(control);
  const int step = direction == kWheelUp ? -1 : 1;
  if (c.type == ControlType::List) {
    const int to = c.choice + step;
    // Example: with choice 1, a notch up gives to = 0, so ScrollUp is posted and the choice stays
    // 1. A list marked with SetScrollByEvents always takes this path.
    if (by_events_.count(control) != 0 || to < 1 || to > static_cast<int>(c.rows.size())) {
      // Past the page (or a list that always scrolls so): the list's own scrolling moves it.
      ScrollByEvent(control, direction);
      return;
    }
    c.choice = to;
  } else {
    const int to = c.choice + step;
    // At either end a drop-down list or combo does nothing and posts no event. Its choice is
    // 1-based, so item to-1 becomes the displayed text.
    if (to < 1 || to > static_cast<int>(c.items.size())) return;
    c.choice = to;
    c.text = c.items[static_cast<size_t>(to - 1)];
  }
  // One NewSelection is posted per step. The choice is already final when these events are
  // handled, so each of them sees the last row.
  window_->post(EventCode::NewSelection, control);
}

void vsMouseWheelClass::ScrollByEvent(int control, int direction) {
  window_->post(direction == kWheelUp ? EventCode::ScrollUp : EventCode::ScrollDown, control);
}

void vsMouseWheelClass::ScrollOther(int control, int direction) {
  ScrollByEvent(control, direction);
}

}  // namespace tarnuvo::ui_common
