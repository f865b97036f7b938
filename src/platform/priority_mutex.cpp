// PriorityMutex over the platform's priority-inheriting lock, or over std::mutex where the
// platform has none.
#include "platform/priority_mutex.h"

#include <mutex>
#include <new>

#include "platform/platform.h"

static_assert(sizeof(std::mutex) <= priorityLockBytes && alignof(std::mutex) <= 16);

namespace {
std::mutex* ordinary(unsigned char* storage) { return std::launder(reinterpret_cast<std::mutex*>(storage)); }
} // namespace

PriorityMutex::PriorityMutex() { create(); }

PriorityMutex::~PriorityMutex() { destroy(); }

void PriorityMutex::create()
{
    // Kept in ops_ so that destroy, lock and unlock go to the lock built here, even after
    // platform.priorityLock changes.
    ops_ = platform.priorityLock;
    if (ops_) ops_->create(storage_);
    else new (storage_) std::mutex;
}

void PriorityMutex::destroy()
{
    if (ops_) ops_->destroy(storage_);
    else ordinary(storage_)->~mutex();
}

void PriorityMutex::useInstalledLock()
{
    // The same table means the same kind of lock, so it stays as built. Otherwise destroy() has to
    // run first, while ops_ still names the old lock's functions; create() then overwrites ops_
    // and storage_.
    if (ops_ == platform.priorityLock) return;
    destroy();
    create();
}

void PriorityMutex::lock()
{
    if (ops_) ops_->lock(storage_);
    else ordinary(storage_)->lock();
}

void PriorityMutex::unlock()
{
    if (ops_) ops_->unlock(storage_);
    else ordinary(storage_)->unlock();
}
