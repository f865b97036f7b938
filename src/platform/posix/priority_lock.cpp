// The priority-inheriting lock over a POSIX mutex with the PTHREAD_PRIO_INHERIT protocol.
#include "platform/posix/posix_services.h"

#include <pthread.h>

#include <new>

static_assert(sizeof(pthread_mutex_t) <= priorityLockBytes && alignof(pthread_mutex_t) <= 16);

namespace {

pthread_mutex_t* system(void* storage) { return std::launder(static_cast<pthread_mutex_t*>(storage)); }

void create(void* storage)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Where the system lacks the protocol the mutex is an ordinary one.
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(new (storage) pthread_mutex_t, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void destroy(void* storage) { pthread_mutex_destroy(system(storage)); }
void lock(void* storage) { pthread_mutex_lock(system(storage)); }
void unlock(void* storage) { pthread_mutex_unlock(system(storage)); }

} // namespace

extern const PriorityLockOps posixPriorityLock = {create, destroy, lock, unlock};
