// The software rasterizer's threads get a processor each: the placement rule, and the real
// context's threads after the display opened.
#include <algorithm>
#include <set>
#include <string>

#include "platform/linux/render_threads.h"
#include "support/gl_context.h"

// Placement is all or nothing. If a number repeats or runs past the processor list, no thread is
// placed at all, and names without a plain decimal number after the dash are passed over.
TEST(RendererThreads, EachNumberedThreadGoesToThatProcessor)
{
    using Threads = std::vector<std::pair<pid_t, std::string>>;
    struct Case {
        const char* what;
        Threads threads;
        std::vector<int> processors;
        std::vector<std::pair<pid_t, int>> want;
    };
    // The number in a name is an index into the processor list, not a processor's own number: with
    // {4, 7}, llvmpipe-1 goes to 7. Results keep the order of the threads given, so thread 12
    // comes before 15.
    const std::vector<Case> cases = {
        {"two threads, two processors", {{10, "llvmpipe-0"}, {11, "llvmpipe-1"}}, {4, 7}, {{10, 4}, {11, 7}}},
        {"other threads are left out", {{1, "korvantide"}, {12, "llvmpipe-1"}, {13, "llvmpipe-x"}, {14, "llvmpipe-"},
                                        {15, "llvmpipe-0"}, {16, "llvmpipe-01a"}}, {0, 1, 2}, {{12, 1}, {15, 0}}},
        {"more threads than processors", {{10, "llvmpipe-0"}, {11, "llvmpipe-1"}, {12, "llvmpipe-2"}}, {0, 1}, {}},
        {"a number twice", {{10, "llvmpipe-0"}, {11, "llvmpipe-0"}}, {0, 1}, {}},
        {"no rasterizer", {{1, "korvantide"}}, {0, 1}, {}},
        {"no processors known", {{10, "llvmpipe-0"}}, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<pid_t, int>> got;
        for (const ThreadOnProcessor& p : placeRendererThreads(c.threads, c.processors))
            got.emplace_back(p.thread, p.processor);
        EXPECT_EQ(got, c.want) << c.what;
    }
}

TEST(RendererThreads, TheRealContextsRasterizerThreadsHaveAProcessorEach)
{
    REQUIRE_GL_CONTEXT();
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer || !std::string(renderer).starts_with("llvmpipe")) GTEST_SKIP() << "not llvmpipe: " << renderer;
    std::vector<pid_t> rasterizer;
    for (const auto& [thread, name] : processThreads())
        if (name.starts_with("llvmpipe-")) rasterizer.push_back(thread);
    const std::vector<int> allowed = processorsOf(0);
    // One processor each is impossible with more threads than allowed processors, so that machine
    // skips the test instead of failing it.
    if (rasterizer.empty() || rasterizer.size() > allowed.size())
        GTEST_SKIP() << rasterizer.size() << " rasterizer threads for " << allowed.size() << " processors: left as they are";
    std::set<int> used;
    for (pid_t thread : rasterizer) {
        const std::vector<int> on = processorsOf(thread);
        // This must stop the test, because on[0] is read next and an empty list has no such
        // element.
        ASSERT_EQ(on.size(), 1u) << "thread " << thread;
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), on[0]), allowed.end()) << "thread " << thread;
        used.insert(on[0]);
    }
    // The set drops duplicates, so three threads on processors 0, 1 and 1 would leave a size of 2.
    EXPECT_EQ(used.size(), rasterizer.size()) << "two rasterizer threads share a processor";
}
