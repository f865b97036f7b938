// The EWMH way for a client to start full screen: the state property, set before the window is
// mapped (a request sent after mapping would need the window manager's answer); the map
// itself, requested without the wait for it that SDL_ShowWindow makes; and the handler for a
// connection to the X server that breaks.
#include "platform/sdl/x11_full_screen.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

namespace {
void (*connectionLost)(const char* displayName) = nullptr;

// Xlib calls this once the connection is gone; returning would make Xlib call exit().
int handleIoError(Display* display)
{
    if (connectionLost) connectionLost(display ? DisplayString(display) : "");
    _exit(1);
}

bool x11Info(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}
} // namespace

bool markFullScreenBeforeMapping(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!x11Info(window, info)) return false;
    Display* display = info.info.x11.display;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(display, info.info.x11.window, state, XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(&fullScreen), 1);
    XFlush(display);
    return true;
}

bool requestMapping(SDL_Window* window)
{
    SDL_SysWMinfo info;
    if (!x11Info(window, info)) return false;
    XMapRaised(info.info.x11.display, info.info.x11.window);
    XFlush(info.info.x11.display);
    return true;
}

void onX11ConnectionLost(void (*lost)(const char* displayName))
{
    connectionLost = lost;
    XSetIOErrorHandler(handleIoError);
}
