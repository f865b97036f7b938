// The Windows display back-end: the 1920 x 1080 full-screen mode, a borderless pop-up window
// over the whole screen, the pixel format and a WGL 4.5 core context, message draining with
// default handling, the asynchronous key query, presentation and the end of the process.
#include "platform/win32/win32_display.h"

#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/gl.h"

// From the WGL extension registry (WGL_ARB_create_context, WGL_ARB_create_context_profile):
// the numbers are part of every driver's interface.
namespace wgl {
constexpr int contextMajorVersion = 0x2091;
constexpr int contextMinorVersion = 0x2092;
constexpr int contextFlags = 0x2094;
constexpr int contextProfileMask = 0x9126;
constexpr int contextCoreProfileBit = 0x0001;
using CreateContextAttribs = HGLRC(WINAPI*)(HDC, HGLRC, const int*);
using SwapInterval = BOOL(WINAPI*)(int);
} // namespace wgl

namespace {

constexpr wchar_t windowClassName[] = L"KORVANTIDE";

HWND window = nullptr;
HDC deviceContext = nullptr;
HGLRC context = nullptr;
bool quitReceived = false;

using Clock = std::chrono::steady_clock;

// With a swap interval of one or more, presentation is due once per refresh (per `interval`
// refreshes); where the driver's swap does not wait for it (Wine on a virtual display, some
// drivers) although it accepted the interval, present() sleeps until it is due instead of
// spinning. With an interval of 0 it presents at once.
int swapInterval = 1;
double refreshHertz = 0.0;  // 0: the display does not say
Clock::duration refreshPeriod = std::chrono::microseconds(16667);
Clock::time_point nextPresent{};

void (*glFunction(const char* name))()
{
    // wglGetProcAddress answers only for functions beyond GL 1.1 (some drivers return small
    // integers instead of null); opengl32.dll exports the 1.1 ones itself.
    PROC p = wglGetProcAddress(name);
    const auto value = reinterpret_cast<intptr_t>(p);
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) {
        static HMODULE opengl = GetModuleHandleW(L"opengl32.dll");
        p = opengl ? GetProcAddress(opengl, name) : nullptr;
    }
    return reinterpret_cast<void (*)()>(p);
}

