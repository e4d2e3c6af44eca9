/*
 * Keeps the session's client check and look sink in globals guarded by one mutex and filled by the
 * static setters. Each manager copies the callback under the lock and calls it outside the lock,
 * so a callback can call a setter without deadlock. The forced flag only affects managers
 * constructed after it is set.
 */
#include "platform/thinclient/net_manager.h"

#include <atomic>
#include <mutex>

namespace tarnuvo::thinclient {
namespace {
std::mutex g_mutex;
std::function<bool()> g_client_check;
std::atomic<bool> g_forced_active{false};
std::function<void(int, const std::vector<int32_t>&)> g_look_sink;
}  // namespace

NetManager::NetManager(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] && std::string_view(argv[i]) == "--session-fd") ACTIVE = true;
  if (g_forced_active.load()) ACTIVE = true;
}

void NetManager::set_client_check(std::function<bool()> check) {
  std::lock_guard lock(g_mutex);
  g_client_check = std::move(check);
}

void NetManager::set_look_sink(std::function<void(int, const std::vector<int32_t>&)> sink) {
  std::lock_guard lock(g_mutex);
  g_look_sink = std::move(sink);
}

void NetManager::set_forced_active(bool active) { g_forced_active = active; }

int NetManager::Start(std::string_view version, int) {
  started_version = std::string(version);
  if (!ACTIVE) return 0;
  std::function<bool()> check;
  {
    std::lock_guard lock(g_mutex);
    check = g_client_check;
  }
  // With no check set, Start answers 0; only a check answering false gives 1.
  return !check || check() ? 0 : 1;
}

void NetManager::SetDefaultTabStyle(int style) {
  tab_style = style;
  send_look();
}

void NetManager::SetDefaultListboxHeaderColors(const std::vector<int32_t>& colours) {
  header_colours = colours;
  send_look();
}

void NetManager::send_look() const {
  if (!ACTIVE) return;
  std::function<void(int, const std::vector<int32_t>&)> sink;
  {
    std::lock_guard lock(g_mutex);
    sink = g_look_sink;
  }
  if (sink) sink(tab_style, header_colours);
}

}  // namespace tarnuvo::thinclient
