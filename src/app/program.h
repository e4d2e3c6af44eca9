// The program's life: process-wide objects, the entry sequence, shutdown.
#pragma once

namespace tarnuvo::app {

// Runs the whole program in the current folder; answers the process exit status.
int run_program(int argc, char** argv);

}  // namespace tarnuvo::app
