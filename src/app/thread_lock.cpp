/*
 * Hooks that lock and unlock one process-wide mutex, set once at start-up, while marking the
 * calling thread as holding it. With no mutex set, both hooks do nothing.
 */
#include "app/thread_lock.h"

#include <atomic>

namespace tarnuvo::app {
namespace {
std::atomic<std::recursive_mutex*> g_lock{nullptr};
thread_local bool t_holding = false;
thread_local bool t_bypass = false;
}  // namespace

void set_global_thread_lock(std::recursive_mutex* lock) { g_lock.store(lock); }

void reset_thread_lock_state() {
  t_holding = false;
  t_bypass = false;
}

void ThreadLockHook() {
  if (t_bypass) return;
  if (auto* m = g_lock.load()) {
    m->lock();
    t_holding = true;
  }
}

void ThreadUnlockHook() {
  if (t_bypass) return;
  // An unlock on a thread not marked as holding does nothing.
  if (auto* m = g_lock.load(); m && t_holding) {
    t_holding = false;
    m->unlock();
  }
}

bool ThreadLockedHook() { return t_bypass ? t_holding : false; }

}  // namespace tarnuvo::app
