// The Windows display back-end: the entries of the import table for the window, its GL context,
// messages, keys and presentation (platform/platform.h says what each does), through the
// Windows user interface, GDI and WGL. Installed by platform/win32/win32_platform.cpp.
#pragma once
#include <cstdint>
#include <string>

bool win32OpenDisplay(std::string& error);
void win32DrainMessages();
bool win32WindowShown();
void win32ClientSize(uint32_t& width, uint32_t& height);
// GetAsyncKeyState: down now, or pressed since the last query (any bit set).
bool win32QueryKey(int32_t virtualKey);
// Swaps; with a swap interval of one or more it then sleeps until the next presentation is due
// when the driver's swap did not wait (Wine's does not).
void win32Present();
// Always true for an interval of 0 or more once the context exists: what the driver does not
// wait for, present() waits for.
bool win32SetSwapInterval(int interval);
// The display's refresh rate from GDI; 0 when it reports the hardware's default.
double win32RefreshRate();
// Flushes stdout and stderr and ends the process at once: no other thread runs on, and no
// library's clean-up runs (the audio engine's stream may still be open).
void win32EndNow(int status);

// Fills the GL entry points (platform/gl.h) from the current context; false with the first
// missing name in `missing`.
bool loadGlEntryPoints(std::string& missing);
