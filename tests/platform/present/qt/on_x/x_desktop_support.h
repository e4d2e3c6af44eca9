// The desktop on a real X server with a window manager, where window stacking and activation
// are real: each test program starts its own Xvfb and openbox before its QApplication, and the
// user's clicks and keys go through the X server (xdotool), as a user's do.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

namespace tarnuvo::present::xdesk {

// The user's own pace between two actions: a random 0-50 ms, the event loop running meanwhile.
// It is not a wait for anything.
void user_pause();
// A left click at the middle of the widget (or at `at` inside it), through the X server: it
// lands on whatever is in front there.
bool click(QWidget* w);
bool click_at(QWidget* w, QPoint at, int clicks = 1);
// Turns the wheel over the middle of the widget: up (> 0) or down (< 0) this many notches.
bool wheel(QWidget* w, int notches);
// Types text, or presses a key ("Return", "alt+f"), into whatever window has the X focus.
bool type(const QString& text);
bool key(const QString& keys);
// The widget in front at the middle of `w` (what a click there reaches), nullptr when none.
QWidget* in_front_at(QWidget* w);
// A property of a shown top-level window's X window as xprop prints it after the name
// ("" when it is not set).
QString property(QWidget* window, const QString& name);
// The X window WM_TRANSIENT_FOR names for a shown top-level window, 0 when none.
unsigned long transient_for(QWidget* window);

}  // namespace tarnuvo::present::xdesk
