// What every window of the program shares, applied to each window manager through the runtime's
// window extensions: the focus highlight and the mouse wheel, in the order the window-procedure
// pattern gives them (the wheel set up when the window has opened, the highlight last of the
// initialisation; every event to the highlight first; the wheel released with the window).
#pragma once

#include <memory>

#include "platform/ui/window_manager.h"
#include "ui_common/focus_highlight.h"
#include "ui_common/mouse_wheel.h"

namespace tarnuvo::ui_common {

// The extension name under which install_window_behaviours installs them.
inline constexpr const char* kWindowBehavioursName = "FocusHighlight+MouseWheel";

// One window's objects.
class WindowBehaviours : public ui::WindowExtension {
 public:
  void Init(ui::WindowManagerClass& manager) override;
  data::Level TakeEvent(ui::WindowManagerClass& manager, const ui::Event& event) override;
  void Kill(ui::WindowManagerClass& manager) override;

  FocusHighlightClass& highlight() { return highlight_; }
  vsMouseWheelClass& wheel() { return wheel_; }

 private:
  FocusHighlightClass highlight_;
  vsMouseWheelClass wheel_;
};

// Installs the behaviours for every window manager initialised from now on. Called once at
// start-up; calling it again changes nothing.
void install_window_behaviours();
// Takes them away again (for tests).
void remove_window_behaviours();

}  // namespace tarnuvo::ui_common
