// The mouse wheel every window shares: it scrolls the list, text or image under the pointer.
//
// The presenter sends the wheel as a user action (notches, and the control under the pointer if
// any); the window turns it into a MouseWheel event. A window with at least one wheel target
// (a list, multi-line text, image, drop-down list or combo) takes that event here, before
// anything else sees it, and it ends here:
//   - a list moves its selection one row per notch and posts NewSelection for each (the rows
//     move as the wheel is taken, so each of those events sees the row the wheel ended on); at
//     the edge of the page it posts ScrollUp / ScrollDown instead, so a list that pages through
//     a file scrolls (a list marked with SetScrollByEvents always scrolls by events);
//   - a drop-down list or combo chooses the item above or below and posts NewSelection;
//   - a multi-line text takes the focus and is pressed Up or Down once per notch;
//   - an image and anything else get ScrollUp / ScrollDown.
// The control acted on is TargetControl's. A window without targets ignores the wheel.
//
// Everything belongs to the window's thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/data/error_manager.h"
#include "platform/ui/window.h"

namespace tarnuvo::ui_common {

// Scroll directions.
inline constexpr int kWheelUp = 1;
inline constexpr int kWheelDown = 2;

class vsMouseWheelClass {
 public:
  // Construct: CLASSNAME set, no targets.
  vsMouseWheelClass() = default;
  // Destruct: Kill.
  virtual ~vsMouseWheelClass() { Kill(); }
  vsMouseWheelClass(const vsMouseWheelClass&) = delete;
  vsMouseWheelClass& operator=(const vsMouseWheelClass&) = delete;

  // After the window opened: offers every control, in order, to AddControl; when one joined,
  // the object takes the window's wheel from now on (ISWINDOW 1). `window` must outlive Kill.
  void Init(ui::Window& window);
  // The window's wheel is left alone again; the targets are forgotten.
  void Kill();
  // The window's events: a MouseWheel taken here answers Notify (it goes no further); every
  // other event, and every event of a window that is not taken over, answers Benign.
  data::Level TakeEvent(const ui::Event& event);

  // Adds `control` to TARGETQ (in control order, once) when it is a list, multi-line text, image,
  // drop-down list or combo, or when `force`.
  virtual void AddControl(int control, bool force = false);
  virtual void WheelUp();
  virtual void WheelDown();
  // TURNS steps of `control` in `direction` (kWheelUp, kWheelDown); nothing for no control.
  virtual void Scroll(int control, int direction);
  virtual void ScrollByKey(int control, int direction);
  virtual void ScrollList(int control, int direction);
  virtual void ScrollByEvent(int control, int direction);
  virtual void ScrollOther(int control, int direction);

  // CONTROLFEQ when ISCONTROL; else the first visible target under the pointer; else the focused
  // control when it is a target; else the first visible target; else 0.
  int TargetControl() const;
  // The pointer of the wheel being handled is over `control`.
  bool UnderMouse(int control) const;
  // A list that always scrolls by ScrollUp / ScrollDown events instead of moving its selection.
  void SetScrollByEvents(int list, bool on = true);

  std::string CLASSNAME = "vsMouseWheelClass";
  uint8_t ISWINDOW = 0;
  uint8_t ISCONTROL = 0;
  int32_t CONTROLFEQ = 0;
  int32_t TURNS = 0;
  std::vector<int> TARGETQ;

 private:
  ui::Window* window_ = nullptr;  // the window taken over, while ISWINDOW
  int pointer_ = 0;               // the control under the pointer, during a wheel
  std::set<int> by_events_;
};

}  // namespace tarnuvo::ui_common
