// The POSIX back-ends of the import table: debug output and break, the double mapping of the
// audio ring and the priority-inheriting lock. Installed by platform/linux/linux_platform.cpp;
// tests may use the pieces directly.
#pragma once
#include <string_view>

#include "platform/mirror_memory.h"
#include "platform/priority_mutex.h"

// Writes to stderr unbuffered.
void posixDebugOutput(std::string_view text);
// Raises SIGTRAP only when a debugger is attached (TracerPid in /proc/self/status); otherwise
// it does nothing, as a break without a debugger does on Windows.
void posixDebugBreak();

// memfd_create, a 2R PROT_NONE reservation and two MAP_FIXED | MAP_SHARED views.
extern const MirrorMemoryOps posixMirrorMemory;

// A pthread mutex with the PTHREAD_PRIO_INHERIT protocol.
extern const PriorityLockOps posixPriorityLock;
