// KORVANTIDE's entry point: installs the Linux back-ends and runs the program. The command
// line is ignored; the data folder is the working directory.
#include "app/shell.h"
#include "platform/linux.h"

int main()
{
    installLinuxPlatform();
    return runProgram();
}
