// Start-up time of the real program, from the process start (fork and exec) to its first
// presented frame, measured side by side with the floor that start-up cannot go below:
// decoding "intro.mp3" and "zombiegame.mp3" alone. Needs a display (Xvfb) and build/data.
// Prints the median of each over the runs and their ratio (target: at most 1.5).
#include "audio/sound.h"
#include "platform/linux.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// One start of the program; the time to its first frame in seconds, or a negative value.
double startOnce()
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const long long start = nowNs();
    const pid_t child = fork();
    if (child == 0) {
        // The read end may itself be descriptor 3: close it before the write end takes 3.
        close(fds[0]);
        if (fds[1] != 3) {
            dup2(fds[1], 3);
            close(fds[1]);
        }
        if (chdir(KORVANTIDE_DATA_DIR) != 0) _exit(3);
        execl(STARTUP_PROBE, "startup_probe", static_cast<char*>(nullptr));
        _exit(4);
    }
    close(fds[1]);
    char text[64] = {};
    ssize_t got = read(fds[0], text, sizeof text - 1);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got <= 0) return -1;
    return double(std::atoll(text) - start) / 1e9;
}

double decodeOnce()
{
    const long long start = nowNs();
    Sound intro = decodeMp3(KORVANTIDE_DATA_DIR "/intro.mp3");
    Sound game = decodeMp3(KORVANTIDE_DATA_DIR "/zombiegame.mp3");
    const double seconds = double(nowNs() - start) / 1e9;
    const bool empty = intro.frameCount == 0 || game.frameCount == 0;
    releaseSound(intro);
    releaseSound(game);
    return empty ? -1 : seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "bench_startup: needs a display (run under Xvfb)\n");
        return 2;
    }
    installLinuxPlatform();
    std::vector<double> starts, floors;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so both see the same machine load.
        const double s = startOnce();
        const double f = decodeOnce();
        if (s < 0 || f < 0) {
            std::fprintf(stderr, "bench_startup: a run failed (%s)\n",
                         s < 0 ? "the program showed no frame" : "a track did not decode");
            return 1;
        }
        starts.push_back(s);
        floors.push_back(f);
        std::fprintf(stderr, "run %d: start-up %.3f s, decoding %.3f s\n", i + 1, s, f);
    }
    const double s = median(starts), f = median(floors);
    std::printf("start-up to first frame: %.3f s (median of %d)\n", s, runs);
    std::printf("floor, decoding both tracks: %.3f s\n", f);
    std::printf("ratio: %.2f (target: at most 1.50)\n", s / f);
    return 0;
}
