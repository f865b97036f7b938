// The SDL2 display back-end: the entries of the import table for the window, its GL context,
// messages, keys and presentation (platform/platform.h says what each does). Installed by
// platform/linux/linux_platform.cpp.
#pragma once
#include <cstdint>
#include <string>

bool sdlOpenDisplay(std::string& error);
void sdlDrainMessages();
bool sdlWindowShown();
void sdlClientSize(uint32_t& width, uint32_t& height);
bool sdlQueryKey(int32_t virtualKey);
void sdlPresent();
bool sdlSetSwapInterval(int interval);
double sdlRefreshRate();
// Flushes stdout and stderr and ends the process with _exit.
void sdlEndNow(int status);
