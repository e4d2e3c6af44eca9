// Tarnuvo's entry point: constructs the process-wide objects, runs the entry sequence on this
// thread, then destroys them.
#include "app/program.h"

int main(int argc, char** argv) { return tarnuvo::app::run_program(argc, argv); }
