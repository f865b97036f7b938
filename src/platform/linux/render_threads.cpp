// The software rasterizer's threads, one processor each (see render_threads.h).
#include "platform/linux/render_threads.h"

#include <charconv>
#include <dirent.h>
#include <fstream>
#include <sched.h>
#include <set>
#include <string_view>

// Pins the rasterizer's worker threads to separate processors in three steps: list the process's
// threads with their names, read the calling thread's affinity mask, and pair the two. The pairing
// here makes no system calls and works only on its arguments, so it can be tried with made-up
// lists. spreadRendererThreads feeds it from the other two functions and applies the result. The
// pairing is finished before the first thread is pinned, so a numbering that does not fit leaves
// every thread's mask as it was. Nothing is kept between calls, and threads started after the scan
// are not touched.
std::vector<ThreadOnProcessor> placeRendererThreads(const std::vector<std::pair<pid_t, std::string>>& threads,
                                                    const std::vector<int>& processors)
{
    // The hyphen is part of the prefix, so what follows it must be the number alone. Linux cuts
    // thread names to 15 characters, which leaves six for the digits.
    constexpr std::string_view prefix = "llvmpipe-";
    std::vector<ThreadOnProcessor> placed;
    // Numbers already given a processor. Two threads both called "llvmpipe-0" would otherwise land
    // on the same processor, which is the very thing the placement is there to prevent.
    std::set<size_t> numbers;
    for (const auto& [thread, name] : threads) {
        if (!name.starts_with(prefix)) continue;
        // Unsigned, so from_chars takes no minus sign: "llvmpipe--1" fails to parse and can never
        // become an index.
        size_t number = 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        const auto [end, error] = std::from_chars(first, last, number);
        // The whole suffix has to be a number. "llvmpipe-12" gives 12; "llvmpipe-2x" stops at the
        // x, short of `last`, and a bare "llvmpipe-" has no digits. Such names are skipped as not
        // being the rasterizer's and do not cancel the placement of the others, unlike the misfits
        // below.
        if (error != std::errc{} || end != last || first == last) continue;
        // The range test comes first and guards the indexing below; insert reports a repeated
        // number through `second`. Either case throws away the pairs collected so far, since
        // pinning only some workers could crowd them onto processors the rest still use. With
        // processors {0, 2}, "llvmpipe-2" fails because 2 >= 2, and the result is empty even if
        // workers 0 and 1 were already paired.
        if (number >= processors.size() || !numbers.insert(number).second) return {};
        // The worker's number is a position in the list, not a processor id: with processors {0,
        // 2}, "llvmpipe-1" goes to processor 2. This keeps the placement inside a restricted mask
        // whose ids have gaps.
        placed.push_back({thread, processors[number]});
    }
    return placed;
}

// Reads the thread's affinity mask from the kernel and flattens it into a list of processor ids,
// which placeRendererThreads then indexes by worker number.
std::vector<int> processorsOf(pid_t thread)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> processors;
    // Fails when the thread no longer exists, or when the kernel's mask is wider than cpu_set_t.
    // The empty list then makes placeRendererThreads refuse any numbered worker, so nothing is
    // pinned.
    if (sched_getaffinity(thread, sizeof set, &set) != 0) return processors;
    // Scanning upwards gives ascending ids without repeats, so different worker numbers get
    // different processors. A mask with bits 0, 2 and 3 set gives {0, 2, 3}.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
    return processors;
}

// Each directory under /proc/self/task is named after a thread id, and its comm file holds that
// thread's name. The result is a snapshot: threads may start or end while it is being read.
std::vector<std::pair<pid_t, std::string>> processThreads()
{
    std::vector<std::pair<pid_t, std::string>> threads;
    DIR* tasks = opendir("/proc/self/task");
    // Without a readable /proc the list is empty, so no placement follows and the threads stay
    // where the scheduler puts them.
    if (!tasks) return threads;
    // The entries come in no promised order, which does no harm, as workers are matched by the
    // number in their name. `id` below points into the entry and is valid only until the next
    // readdir.
    while (const dirent* entry = readdir(tasks)) {
        pid_t thread = 0;
        const std::string_view id = entry->d_name;
        const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), thread);
        if (error != std::errc{} || end != id.data() + id.size()) continue;  // "." and ".."
        std::ifstream comm("/proc/self/task/" + std::string(id) + "/comm");
        std::string name;
        // getline drops the newline that ends comm; left in, it would make the number in every
        // worker's name fail to parse. A thread that ended after readdir returned it has no comm
        // to read and is left out.
        if (std::getline(comm, name)) threads.emplace_back(thread, name);
    }
    closedir(tasks);
    return threads;
}

// Uses the calling thread's own mask (id 0) as the set of processors to share out, so a caller
// already confined to one processor leaves room for a single worker. openDisplay calls it only
// after sdlOpenDisplay has succeeded.
void spreadRendererThreads()
{
    for (const ThreadOnProcessor& p : placeRendererThreads(processThreads(), processorsOf(0))) {
        // A fresh mask for each thread: one shared across the loop would gather bits, and the
        // second worker would be allowed on the first one's processor too.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(p.processor, &one);
        // A thread that has ended meanwhile, or a refusal, leaves it where the scheduler puts it.
        sched_setaffinity(p.thread, sizeof one, &one);
    }
}
