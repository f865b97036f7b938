// The Linux platform: the one place where the import table is filled with the Linux
// back-ends. SDL2 for the window, GL context, keys and presentation (and a processor for each
// of the software rasterizer's threads, render_threads.h); POSIX for debug output,
// syncing to disk, the ring's double mapping and the priority lock; ALSA "default" with the
// clock-paced null device as its fall-back; mpg123 for decoding.
#include "platform/linux.h"

#include "platform/alsa/alsa_device.h"
#include "platform/linux/render_threads.h"
#include "platform/mpg123/mpg123_decoder.h"
#include "platform/native.h"
#include "platform/null/null_device.h"
#include "platform/platform.h"
#include "platform/posix/posix_services.h"
#include "platform/sdl/sdl_display.h"

namespace {

// The window and context, then the software rasterizer's threads a processor each.
bool openDisplay(std::string& error)
{
    if (!sdlOpenDisplay(error)) return false;
    spreadRendererThreads();
    return true;
}

} // namespace

void installSdlDisplay()
{
    platform.openDisplay = openDisplay;
    platform.drainMessages = sdlDrainMessages;
    platform.windowShown = sdlWindowShown;
    platform.clientSize = sdlClientSize;
    platform.queryKey = sdlQueryKey;
    platform.present = sdlPresent;
    platform.setSwapInterval = sdlSetSwapInterval;
    platform.refreshRate = sdlRefreshRate;
    platform.endNow = sdlEndNow;
}

void installPosixServices()
{
    platform.debugOutput = posixDebugOutput;
    platform.debugBreak = posixDebugBreak;
    platform.syncToDisk = posixSyncToDisk;
    platform.priorityLock = &posixPriorityLock;
}

void installAudioBackends()
{
    platform.audioDevice = &alsaAudioDevice;
    platform.fallbackAudioDevice = &nullAudioDevice;
    platform.decoder = &mpg123Decoder;
    platform.mirrorMemory = &posixMirrorMemory;
}

void installLinuxPlatform()
{
    installPosixServices();
    installSdlDisplay();
    installAudioBackends();
}

void installNativePlatform() { installLinuxPlatform(); }
