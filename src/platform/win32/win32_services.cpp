// Windows debug output and break, sleeping, syncing to disk, and the slim reader-writer lock
// behind the ring's lock.
#include "platform/win32/win32_services.h"

#include <windows.h>

#include <new>
#include <string>

namespace {

// stderr's handle, or null when the program has no console to write to.
HANDLE consoleError = nullptr;

bool isUsable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; }

// The system's text for an error code, on one line, or its number when there is none.
std::string systemMessage(DWORD code)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    for (char& c : message)
        if (c == '\r' || c == '\n') c = ' ';
    return message.empty() ? "error " + std::to_string(code) : message;
}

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

void win32SleepNanoseconds(int64_t nanoseconds)
{
    if (nanoseconds <= 0) return;
    const int64_t milliseconds = (nanoseconds + 999999) / 1000000;
    Sleep(DWORD(milliseconds < int64_t(INFINITE) ? milliseconds : int64_t(INFINITE) - 1));
}

bool win32SyncToDisk(const std::string& path, std::string& error)
{
    // The same narrow name as the C library's fopen used to write the file. A folder opens only
    // with backup semantics; flushing needs write access.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const DWORD openFailure = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (file == INVALID_HANDLE_VALUE) {
        if (folder && openFailure == ERROR_ACCESS_DENIED) return true;
        error = "cannot open " + path + " to sync it: " + systemMessage(openFailure);
        return false;
    }
    const bool flushed = FlushFileBuffers(file);
    const DWORD failure = GetLastError();
    CloseHandle(file);
    if (!flushed && !(folder && (failure == ERROR_ACCESS_DENIED || failure == ERROR_INVALID_FUNCTION ||
                                 failure == ERROR_INVALID_PARAMETER))) {
        error = "cannot sync " + path + " to disk: " + systemMessage(failure);
        return false;
    }
    return true;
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
