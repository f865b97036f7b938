// SDL2 back-end of the display entries: the full-screen window with its GL 4.5 core context,
// message draining, the client size, the key query with its press latch, presentation, the end
// of the process, and the loss of the display.
#include "platform/sdl/sdl_display.h"

#include <SDL.h>

#include <dlfcn.h>

#include "platform/gl.h"
#include "platform/platform.h"
#include "platform/sdl/x11_full_screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* windowTitle = "KORVANTIDE";

SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
bool closed = false;
// The window's map was requested without waiting for it (see showFullScreen); finishShowing
// completes it.
bool mapPending = false;

// Keys latched by a key-down event since their last query ("pressed since the last query"),
// indexed by Windows virtual-key code.
bool latched[256] = {};

// The Windows virtual-key number of an SDL scancode, for the keys the game can read; 0 for
// the rest. Recordings store these numbers, so every platform must use them.
int virtualKeyOf(SDL_Scancode code)
{
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return 'A' + (code - SDL_SCANCODE_A);
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return '1' + (code - SDL_SCANCODE_1);
    switch (code) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_UP: return 38;
    case SDL_SCANCODE_LEFT: return 37;
    case SDL_SCANCODE_DOWN: return 40;
    case SDL_SCANCODE_RIGHT: return 39;
    case SDL_SCANCODE_SPACE: return 32;
    case SDL_SCANCODE_RETURN: return 13;
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    default: return 0;
    }
}

SDL_Scancode scancodeOf(int32_t virtualKey)
{
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return SDL_Scancode(SDL_SCANCODE_A + (virtualKey - 'A'));
    if (virtualKey >= '1' && virtualKey <= '9')
        return SDL_Scancode(SDL_SCANCODE_1 + (virtualKey - '1'));
    switch (virtualKey) {
    case '0': return SDL_SCANCODE_0;
    case 38: return SDL_SCANCODE_UP;
    case 37: return SDL_SCANCODE_LEFT;
    case 40: return SDL_SCANCODE_DOWN;
    case 39: return SDL_SCANCODE_RIGHT;
    case 32: return SDL_SCANCODE_SPACE;
    case 13: return SDL_SCANCODE_RETURN;
    case 27: return SDL_SCANCODE_ESCAPE;
    default: return SDL_SCANCODE_UNKNOWN;
    }
}

void handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        closed = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
        break;
    case SDL_KEYDOWN: {
        int vk = virtualKeyOf(event.key.keysym.scancode);
        if (vk > 0 && vk < 256) latched[vk] = true;
        break;
    }
    default:
        break;
    }
}

// Asks for a GL 4.5 core, double-buffered context with the given depth bits and no stencil.
bool createContext(int depthBits)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    context = SDL_GL_CreateContext(window);
    return context != nullptr;
}

// Mesa's GL driver is one large shared object linked against LLVM; resolving its symbols takes
// tens of milliseconds, and SDL would do it inside window creation. A helper thread loads the
// same file while SDL connects to the window system, so SDL finds it loaded. Mesa keeps its
// drivers in dri/ beside libGLX_mesa; all of its Gallium drivers are names of one file, so
// loading one of them serves whichever the driver picks. Where Mesa is absent this does nothing.
void warmGlDriver()
{
    void* glx = dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_LOCAL);
    char origin[4096] = {};
    if (!glx || dlinfo(glx, RTLD_DI_ORIGIN, origin) != 0) return;
    const std::string driver = std::string(origin) + "/dri/swrast_dri.so";
    if (access(driver.c_str(), R_OK) == 0) dlopen(driver.c_str(), RTLD_NOW | RTLD_GLOBAL);
}

