// The real program with a watch on its loop. Once a second (at a present) it writes one line to
// stdout: seconds since the start, the process's CPU seconds (all its threads: the loop,
// llvmpipe's, the audio thread), the loop's presents, steps and presents after new steps, and
// the current screen's id. It holds X down while the intro shows, so the story is skipped, and
// ends the process once the game screen has been current for PACING_GAME_SECONDS (40 unless
// set). Run in the data folder by pacing.sh.
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

#include "app/shell.h"
#include "base/screen_id.h"
#include "platform/linux.h"
#include "platform/platform.h"
#include "screens/screen.h"

namespace {

void (*realPresent)() = nullptr;
bool (*realQueryKey)(int32_t) = nullptr;
int64_t start = 0;
int64_t nextReport = 0;
int64_t gameSince = -1;
double gameSeconds = 40.0;

int32_t currentId()
{
    for (const auto& [id, screen] : screenTable)
        if (screen == currentScreen) return id;
    return -1;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void watchedPresent()
{
    realPresent();
    const int64_t now = platform.clockNanoseconds();
    if (now < nextReport) return;
    nextReport = now + 1'000'000'000;
    const int32_t id = currentId();
    std::printf("%.3f %.3f %llu %llu %llu %d\n", double(now - start) / 1e9, cpuSeconds(),
                static_cast<unsigned long long>(loopCounts.presents),
                static_cast<unsigned long long>(loopCounts.steps),
                static_cast<unsigned long long>(loopCounts.presentsOfNewSteps), id);
    std::fflush(stdout);
    if (id == Game && gameSince < 0) gameSince = now;
    if (gameSince >= 0 && double(now - gameSince) / 1e9 >= gameSeconds) platform.endNow(0);
}

bool keysSkippingTheIntro(int32_t key)
{
    if (key == 'X' && currentId() == Intro) return true;
    return realQueryKey(key);
}

} // namespace

int main()
{
    if (const char* seconds = std::getenv("PACING_GAME_SECONDS")) gameSeconds = std::atof(seconds);
    installLinuxPlatform();
    realPresent = platform.present;
    realQueryKey = platform.queryKey;
    platform.present = watchedPresent;
    platform.queryKey = keysSkippingTheIntro;
    start = platform.clockNanoseconds();
    return runProgram();
}
