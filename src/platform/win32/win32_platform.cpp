// The Windows platform: the one place where the import table is filled with the Windows
// back-ends. The user interface, GDI and WGL for the window, GL context, keys and presentation;
// the debug output channel, sleeping, syncing to disk, the slim reader-writer lock and the
// ring's double mapping; the
// Windows audio engine with the clock-paced null device as its fall-back; Media Foundation for
// decoding.
#include "platform/windows.h"

#include <windows.h>

#include "platform/native.h"
#include "platform/null/null_device.h"
#include "platform/platform.h"
#include "platform/win32/mf_decoder.h"
#include "platform/win32/wasapi_device.h"
#include "platform/win32/win32_display.h"
#include "platform/win32/win32_services.h"

void installWin32Display()
{
    platform.openDisplay = win32OpenDisplay;
    platform.drainMessages = win32DrainMessages;
    platform.windowShown = win32WindowShown;
    platform.clientSize = win32ClientSize;
    platform.queryKey = win32QueryKey;
    platform.present = win32Present;
    platform.setSwapInterval = win32SetSwapInterval;
    platform.refreshRate = win32RefreshRate;
    platform.endNow = win32EndNow;
}

void installWin32Services()
{
    // A failure is reported in one line and the status; the system's dialogs (a missing disk, a
    // crash) would wait for a click that nobody in front of a presentation gives.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    win32FindConsole();
    platform.debugOutput = win32DebugOutput;
    platform.debugBreak = win32DebugBreak;
    platform.sleepNanoseconds = win32SleepNanoseconds;
    platform.syncToDisk = win32SyncToDisk;
    platform.priorityLock = &win32SlimLock;
}

void installWin32AudioBackends()
{
    platform.audioDevice = &wasapiAudioDevice;
    platform.fallbackAudioDevice = &nullAudioDevice;
    platform.decoder = &mediaFoundationDecoder;
    platform.mirrorMemory = &win32MirrorMemory;
}

void installWindowsPlatform()
{
    installWin32Services();
    installWin32Display();
    installWin32AudioBackends();
}

void installNativePlatform() { installWindowsPlatform(); }
