// The POSIX back-ends of the import table: debug output and break, syncing to disk, the double
// mapping of the audio ring and the priority-inheriting lock. Installed by platform/linux/linux_platform.cpp;
// tests may use the pieces directly.
#pragma once
#include <string>
#include <string_view>

#include "platform/mirror_memory.h"
#include "platform/priority_mutex.h"

// Writes to stderr unbuffered.
void posixDebugOutput(std::string_view text);
// Raises SIGTRAP only when a debugger is attached (TracerPid in /proc/self/status); otherwise
// it does nothing, as a break without a debugger does on Windows.
void posixDebugBreak();

// fsync on a fresh read-only descriptor of the file or folder, retried on EINTR; EINVAL (a file
// system with nothing to flush) counts as success.
bool posixSyncToDisk(const std::string& path, std::string& error);

// memfd_create, a 2R PROT_NONE reservation and two MAP_FIXED | MAP_SHARED views.
extern const MirrorMemoryOps posixMirrorMemory;

// A pthread mutex with the PTHREAD_PRIO_INHERIT protocol.
extern const PriorityLockOps posixPriorityLock;
