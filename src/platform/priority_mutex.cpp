// PriorityMutex over a POSIX mutex with the PTHREAD_PRIO_INHERIT protocol.
#include "platform/priority_mutex.h"

#include <pthread.h>

#include <new>

static_assert(sizeof(pthread_mutex_t) <= 64 && alignof(pthread_mutex_t) <= 16);

namespace {
pthread_mutex_t* system(unsigned char* storage) { return std::launder(reinterpret_cast<pthread_mutex_t*>(storage)); }
} // namespace

PriorityMutex::PriorityMutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Where the system lacks the protocol the mutex is an ordinary one.
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(new (storage) pthread_mutex_t, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

PriorityMutex::~PriorityMutex() { pthread_mutex_destroy(system(storage)); }

void PriorityMutex::lock() { pthread_mutex_lock(system(storage)); }

void PriorityMutex::unlock() { pthread_mutex_unlock(system(storage)); }
