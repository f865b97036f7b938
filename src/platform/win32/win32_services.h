// The Windows back-ends of the import table's services: debug output and break, sleeping,
// syncing to disk, the slim reader-writer lock the audio ring shares, and the ring's double
// mapping. Installed by
// platform/win32/win32_platform.cpp; tests may use the pieces directly.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/mirror_memory.h"
#include "platform/priority_mutex.h"

// Finds the console's error stream, if the program has one (a redirected stderr, or the
// console of the command prompt that started it). Called once at install.
void win32FindConsole();
// The debug output channel (OutputDebugString), and the same text on stderr when there is a
// console: a program started by a double-click has none.
void win32DebugOutput(std::string_view text);
// Breaks into the debugger only when one is attached, as an unattached break does nothing.
void win32DebugBreak();

// Sleep, rounded up to whole milliseconds so a paced loop never runs early; the display sets
// the timer resolution to 1 ms (timeBeginPeriod), otherwise the system tick of ~15.6 ms rules.
void win32SleepNanoseconds(int64_t nanoseconds);
// FlushFileBuffers on a fresh handle of the file or folder. A folder whose file system refuses
// to flush a directory handle counts as synced: NTFS journals the rename itself.
bool win32SyncToDisk(const std::string& path, std::string& error);

// The ring's lock: a slim reader-writer lock, taken exclusively. It does not lend priority; the
// holder keeps it for a few counter operations only, and the scheduler's boost of starved ready
// threads bounds how long a preempted holder can keep the audio thread waiting.
extern const PriorityLockOps win32SlimLock;

// The double mapping: placeholders (VirtualAlloc2 and MapViewOfFile3, Windows 10 1803 and later)
// where the system has them, else the older way (reserve, free, map at both halves, retry when
// another thread took the range). `size` must be a multiple of the allocation granularity
// (64 KiB); the ring always is.
extern const MirrorMemoryOps win32MirrorMemory;
// The two ways on their own, for tests; null when that way fails or does not exist here.
uint8_t* mapMirroredWithPlaceholders(uint32_t size);
uint8_t* mapMirroredByAddress(uint32_t size);
// Unmaps either way's views.
void unmapMirrored(uint8_t* view, uint32_t size);
