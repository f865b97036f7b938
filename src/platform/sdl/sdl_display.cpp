// SDL2 back-end of the display entries: the full-screen window with its GL 4.5 core context,
// message draining, the client size, the key query with its press latch, presentation and the
// end of the process.
#include "platform/linux.h"
#include "platform/platform.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <unistd.h>

namespace {

SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;
bool closed = false;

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

bool openDisplay(std::string& error)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open the display: ") + SDL_GetError();
        return false;
    }
    // Ask for 1920 x 1080 at 32 bits per pixel; where that mode cannot be set, use the
    // desktop's own full-screen mode.
    const Uint32 glFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN;
    SDL_DisplayMode wanted{SDL_PIXELFORMAT_RGB888, 1920, 1080, 0, nullptr};
    SDL_DisplayMode closest;
    window = SDL_CreateWindow("KORVANTIDE", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1920,
                              1080, glFlags | SDL_WINDOW_FULLSCREEN);
    bool modeSet = window && SDL_GetClosestDisplayMode(0, &wanted, &closest) &&
                   closest.w == 1920 && closest.h == 1080 &&
                   SDL_SetWindowDisplayMode(window, &closest) == 0;
    if (!modeSet) {
        if (window) SDL_DestroyWindow(window);
        window = SDL_CreateWindow("KORVANTIDE", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  1920, 1080, glFlags | SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    if (!window) {
        error = std::string("cannot open a full-screen window: ") + SDL_GetError();
        return false;
    }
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
    // One presentation per vertical blank; some servers (Xvfb) refuse, which is harmless.
    SDL_GL_SetSwapInterval(1);
    return true;
}

void drainMessages()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event);
}

bool windowShown()
{
    return window && !closed && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
}

void clientSize(uint32_t& width, uint32_t& height)
{
    int w = 0, h = 0;
    if (window) SDL_GL_GetDrawableSize(window, &w, &h);
    width = uint32_t(w > 0 ? w : 0);
    height = uint32_t(h > 0 ? h : 0);
}

bool queryKey(int32_t virtualKey)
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

void present()
{
    if (window) SDL_GL_SwapWindow(window);
}

void endNow(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

} // namespace

void installSdlDisplay()
{
    platform.openDisplay = openDisplay;
    platform.drainMessages = drainMessages;
    platform.windowShown = windowShown;
    platform.clientSize = clientSize;
    platform.queryKey = queryKey;
    platform.present = present;
    platform.endNow = endNow;
}
