// The whole Linux platform: every back-end installed into the import table.
#include "platform/linux.h"

void installLinuxPlatform()
{
    installPosixServices();
    installSdlDisplay();
    installAudioBackends();
}