// The 1920 x 1080 mode at 32 bits per pixel for this process only; false when the display
// cannot take it, and the window then covers the desktop in its own mode.
bool setDisplayMode()
{
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = 1920;
    mode.dmPelsHeight = 1080;
    mode.dmBitsPerPel = 32;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    DEVMODEW current{};
    current.dmSize = sizeof current;
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current) && current.dmPelsWidth == 1920 &&
        current.dmPelsHeight == 1080 && current.dmBitsPerPel == 32)
        return true;  // already there: no mode switch, no flicker
    return ChangeDisplaySettingsW(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

bool createWindow(std::string& error)
{
    // Our own class, whose procedure is the default one: the program acts on no message. Its
    // own device context (CS_OWNDC) keeps the pixel format for the window's life.
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = nullptr;
    windowClass.lpszClassName = windowClassName;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = "cannot register the window class (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // The whole primary screen, whichever mode it ended up in.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    window = CreateWindowExW(WS_EX_APPWINDOW, windowClassName, L"KORVANTIDE", WS_POPUP | WS_VISIBLE, 0, 0,
                             width > 0 ? width : 1920, height > 0 ? height : 1080, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!window) {
        error = "cannot open a full-screen window (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    ShowCursor(FALSE);
    return true;
}

bool setPixelFormat(std::string& error)
{
    deviceContext = GetDC(window);
    PIXELFORMATDESCRIPTOR wanted{};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 32;
    wanted.cAlphaBits = 8;
    wanted.cDepthBits = 32;  // the closest format is taken: 24 bits where 32 do not exist
    wanted.iLayerType = PFD_MAIN_PLANE;
    const int format = deviceContext ? ChoosePixelFormat(deviceContext, &wanted) : 0;
    if (format == 0 || !SetPixelFormat(deviceContext, format, &wanted)) {
        error = "cannot set a pixel format for OpenGL (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

// The version the current context reports, as major * 10 + minor.
int currentGlVersion()
{
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major * 10 + minor;
}

// The version a context without version attributes offers, from its version string.
std::string legacyVersion()
{
    auto getString = reinterpret_cast<PFNGLGETSTRINGPROC>(glFunction("glGetString"));
    const GLubyte* text = getString ? getString(GL_VERSION) : nullptr;
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string("unknown");
}

bool createContext(std::string& error)
{
    // A first, plain context gives access to the function that creates versioned contexts.
    HGLRC legacy = wglCreateContext(deviceContext);
    if (!legacy || !wglMakeCurrent(deviceContext, legacy)) {
        error = "cannot create an OpenGL context (error " + std::to_string(GetLastError()) + ")";
        if (legacy) wglDeleteContext(legacy);
        return false;
    }
    const auto createAttribs = reinterpret_cast<wgl::CreateContextAttribs>(glFunction("wglCreateContextAttribsARB"));
    const int attributes[] = {
        wgl::contextMajorVersion, 4, wgl::contextMinorVersion, 5, wgl::contextProfileMask,
        wgl::contextCoreProfileBit, wgl::contextFlags, 0, 0,
    };
    context = createAttribs ? createAttribs(deviceContext, nullptr, attributes) : nullptr;
    if (!context) {
        error = "cannot create an OpenGL 4.5 core context: the driver offers only version " + legacyVersion();
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(legacy);
        return false;
    }
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (!wglMakeCurrent(deviceContext, context)) {
        error = "cannot make the OpenGL 4.5 core context current (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    std::string missing;
    if (!loadGlEntryPoints(missing)) {
        error = "cannot create an OpenGL 4.5 core context: the driver lacks " + missing;
        return false;
    }
    if (currentGlVersion() < 45) {
        const int version = currentGlVersion();
        error = "cannot create an OpenGL 4.5 core context: the driver offers only version " +
                std::to_string(version / 10) + "." + std::to_string(version % 10);
        return false;
    }
    return true;
}

// The driver's swap interval, where it has the extension; present() keeps to the interval by
// itself where the driver does not.
void applySwapInterval(int interval)
{
    if (auto set = reinterpret_cast<wgl::SwapInterval>(glFunction("wglSwapIntervalEXT"))) set(interval);
}

// The spacing present() keeps: `swapInterval` refreshes at the display's rate, or at 60 Hz when
// the display does not say.
void updatePresentPeriod()
{
    const double hertz = refreshHertz > 1.0 ? refreshHertz : 60.0;
    refreshPeriod = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(swapInterval / hertz));
    nextPresent = Clock::time_point{};
}

void readRefreshRate()
{
    const int hertz = GetDeviceCaps(deviceContext, VREFRESH);
    // 0 and 1 mean "the hardware's default".
    refreshHertz = hertz > 1 ? double(hertz) : 0.0;
    updatePresentPeriod();
}

} // namespace

bool loadGlEntryPoints(std::string& missing)
{
    missing.clear();
#define KORVANTIDE_GL_LOAD(type, name)                                                   \
    korvantide_##name = reinterpret_cast<type>(glFunction(#name));                       \
    if (!korvantide_##name && missing.empty()) missing = #name;
    KORVANTIDE_GL_ENTRY_POINTS(KORVANTIDE_GL_LOAD)
#undef KORVANTIDE_GL_LOAD
    return missing.empty();
}

bool win32OpenDisplay(std::string& error)
{
    // The mode and the window are in physical pixels, not scaled for a high-DPI desktop.
    SetProcessDPIAware();
    // Sleeps (present's pacing, the audio fall-back's clock) to the millisecond, not to the
    // default 15.6 ms tick; the setting ends with the process.
    timeBeginPeriod(1);
    setDisplayMode();
    if (!createWindow(error) || !setPixelFormat(error) || !createContext(error)) return false;
    readRefreshRate();
    applySwapInterval(swapInterval);
    return true;
}

void win32DrainMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) quitReceived = true;
        // The class's procedure is the default one: closing destroys the window.
        DispatchMessageW(&message);
    }
}

bool win32WindowShown() { return window && !quitReceived && IsWindow(window) && IsWindowVisible(window); }

void win32ClientSize(uint32_t& width, uint32_t& height)
{
    RECT client{};
    if (!window || !GetClientRect(window, &client)) client = RECT{};
    width = uint32_t(client.right > client.left ? client.right - client.left : 0);
    height = uint32_t(client.bottom > client.top ? client.bottom - client.top : 0);
}

bool win32QueryKey(int32_t virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 255) return false;
    return GetAsyncKeyState(virtualKey) != 0;
}

void win32Present()
{
    if (deviceContext) SwapBuffers(deviceContext);
    if (swapInterval == 0) return;
    const Clock::time_point now = Clock::now();
    // A swap that waited for the vertical blank returns about when the next one is due, and
    // nothing sleeps; one that did not is held back to the refresh rate. A late frame starts
    // the schedule anew rather than hurrying the next ones.
    if (nextPresent == Clock::time_point{} || now >= nextPresent) {
        nextPresent = now + refreshPeriod;
        return;
    }
    std::this_thread::sleep_until(nextPresent - std::chrono::microseconds(500));
    nextPresent += refreshPeriod;
}

bool win32SetSwapInterval(int interval)
{
    if (interval < 0 || !context) return false;
    swapInterval = interval;
    updatePresentPeriod();
    applySwapInterval(interval);
    // Either the driver's swap waits or present() does: presenting keeps to the interval.
    return true;
}

double win32RefreshRate() { return refreshHertz; }

void win32EndNow(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), UINT(status));
    ExitProcess(UINT(status));
}
