// A mutex that lends its holder the priority of any thread waiting for it (priority
// inheritance). The audio thread runs in the real-time class and shares the ring's lock with the
// ordinary main thread: with a plain mutex, a main thread preempted inside its few instructions
// under the lock keeps the audio thread waiting for as long as other work holds that processor,
// and the device runs dry. With inheritance the holder runs at once and lets go.
// The lock itself is the platform's (platform.priorityLock); where none is installed (headless
// runs, tests) it is an ordinary std::mutex. Meets BasicLockable, so std::lock_guard works.
#pragma once
#include <cstddef>

// A platform's priority-inheriting lock, built in place in priorityLockBytes bytes aligned to 16.
inline constexpr std::size_t priorityLockBytes = 64;
struct PriorityLockOps {
    void (*create)(void* storage) = nullptr;
    void (*destroy)(void* storage) = nullptr;
    void (*lock)(void* storage) = nullptr;
    void (*unlock)(void* storage) = nullptr;
};

class PriorityMutex {
public:
    // Built with the lock the platform table holds now.
    PriorityMutex();
    ~PriorityMutex();
    PriorityMutex(const PriorityMutex&) = delete;
    PriorityMutex& operator=(const PriorityMutex&) = delete;

    void lock();
    void unlock();

    // Builds the lock again with the platform table's lock as it is now: for a mutex made before
    // the platform was installed (a global). Only while no thread holds it or waits for it.
    void useInstalledLock();

private:
    void create();
    void destroy();

    const PriorityLockOps* ops_ = nullptr;  // none: a std::mutex lives in storage_
    alignas(16) unsigned char storage_[priorityLockBytes];
};