// Puts the hidden window on the screen in full screen: the 1920 x 1080 mode at 32 bits per pixel
// where it can be set, else the desktop's own full-screen mode. When the screen already has that
// size, or no such mode exists, full screen is a borderless window covering the screen, marked
// full screen for a window manager before it is mapped. SDL's own full-screen switch is kept for
// changing the mode: on X11, SDL 2.26 then waits up to 100 ms for the window manager's answer.
bool showFullScreen(std::string& error)
{
    SDL_DisplayMode wanted{SDL_PIXELFORMAT_RGB888, 1920, 1080, 0, nullptr};
    SDL_DisplayMode closest;
    const bool modeExists = SDL_GetClosestDisplayMode(0, &wanted, &closest) && closest.w == 1920 &&
                            closest.h == 1080;
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(0, &bounds);
    if (!modeExists || (bounds.w == 1920 && bounds.h == 1080)) {
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
        const bool marked = markFullScreenBeforeMapping(window);
        // On X11 the map is only requested here: the X server and a window manager map the
        // window while the context, the renderer and the images are set up, and the first
        // question whether the window shows waits for whatever is left (finishShowing).
        mapPending = marked && requestMapping(window);
        if (!mapPending) SDL_ShowWindow(window);
        if (marked || SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) return true;
    } else {
        SDL_DestroyWindow(window);
        window = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1920, 1080,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN |
                                      SDL_WINDOW_SHOWN);
        if (window) {
            // Where the mode cannot be set after all, the window stays full screen in the desktop's.
            SDL_SetWindowDisplayMode(window, &closest);
            return true;
        }
    }
    error = std::string("cannot open a full-screen window: ") + SDL_GetError();
    return false;
}

// An environment variable's value as it may stand in a message: at most about 80 bytes, no
// control bytes.
std::string quotedValue(const char* value)
{
    std::string text;
    for (const char* p = value; *p && text.size() < 80; ++p)
        text.push_back(static_cast<unsigned char>(*p) < 0x20 ? '?' : *p);
    if (std::strlen(value) > text.size()) text += "...";
    return "\"" + text + "\"";
}

// Why no display opened, from what the environment names: SDL's own reason says only which
// driver it tried last.
std::string missingDisplayReason()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasX11 = x11 && *x11;
    const bool hasWayland = wayland && *wayland;
    if (!hasX11 && !hasWayland)
        return "neither DISPLAY nor WAYLAND_DISPLAY is set, so there is no desktop to show the game on";
    std::string reason;
    if (hasX11) reason = "no X server answers at DISPLAY=" + quotedValue(x11);
    if (hasWayland)
        reason += std::string(reason.empty() ? "" : ", and ") + "no Wayland compositor answers at WAYLAND_DISPLAY=" +
                  quotedValue(wayland);
    return reason;
}

// Left to itself SDL tries each of its video drivers in turn, down to ones that draw where
// nobody sees them, and a driver tried for nothing may print lines of its own (libwayland's
// without a runtime folder). Unless SDL_VIDEODRIVER chooses, SDL is pointed at the window
// systems that the environment names, in SDL's own order; empty when it names none.
std::string driversFromEnvironment()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasX11 = x11 && *x11;
    const bool hasWayland = wayland && *wayland;
    if (hasX11 && hasWayland) return "x11,wayland";
    return hasX11 ? "x11" : hasWayland ? "wayland" : "";
}

// SDL's drivers that draw where nobody sees them, and which it falls back to when no real
// display opens: used only when SDL_VIDEODRIVER names them.
bool unseenDriverNotAskedFor(const char* driver)
{
    if (!driver) return false;
    if (strcasecmp(driver, "offscreen") != 0 && strcasecmp(driver, "dummy") != 0 && strcasecmp(driver, "evdev") != 0)
        return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || !strcasestr(asked, driver);
}

// The X server went away: the program stops its threads and ends (platform.displayLost), or,
// when it set nothing, the process ends here with the same line.
void lostX11Display(const char* displayName)
{
    const std::string reason = std::string("lost the connection to the display ") + quotedValue(displayName) +
                               ": the X server has gone away";
    if (platform.displayLost) platform.displayLost(reason);
    std::fprintf(stderr, "korvantide: %s\n", reason.c_str());
    std::fflush(stderr);
    _exit(1);
}

