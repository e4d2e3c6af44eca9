#include "platform/thinclient/net_manager.h"

namespace tarnuvo::thinclient {

NetManager::NetManager(int, char**) {}

int NetManager::Start(std::string_view version, int) {
  started_version = std::string(version);
  return 0;
}

void NetManager::SetDefaultTabStyle(int style) { tab_style = style; }

void NetManager::SetDefaultListboxHeaderColors(const std::vector<int32_t>& colours) {
  header_colours = colours;
}

}  // namespace tarnuvo::thinclient
