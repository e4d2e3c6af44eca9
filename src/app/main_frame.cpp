#include "app/main_frame.h"

#include <cstdio>

#include "dictionary/globals.h"

namespace tarnuvo::app {

// The frame has no windows yet: it only records the run mode, as the frame does when it opens,
// and closes at once.
void Main(thinclient::NetManager& net) {
  GLO.set_Mode(net.ACTIVE ? "SERVER" : "LOCAL");
  std::fputs("Tarnuvo: the application frame has no windows yet; started without a display and "
             "ended.\n",
             stdout);
}

}  // namespace tarnuvo::app
