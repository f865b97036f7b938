// The Xlib calls the SDL back-end makes itself: marking a window full screen for an X11 window
// manager before it is mapped, requesting the map without waiting for it, and taking over what
// happens when the connection to the X server breaks. Kept apart because Xlib's headers define
// macros (None, Status, Bool) that clash with ordinary C++ code.
#pragma once

struct SDL_Window;

// Adds _NET_WM_STATE_FULLSCREEN to the unmapped window's state, so that a window manager that
// follows the EWMH conventions maps it full screen; without a window manager the property is
// ignored and the window's own geometry counts. False when the window is not an X11 window.
bool markFullScreenBeforeMapping(SDL_Window* window);

// Asks the X server to map the window and returns at once, without waiting for the map to be
// done (SDL_ShowWindow waits for it). False when the window is not an X11 window.
bool requestMapping(SDL_Window* window);

// From now on a broken connection to the X server (the server ended or was killed) calls
// `lost` with the display's name instead of Xlib's default, which prints its own lines and
// calls exit() while the program's threads still run. `lost` must not return; if it does, the
// process ends with status 1.
void onX11ConnectionLost(void (*lost)(const char* displayName));
