// `Main`: the application frame. Returns when the frame closes.
#pragma once

#include "platform/thinclient/net_manager.h"

namespace tarnuvo::app {

void Main(thinclient::NetManager& net);

}  // namespace tarnuvo::app
