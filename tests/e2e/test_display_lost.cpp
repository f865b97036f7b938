// The X server going away under the running program: the threads stop, one line says so and
// the status is 1. Xlib's own handler would call exit() with the audio and loader threads still
// joinable, which aborts the process.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

// Starts `argv` with its own DISPLAY, in `folder`, stdout and stderr into `output`.
pid_t start(const std::vector<std::string>& argv, const std::string& display, const std::string& folder,
            const std::string& output)
{
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(folder.c_str()) != 0) _exit(126);
    FILE* out = std::fopen(output.c_str(), "w");
    if (!out) _exit(126);
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(out), STDERR_FILENO);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    unsetenv("SDL_VIDEODRIVER");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Waits up to `limit` for the process to end; its exit status, or -1 when it did not end or was
// killed by a signal (then `signal` tells which).
int waitFor(pid_t pid, std::chrono::milliseconds limit, int& signal)
{
    signal = 0;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFSIGNALED(status)) signal = WTERMSIG(status);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(50ms);
    }
    return -1;
}

// Whether a viewable top-level window of that title exists on the display.
bool windowShows(Display* display, const char* title)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name) {
            found = std::string(name) == title && XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable;
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

} // namespace

TEST(DisplayLost, XServerKilledUnderTheRunningProgram)
{
    std::string number;
    for (const char* n : {"77", "78", "79"}) {
        if (!std::filesystem::exists(std::string("/tmp/.X11-unix/X") + n) &&
            !std::filesystem::exists(std::string("/tmp/.X") + n + "-lock")) {
            number = n;
            break;
        }
    }
    if (number.empty()) GTEST_SKIP() << "displays :77 to :79 are all in use";
    const std::string display = ":" + number;
    const auto dir = std::filesystem::temp_directory_path() / ("korvantide_display_lost_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string xvfbLog = (dir / "xvfb.log").string();
    const std::string programLog = (dir / "program.log").string();

    const pid_t xvfb = start({"Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, display,
                             dir.string(), xvfbLog);
    Display* connection = nullptr;
    for (int i = 0; i < 100 && !connection; ++i) {
        std::this_thread::sleep_for(100ms);
        connection = XOpenDisplay(display.c_str());
    }
    ASSERT_NE(connection, nullptr) << "Xvfb did not start on " << display;

    const pid_t program = start({KORVANTIDE_PROGRAM}, display, KORVANTIDE_DATA_DIR, programLog);
    bool shown = false;
    for (int i = 0; i < 300 && !shown; ++i) {
        std::this_thread::sleep_for(100ms);
        shown = windowShows(connection, "KORVANTIDE");
    }
    XCloseDisplay(connection);
    EXPECT_TRUE(shown) << "the game's window never showed";
    std::this_thread::sleep_for(3s);  // well into the frame loop, with the audio thread running

    kill(xvfb, SIGTERM);
    int xvfbSignal = 0;
    waitFor(xvfb, 10s, xvfbSignal);
    int signal = 0;
    const int status = waitFor(program, 20s, signal);
    if (status == -1 && signal == 0) kill(program, SIGKILL), waitpid(program, nullptr, 0);

    std::ifstream in(programLog);
    std::stringstream text;
    text << in.rdbuf();
    const std::string output = text.str();
    std::filesystem::remove_all(dir);

    EXPECT_EQ(status, 1) << "signal " << signal << "; output:\n" << output;
    const std::string line = "korvantide: lost the connection to the display \"" + display + "\": the X server has gone away\n";
    EXPECT_NE(output.find(line), std::string::npos) << output;
    EXPECT_EQ(output.find(line), output.rfind(line)) << "one line, once: " << output;
    EXPECT_EQ(output.find("terminate called"), std::string::npos) << output;
    EXPECT_EQ(output.find("X connection to"), std::string::npos) << output;
}
