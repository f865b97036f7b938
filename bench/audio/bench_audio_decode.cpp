// Decoding the two music tracks, whole process against whole process: this program started
// again with --decode (decodeMp3, libmpg123 into the growing buffer, both tracks in the one
// process) against one mpg123 command-line process decoding both into /dev/null in the same
// format (mono s16 at 48 kHz). compare_decode.sh runs this and prints the ratio.
//   bench_audio_decode [benchmark flags] [FILE...]   (default: the data folder's two tracks)
//   bench_audio_decode --decode FILE...              (decodes the files and ends)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "platform/mpg123/mpg123_decoder.h"

extern char** environ;

namespace {

std::vector<std::string> tracks;

// Runs the command to its end with stdout at /dev/null; false when it cannot or fails.
bool runProcess(std::vector<std::string> args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string selfPath;

void decodeTracks(benchmark::State& state)
{
    std::vector<std::string> args = {selfPath, "--decode"};
    args.insert(args.end(), tracks.begin(), tracks.end());
    for (auto _ : state)
        if (!runProcess(args)) {
            state.SkipWithError("the decoding process failed");
            break;
        }
}

void mpg123CommandLine(benchmark::State& state)
{
    std::vector<std::string> args = {"mpg123", "-q", "-m", "-r", "48000", "-e", "s16", "-s"};
    args.insert(args.end(), tracks.begin(), tracks.end());
    for (auto _ : state)
        if (!runProcess(args)) {
            state.SkipWithError("mpg123 failed or is missing");
            break;
        }
}

// The decoding process: every file through decodeMp3, as the game decodes its music.
int decodeFiles(int count, char** paths)
{
    for (int i = 0; i < count; ++i) {
        Sound sound = decodeMp3(paths[i], &mpg123Decoder);
        if (sound.frameCount == 0) return 1;
        benchmark::DoNotOptimize(sound.samples);
        releaseSound(sound);
    }
    return 0;
}

} // namespace

BENCHMARK(decodeTracks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(mpg123CommandLine)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--decode") return decodeFiles(argc - 2, argv + 2);
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    selfPath = length > 0 ? std::string(self, size_t(length)) : std::string(argv[0]);
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) tracks.push_back(argv[i]);
    if (tracks.empty()) {
        tracks.push_back(std::string(KORVANTIDE_DATA_DIR) + "/intro.mp3");
        tracks.push_back(std::string(KORVANTIDE_DATA_DIR) + "/zombiegame.mp3");
    }
    for (const std::string& t : tracks) {
        if (access(t.c_str(), R_OK) != 0) {
            std::fprintf(stderr, "bench_audio_decode: cannot read %s\n", t.c_str());
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
