// The sound devices' wake event over an eventfd.
#include "platform/posix/wake_event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

bool openWakeEvent(WakeEvent& event, std::string& error)
{
    // Non-blocking, so that takeWakeSignals returns at once when no signal is pending.
    event.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (event.fd >= 0) return true;
    error = std::string("eventfd: ") + std::strerror(errno);
    return false;
}

void closeWakeEvent(WakeEvent& event)
{
    if (event.fd >= 0) close(event.fd);
    event.fd = -1;
}

void signalWakeEvent(const WakeEvent& event)
{
    const uint64_t one = 1;
    (void)!write(event.fd, &one, sizeof one);
}

void takeWakeSignals(const WakeEvent& event)
{
    // One read returns the sum of the signals and resets it to 0: after three signals count is 3,
    // and the next poll waits.
    uint64_t count;
    (void)!read(event.fd, &count, sizeof count);
}
