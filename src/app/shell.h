// The shell: start-up, the frame loop with its time-step modes, runFrame and shutdown.
#pragma once

// Runs the whole program with the installed platform and returns its exit status (the loop's
// ends return 0; a start-up that cannot open a display returns 1).
int runProgram();

// One simulation step of the whole program. Called only by the loop (and by tests).
void runFrame();
