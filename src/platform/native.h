// Installs the back-ends of the system the program is built for into the import table:
// installLinuxPlatform() (platform/linux.h) on Linux, installWindowsPlatform()
// (platform/windows.h) on Windows. The entry point calls this, so it names no system.
#pragma once

void installNativePlatform();
