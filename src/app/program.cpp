#include "app/program.h"

#include <cstdio>

namespace tarnuvo::app {

int run_program(int, char**) {
  std::puts("Tarnuvo: no windows yet; started headless and ended.");
  return 0;
}

}  // namespace tarnuvo::app
