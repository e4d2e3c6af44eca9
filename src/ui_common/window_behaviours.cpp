/*
 * Wires a focus highlight and a mouse wheel object into each window manager as one window
 * extension, passing setup, events and teardown on to both, with the wheel deciding each event's
 * result.
 */
#include "ui_common/window_behaviours.h"

namespace tarnuvo::ui_common {

void WindowBehaviours::Init(ui::WindowManagerClass& manager) {
  wheel_.Init(manager.window());
  highlight_.Init(manager.window());
}

data::Level WindowBehaviours::TakeEvent(ui::WindowManagerClass&, const ui::Event& event) {
  // The highlight's own result is dropped, so only the wheel's level goes back to the manager.
  highlight_.TakeEvent(event);
  return wheel_.TakeEvent(event);
}

void WindowBehaviours::Kill(ui::WindowManagerClass&) { wheel_.Kill(); }

void install_window_behaviours() {
  // Each call of the factory builds a new WindowBehaviours, so no two windows share a highlight or
  // wheel.
  ui::add_window_extension(kWindowBehavioursName,
                           [] { return std::make_unique<WindowBehaviours>(); });
}

void remove_window_behaviours() { ui::remove_window_extension(kWindowBehavioursName); }

}  // namespace tarnuvo::ui_common
