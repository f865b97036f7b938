// Fuzz target for the DDS reader: any bytes either give no record or a record whose planned
// levels lie inside its texel data.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "render/dds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto file = parseDds(std::span<const uint8_t>(data, size));
    if (!file) return 0;
    if (file->data.size() != file->dataSize) std::abort();
    const DdsHeaderInfo info = ddsHeaderInfo(*file);
    for (const DdsLevel& level : planDdsLevels(info)) {
        if (uint64_t(level.offset) + level.byteSize > file->data.size()) std::abort();
        // Touch the level's first and last byte so the sanitizer sees any overrun.
        volatile uint8_t first = file->data[level.offset];
        volatile uint8_t last = file->data[level.offset + level.byteSize - 1];
        (void)first;
        (void)last;
    }
    return 0;
}
