// The mode every window asks about: one predicate, in any letter case of the settings file.
#include "dictionary/globals.h"

#include <gtest/gtest.h>

namespace tarnuvo {
namespace {

TEST(PreservedGlobalsMode, ServerAndLocalAreNamedInAnyLetterCase) {
  struct Case {
    const char* mode;
    bool server, local;
  } cases[] = {
      {"SERVER", true, false},   {"server", true, false}, {"Server", true, false},
      {"LOCAL", false, true},    {"local", false, true},  {"", false, false},
      {"SERVERS", false, false},
  };
  PreservedGlobals g;
  for (const Case& c : cases) {
    g.set_Mode(c.mode);
    EXPECT_EQ(g.server_mode(), c.server) << c.mode;
    EXPECT_EQ(g.local_mode(), c.local) << c.mode;
  }
}

}  // namespace
}  // namespace tarnuvo
