// The real program up to its first presented frame: at that frame it writes the steady clock's
// reading (nanoseconds) to file descriptor 3 and ends. Run by bench_startup.
#include "app/shell.h"
#include "platform/linux.h"
#include "platform/platform.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {
void (*realPresent)() = nullptr;

void firstPresent()
{
    realPresent();
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    dprintf(3, "%lld\n", now);
    _exit(0);
}
} // namespace

int main()
{
    installLinuxPlatform();
    realPresent = platform.present;
    platform.present = firstPresent;
    return runProgram();
}
