// A mutex that lends its holder the priority of any thread waiting for it (priority
// inheritance). The audio thread runs in the real-time class and shares the ring's lock with the
// ordinary main thread: with a plain mutex, a main thread preempted inside its few instructions
// under the lock keeps the audio thread waiting for as long as other work holds that processor,
// and the device runs dry. With inheritance the holder runs at once and lets go.
// Meets BasicLockable, so std::lock_guard works with it.
#pragma once

class PriorityMutex {
public:
    PriorityMutex();
    ~PriorityMutex();
    PriorityMutex(const PriorityMutex&) = delete;
    PriorityMutex& operator=(const PriorityMutex&) = delete;

    void lock();
    void unlock();

private:
    alignas(16) unsigned char storage[64];  // the system's mutex
};
