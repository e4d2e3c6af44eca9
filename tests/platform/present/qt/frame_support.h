// The application frame window for the desktop presenter's tests: menus, a toolbar of picture
// buttons and a wallpaper, as the program's own frame has them.
#pragma once

#include <functional>
#include <string>

namespace tarnuvo::present::frametest {

struct FrameOptions {
  bool maximized = false;
  bool allow_close = true;  // a close request ends the frame's procedure
  // Told what happened: "pressed <equate>", "close asked".
  std::function<void(const std::string&)> log;
};

// The frame's procedure, titled "Tarnuvo": menus File (?Exit, a separator, ?Maximize),
// Edit, Administrator, Window (?TILE, ?CASCADE, ?ARRANGE) and Help (?About); a toolbar ?Toolbar
// over blue_bg.jpg with six picture buttons (?Products .. ?Projects); Wallpaper.jpg. Runs until
// closed or the runtime ends every loop.
void frame_procedure(FrameOptions options);

}  // namespace tarnuvo::present::frametest
