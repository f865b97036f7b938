// POSIX back-end of the debug entries and of syncing to disk: output goes to stderr, a debug
// break stops only when a debugger is attached (as on Windows, where an unattached break does
// nothing here), and a sync is fsync on the file or folder.
#include "platform/posix/posix_services.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <system_error>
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

// fsync flushes the file's (or folder's) cached data whichever descriptor wrote it, so a fresh
// read-only descriptor serves for both.
bool posixSyncToDisk(const std::string& path, std::string& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + " to sync it: " + std::generic_category().message(errno);
        return false;
    }
    int result = 0;
    do {
        result = fsync(fd);
    } while (result != 0 && errno == EINTR);
    const int failure = errno;
    close(fd);
    // EINVAL: the file system keeps nothing that a sync could flush (some virtual ones).
    if (result != 0 && failure != EINVAL) {
        error = "cannot sync " + path + " to disk: " + std::generic_category().message(failure);
        return false;
    }
    return true;
}
