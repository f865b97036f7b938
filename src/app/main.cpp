// KORVANTIDE's entry point: installs the back-ends of the system it was built for and runs the
// program. The command line is ignored; the data folder is the working directory.
#include "app/shell.h"
#include "platform/native.h"

int main()
{
    installNativePlatform();
    return runProgram();
}
