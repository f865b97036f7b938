// The double mapping behind the audio ring: one block of memory visible at two adjacent
// address ranges, so that a run of up to the block's size is always contiguous.
#pragma once
#include <cstdint>

struct MirrorMemoryOps {
    // Maps `size` bytes (a power of two, at least a page) at view and again at view + size;
    // null on failure. Both views alias the same memory: see audio/audio_output.h.
    uint8_t* (*map)(uint32_t size) = nullptr;
    void (*unmap)(uint8_t* view, uint32_t size) = nullptr;
};
