// Mesa's software rasterizer (llvmpipe) draws every picture on worker threads, "llvmpipe-0",
// "llvmpipe-1" and so on, that it starts with the GL context and wakes all at once for each
// picture. Linux's scheduler, placing threads woken together, now and then puts two of them on
// one processor while another stays idle; with two processors that made about one picture in
// five take twice as long. spreadRendererThreads gives each of those threads a processor of its
// own, from the ones the process may use, when there are at least as many processors as
// threads; otherwise, and with any other driver, nothing changes.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct ThreadOnProcessor {
    pid_t thread = 0;
    int processor = 0;
};

// Where each rasterizer thread goes: thread "llvmpipe-N" to the N-th of `processors` (the ones
// the process may use, in order). Other names are not the rasterizer's and are left out; no
// placements when the numbers do not fit (more threads than processors, a number twice or past
// the last processor).
std::vector<ThreadOnProcessor> placeRendererThreads(const std::vector<std::pair<pid_t, std::string>>& threads,
                                                    const std::vector<int>& processors);

// The process's threads with their names, from /proc/self/task.
std::vector<std::pair<pid_t, std::string>> processThreads();

// The processors a thread may run on (0: the calling thread), in order; empty where that
// cannot be read.
std::vector<int> processorsOf(pid_t thread);

// Reads the process's threads and processors and pins the rasterizer's threads as
// placeRendererThreads says. Call it once the GL context exists.
void spreadRendererThreads();
