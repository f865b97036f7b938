// Windows debug output and break, and the slim reader-writer lock behind the ring's lock.
#include "platform/win32/win32_services.h"

#include <windows.h>

#include <new>
#include <string>

namespace {

// stderr's handle, or null when the program has no console to write to.
HANDLE consoleError = nullptr;

bool isUsable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; }

} // namespace

void win32FindConsole()
{
    HANDLE inherited = GetStdHandle(STD_ERROR_HANDLE);
    if (isUsable(inherited)) {
        consoleError = inherited;
        return;
    }
    // A window program started from a command prompt gets no standard handles; its lines still
    // belong in that prompt's console.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        if (isUsable(console)) consoleError = console;
    }
}

void win32DebugOutput(std::string_view text)
{
    const std::string line(text);  // OutputDebugStringA wants the terminating zero
    OutputDebugStringA(line.c_str());
    if (consoleError) {
        DWORD written = 0;
        WriteFile(consoleError, line.data(), DWORD(line.size()), &written, nullptr);
    }
}

void win32DebugBreak()
{
    if (IsDebuggerPresent()) DebugBreak();
}

namespace {

static_assert(sizeof(SRWLOCK) <= priorityLockBytes && alignof(SRWLOCK) <= 16);

SRWLOCK* slim(void* storage) { return std::launder(static_cast<SRWLOCK*>(storage)); }
void createSlim(void* storage) { InitializeSRWLock(new (storage) SRWLOCK); }
void destroySlim(void*) {}  // a slim lock holds no resources
void lockSlim(void* storage) { AcquireSRWLockExclusive(slim(storage)); }
void unlockSlim(void* storage) { ReleaseSRWLockExclusive(slim(storage)); }

} // namespace

extern const PriorityLockOps win32SlimLock = {createSlim, destroySlim, lockSlim, unlockSlim};
