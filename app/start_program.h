// The program's entry point.
#pragma once

namespace zivorna::app {

// The program: reads the command line, creates the program state, opens the
// window, runs the event loop until the window closes, then stops the
// lookups, releases the state and returns 0; 1 for a bad command line, 2 when
// the --screenshot picture could not be saved, -1 when the window cannot be
// made (no display). Call from main with its arguments.
int StartProgram(int argc, char** argv);

}  // namespace zivorna::app