// Completes a requested map: SDL_ShowWindow returns at once when the window is mapped by now,
// else it waits for the map; either way SDL then counts the window as shown.
void finishShowing()
{
    if (!mapPending) return;
    mapPending = false;
    SDL_ShowWindow(window);
}

} // namespace

bool sdlOpenDisplay(std::string& error)
{
    // Events first: that part of SDL's set-up opens D-Bus through the dynamic loader (and closes
    // it again where there is no session bus). The loader serves one thread at a time, so beside
    // the driver's loading it would wait for all of it. The video part is mostly round trips to
    // the X server, which the driver's loading overlaps.
    const bool eventsReady = SDL_Init(SDL_INIT_EVENTS) == 0;
    std::thread warming(warmGlDriver);
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const std::string drivers = chosen && *chosen ? std::string() : driversFromEnvironment();
    if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    const bool nothingToTry = !(chosen && *chosen) && drivers.empty();
    bool initialised = eventsReady && !nothingToTry && SDL_Init(SDL_INIT_VIDEO) == 0;
    if (nothingToTry) error = "cannot open the display: " + missingDisplayReason();
    else if (!initialised) error = "cannot open the display: " + missingDisplayReason() + " (SDL: " + SDL_GetError() + ")";
    if (initialised && unseenDriverNotAskedFor(SDL_GetCurrentVideoDriver())) {
        error = "cannot open the display: " + missingDisplayReason();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        initialised = false;
    }
    if (initialised) {
        onX11ConnectionLost(lostX11Display);
        window = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
        if (!window) error = std::string("cannot open a full-screen window: ") + SDL_GetError();
    }
    warming.join();
    if (!window || !showFullScreen(error)) return false;
    SDL_ShowCursor(SDL_DISABLE);
    if (!createContext(32) && !createContext(24)) {
        error = std::string("cannot create an OpenGL 4.5 core context: ") + SDL_GetError();
        return false;
    }
    if (SDL_GL_MakeCurrent(window, context) != 0 || epoxy_gl_version() < 45) {
        error = "cannot create an OpenGL 4.5 core context: the driver offers only version " +
                std::to_string(epoxy_gl_version() / 10) + "." + std::to_string(epoxy_gl_version() % 10);
        return false;
    }
    return true;
}

void sdlDrainMessages()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
}

bool sdlWindowShown()
{
    finishShowing();
    return window && !closed && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
}

void sdlClientSize(uint32_t& width, uint32_t& height)
{
    int w = 0, h = 0;
    if (window) SDL_GL_GetDrawableSize(window, &w, &h);
    width = uint32_t(w > 0 ? w : 0);
    height = uint32_t(h > 0 ? h : 0);
}

bool sdlQueryKey(int32_t virtualKey)
{
    // Key-down events that arrived since the last drain are latched; pick them up first so a
    // tap shorter than a step still counts once.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN) > 0) handle(event);
    bool pressed = false;
    if (virtualKey > 0 && virtualKey < 256) {
        pressed = latched[virtualKey];
        latched[virtualKey] = false;
    }
    SDL_Scancode code = scancodeOf(virtualKey);
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    return pressed || (code != SDL_SCANCODE_UNKNOWN && keys[code]);
}

void sdlPresent()
{
    finishShowing();
    if (window) SDL_GL_SwapWindow(window);
}

bool sdlSetSwapInterval(int interval)
{
    return context && SDL_GL_SetSwapInterval(interval) == 0 && SDL_GL_GetSwapInterval() == interval;
}

double sdlRefreshRate()
{
    SDL_DisplayMode mode{};
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0) return 0.0;
    return mode.refresh_rate > 0 ? double(mode.refresh_rate) : 0.0;
}

void sdlEndNow(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}
