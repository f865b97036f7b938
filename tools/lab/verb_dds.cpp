// korvantide-lab dds FILE: the header fields of a DDS file and the levels that the game would
// upload from it, read without a window.
#include <cstdio>
#include <string>

#include "lab.h"
#include "render/dds.h"

namespace {

int runDds(std::span<char*> args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: korvantide-lab dds FILE\n");
        return 2;
    }
    std::string error;
    const auto info = readDdsHeader(args[0], &error);
    if (!info) {
        std::printf("error: %s: %s\n", args[0], error.c_str());
        return 1;
    }
    const auto levels = planDdsLevels(*info);
    std::printf("width: %u\nheight: %u\nmipmaps: %u\ndx10: %s\nlevels: %zu\n", info->width,
                info->height, info->mipmapCount, info->dx10 ? "yes" : "no", levels.size());
    for (size_t i = 0; i < levels.size(); ++i)
        std::printf("level %zu: %ux%u %u\n", i, levels[i].width, levels[i].height,
                    levels[i].byteSize);
    return 0;
}

LabVerb ddsVerb{"dds", "FILE", "print a DDS file's header and the levels that would be uploaded",
                runDds};

} // namespace
