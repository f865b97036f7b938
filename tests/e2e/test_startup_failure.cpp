// Start-up that cannot open a display says why on stderr, in one line naming the display, and
// exits with status 1; started outside its data folder, its first line says so and how to start
// it. SDL's offscreen fallback would instead play the whole presentation where nobody sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ProgramRun {
    int status = -1;
    std::string text;  // stdout and stderr
};

// The real program in `folder`, with `env` arguments; `timeout` ends a run that plays on.
ProgramRun runProgram(const std::string& folder, const std::string& env)
{
    const std::string command = "cd '" + folder + "' && env " + env + " timeout 30 '" KORVANTIDE_PROGRAM "' 2>&1";
    ProgramRun run;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return run;
    std::array<char, 256> buffer;
    while (std::fgets(buffer.data(), int(buffer.size()), out)) run.text += buffer.data();
    const int status = pclose(out);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// An X display number that no server uses now.
std::string deadDisplay()
{
    for (int n = 55; n < 100; ++n) {
        const std::string id = std::to_string(n);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + id) && !std::filesystem::exists("/tmp/.X" + id + "-lock"))
            return ":" + id;
    }
    return ":99";
}

} // namespace

TEST(StartupFailure, NoDisplayIsOneLineNamingItAndStatusOne)
{
    const std::string dead = deadDisplay();
    struct Case {
        const char* what;
        std::string env;
        std::string line;  // how the one line starts
    };
    const std::vector<Case> cases = {
        {"no display at all", "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
         "korvantide: cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"a display nobody serves", "-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=" + dead,
         "korvantide: cannot open the display: no X server answers at DISPLAY=\"" + dead + "\""},
        {"x11 asked for, no display", "-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11",
         "korvantide: cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runProgram(KORVANTIDE_DATA_DIR, c.env);
        EXPECT_EQ(run.status, 1) << c.what << ": " << run.text;
        EXPECT_EQ(run.text.rfind(c.line, 0), 0u) << c.what << ": " << run.text;
        EXPECT_EQ(std::count(run.text.begin(), run.text.end(), '\n'), 1) << c.what << ": " << run.text;
    }
}

TEST(StartupFailure, OutsideTheDataFolderTheFirstLineSaysSo)
{
    const auto empty = std::filesystem::temp_directory_path() / ("korvantide_nodata_" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    const ProgramRun run = runProgram(empty.string(), "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    std::filesystem::remove_all(empty);
    EXPECT_EQ(run.status, 1) << run.text;
    const std::string first = run.text.substr(0, run.text.find('\n'));
    EXPECT_EQ(first.rfind("korvantide: the working directory " + empty.string() + " holds none of the game's data files", 0), 0u)
        << run.text;
    EXPECT_NE(first.find("scripts/play"), std::string::npos) << first;
    EXPECT_NE(first.find("data folder"), std::string::npos) << first;
}
