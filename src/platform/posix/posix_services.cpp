// POSIX back-end of the debug entries: output goes to stderr, and a debug break stops only
// when a debugger is attached (as on Windows, where an unattached break does nothing here).
#include "platform/posix/posix_services.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

void posixDebugOutput(std::string_view text)
{
    ssize_t unused = write(STDERR_FILENO, text.data(), text.size());
    (void)unused;
}

namespace {

// /proc/self/status names the tracing process; 0 means no debugger.
bool debuggerAttached()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, status)) {
        if (!std::strncmp(line, "TracerPid:", 10)) {
            attached = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return attached;
}

} // namespace

void posixDebugBreak()
{
    if (debuggerAttached()) std::raise(SIGTRAP);
}
