// The frame's status line: what a step did, said until the user's next key or click, or for a
// while when nothing follows.
#pragma once

class QStatusBar;
class QString;

namespace tarnuvo::present::detail {

inline constexpr int kStatusShownMs = 20000;

void say_in_status_line(QStatusBar* bar, const QString& text);

}  // namespace tarnuvo::present::detail
