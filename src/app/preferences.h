// `Preferences`: the tax percent, full-screen frame and validity and deadline days, bound to the
// preserved globals so that a change is in force at once for every thread. What it changed is
// written to the settings file when it closes (and again at a normal end of the program).
#pragma once

namespace tarnuvo::app {

void Preferences();

}  // namespace tarnuvo::app
