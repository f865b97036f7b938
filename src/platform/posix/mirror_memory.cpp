// POSIX double mapping for the audio ring: one memfd of R bytes mapped twice into a 2R
// reservation, so that byte i is visible at view + i and at view + R + i.
#include "platform/posix/posix_services.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

uint8_t* mapMirrored(uint32_t size)
{
    const int fd = memfd_create("korvantide-ring", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    uint8_t* view = nullptr;
    if (ftruncate(fd, off_t(size)) == 0) {
        // Reserve both halves at once so that nothing else can land between the two views.
        void* reserved = mmap(nullptr, size_t(size) * 2, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (reserved != MAP_FAILED) {
            uint8_t* base = static_cast<uint8_t*>(reserved);
            const bool first = mmap(base, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == base;
            const bool second =
                first && mmap(base + size, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == base + size;
            if (second) view = base;
            else munmap(base, size_t(size) * 2);
        }
    }
    // The two views keep the memory alive.
    close(fd);
    return view;
}

void unmapMirrored(uint8_t* view, uint32_t size) { munmap(view, size_t(size) * 2); }

} // namespace

extern const MirrorMemoryOps posixMirrorMemory = {mapMirrored, unmapMirrored};
