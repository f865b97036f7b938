// ddsenc: converts one PNG into a BC1 DDS file with its full mip chain.
//   ddsenc INPUT.png OUTPUT.dds
#include "bc1_encoder.h"

#include <stb_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ddsenc INPUT.png OUTPUT.dds\n");
        return 2;
    }
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(argv[1], &width, &height, &channels, 4);
    if (!pixels) {
        std::fprintf(stderr, "ddsenc: cannot read %s: %s\n", argv[1], stbi_failure_reason());
        return 1;
    }
    RgbaImage image{width, height, std::vector<uint8_t>(pixels, pixels + size_t(width) * height * 4)};
    stbi_image_free(pixels);
    std::vector<uint8_t> dds = encodeDds(image);

    // Written beside the target and renamed over it, so an interrupted build never leaves a
    // truncated texture that looks up to date.
    std::filesystem::path out = argv[2];
    std::filesystem::path partial = out;
    partial += ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(dds.data()), std::streamsize(dds.size()));
        if (!file) {
            std::fprintf(stderr, "ddsenc: cannot write %s\n", partial.c_str());
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, out, error);
    if (error) {
        std::fprintf(stderr, "ddsenc: cannot write %s: %s\n", argv[2], error.message().c_str());
        return 1;
    }
    return 0;
}
