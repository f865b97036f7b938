#include "app/shell.h"
int runProgram() { return 0; }
void runFrame() {}
