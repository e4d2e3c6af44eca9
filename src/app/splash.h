// `Splash`: the about window. Its links open with the desktop's opener; a click on the picture
// or three seconds close it. The link addresses are settings (section "Splash" of the settings
// file) with defaults of our own.
#pragma once

#include <string_view>

#include "platform/ui/view_state.h"

namespace tarnuvo::app {

void Splash();

// Opens a link of the about window: a web or mail link only, never run as a command. A link
// that cannot be opened is not reported.
void Open_With_Shell(ui::WindowId window, std::string_view target);

}  // namespace tarnuvo::app
