#include "platform/ui/runtime.h"

#include <atomic>
#include <mutex>

namespace tarnuvo::ui {
namespace {
RuntimeHooks g_hooks;
std::atomic<int> g_next_thread{1};
thread_local int t_thread_number = 0;
std::mutex g_icon_mutex;
std::string g_icon;
}  // namespace

thread_local uint8_t Request_Code = 0;
thread_local uint8_t Response_Code = 0;
thread_local int32_t Navigation_Request = 0;

void install_runtime_hooks(const RuntimeHooks& hooks) { g_hooks = hooks; }
const RuntimeHooks& runtime_hooks() { return g_hooks; }

void set_application_icon(std::string_view icon) {
  std::lock_guard<std::mutex> lock(g_icon_mutex);
  g_icon = std::string(icon);
}

std::string application_icon() {
  std::lock_guard<std::mutex> lock(g_icon_mutex);
  return g_icon;
}

int thread_number() { return t_thread_number; }

void begin_thread() {
  t_thread_number = g_next_thread.fetch_add(1);
  Request_Code = 0;
  Response_Code = 0;
  Navigation_Request = 0;
  if (g_hooks.thread_start) g_hooks.thread_start();
}

void end_thread() {
  if (g_hooks.thread_end) g_hooks.thread_end();
}

}  // namespace tarnuvo::ui
