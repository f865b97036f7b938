// The real program run in a child process, for the end-to-end tests. The program ends its
// process itself (the credits call endNow), so each run forks: the child runs runProgram with a
// virtual clock (one 1/60 s step per presented frame, so it plays faster than real time) and the
// test's own present and key query in the platform table, and writes what it sees to a pipe,
// one line per event; the parent reads the lines and the exit status.
//
// Lines the child writes itself: "error ..." (no data folder), "end PASS STATUS" (the program
// called endNow), "return PASS STATUS" (runProgram returned). The test's present writes the rest
// and calls finishPass() last.
#pragma once
#include "app/recording.h"
#include "app/shell.h"
#include "base/timing.h"
#include "platform/linux.h"
#include "platform/platform.h"
#include "screens/screen.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace programChild {

inline FILE* report = nullptr;
inline int pass = 0;  // frames presented so far; with the virtual clock, pass p runs step p
inline int64_t virtualNanoseconds = 0;
inline void (*realPresent)() = nullptr;

inline int currentScreenId()
{
    for (const auto& [id, screen] : screenTable)
        if (screen == currentScreen) return id;
    return -1;
}

inline int64_t virtualClock() { return virtualNanoseconds; }
inline void noSleep(int64_t) {}

[[noreturn]] inline void reportEnd(int status)
{
    std::fprintf(report, "end %d %d\n", pass, status);
    std::fflush(report);
    _exit(status);
}

// In the child: the report goes to `fd`, the working directory becomes the data folder (a line
// and status 3 when it is missing), and the recording is read again as start-up reads it (the
// program read it during static initialisation, from the directory the test started in), with
// the playback counters at their start.
inline void enterDataFolder(int fd, const std::string& dataDir)
{
    report = fdopen(fd, "w");
    if (chdir(dataDir.c_str()) != 0) {
        std::fprintf(report, "error no data folder\n");
        _exit(3);
    }
    recording = loadRecording();
    frameCounter = 0;
    playbackCursor = 0;
}

// The real platform with the virtual clock, no sleeping, the test's present and key query, and
// endNow reporting the end. Anything else a test replaces, it replaces after this.
inline void installScriptedPlatform(void (*present)(), bool (*queryKey)(int32_t))
{
    installLinuxPlatform();
    realPresent = platform.present;
    platform.present = present;
    platform.clockNanoseconds = virtualClock;
    platform.sleepNanoseconds = noSleep;
    platform.queryKey = queryKey;
    platform.endNow = reportEnd;
}

// The end of the test's present: the real present, then one step of virtual time.
inline void finishPass()
{
    std::fflush(report);
    realPresent();
    ++pass;
    virtualNanoseconds += 16666667;
}

[[noreturn]] inline void runProgramAndReport()
{
    const int status = runProgram();
    std::fprintf(report, "return %d %d\n", pass, status);
    std::fflush(report);
    _exit(status);
}

// In the parent: forks a child that runs `child(fd)` (which never returns) and gives the read
// end of its pipe, or no child when the pipe cannot be made.
struct Child {
    pid_t pid = -1;
    FILE* lines = nullptr;
};

template <typename ChildMain>
Child forkChild(ChildMain child)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        child(fds[1]);
        _exit(4);  // not reached: the child's main ends its process
    }
    close(fds[1]);
    return {pid, fdopen(fds[0], "r")};
}

// Closes the pipe and waits for the child: its exit status, or 128 + the signal that ended it.
inline int waitForChild(Child& child)
{
    if (child.lines) std::fclose(child.lines);
    child.lines = nullptr;
    int status = 0;
    waitpid(child.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace programChild
