// The process-wide thread lock and the three hooks start-up installs in the runtime.
//
// The lock hook waits for GlobalThreadLock and marks this thread as holding it; the unlock hook
// releases it. The bypass flag is never set, so both always act, and the is-locked hook (which
// answers the holding flag only while bypassed) always answers false.
#pragma once

#include <mutex>

namespace tarnuvo::app {

void ThreadLockHook();
void ThreadUnlockHook();
bool ThreadLockedHook();

// Per-thread lock state, reset when a thread starts.
void reset_thread_lock_state();

// The mutex behind the hooks, constructed with the other process-wide objects.
void set_global_thread_lock(std::recursive_mutex* lock);

}  // namespace tarnuvo::app
