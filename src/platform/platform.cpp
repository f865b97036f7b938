// The import table's storage and its headless defaults. Only the standard library is used
// here, so korvantide_core stays free of operating-system calls.
#include "platform/platform.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

bool noDisplay(std::string& error)
{
    error = "no display back-end is installed";
    return false;
}
void noMessages() {}
bool notShown() { return false; }
void noSize(uint32_t& width, uint32_t& height) { width = 0; height = 0; }
bool noKey(int32_t) { return false; }
int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}
void sleepFor(int64_t nanoseconds)
{
    if (nanoseconds > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
}
void noPresent() {}
bool noSwapInterval(int) { return false; }
double unknownRate() { return 0.0; }
void exitNow(int status) { std::_Exit(status); }
void stderrOutput(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
void noBreak() {}
// Without an operating-system back-end there is no disk cache to flush.
bool nothingToSync(const std::string&, std::string&) { return true; }

} // namespace

constexpr Platform makeHeadless()
{
    Platform p;
    p.openDisplay = noDisplay;
    p.drainMessages = noMessages;
    p.windowShown = notShown;
    p.clientSize = noSize;
    p.queryKey = noKey;
    p.clockNanoseconds = steadyNanoseconds;
    p.sleepNanoseconds = sleepFor;
    p.present = noPresent;
    p.setSwapInterval = noSwapInterval;
    p.refreshRate = unknownRate;
    p.endNow = exitNow;
    p.debugOutput = stderrOutput;
    p.debugBreak = noBreak;
    p.syncToDisk = nothingToSync;
    return p;
}

Platform headlessPlatform() { return makeHeadless(); }

// Constant-initialised: code that runs during static initialisation may already call it.
constinit Platform platform = makeHeadless();

void debugLine(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    // A longer line is cut, but keeps its newline.
    if (size_t(n) >= sizeof line) line[sizeof line - 2] = '\n';
    const size_t length = size_t(n) < sizeof line ? size_t(n) : sizeof line - 1;
    if (platform.debugOutput) platform.debugOutput(std::string_view(line, length));
}
