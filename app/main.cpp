/*
 * Hands the process arguments to StartProgram and returns its exit code.
 */
#include "app/start_program.h"

int main(int argc, char** argv) { return zivorna::app::StartProgram(argc, argv); }
