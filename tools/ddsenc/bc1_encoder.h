// PNG pixels to a BC1 DDS file: the mip chain (filtered with alpha taken into account), BC1
// block compression with 1-bit alpha, and the DDS header the game's texture loader reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Straight (not premultiplied) 8-bit RGBA, rows top to bottom, no padding.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes
};

// Levels in a full chain: floor(log2(max(width, height, 1))) + 1.
int fullMipCount(int width, int height);

// Bytes of one BC1 level: 8 per 4x4 block, at least one block each way.
size_t bc1LevelBytes(int width, int height);

// Level 0 (a copy of `image`) and every smaller level down to 1x1, each max(1, floor(n/2)) of
// the one before. Each texel averages the area it covers in linear light, colour weighted by
// alpha, so transparent texels lend no colour to an edge.
std::vector<RgbaImage> buildMipChain(const RgbaImage& image);

// BC1 blocks of one image. Alpha is cut at 128: below is the transparent index, at or above is
// opaque with the texel's own colour.
std::vector<uint8_t> encodeBc1(const RgbaImage& image);

// The whole DDS file: "DDS ", the 124-byte header (FourCC "DXT1", mipmap count), then every
// level of the chain, level 0 first.
std::vector<uint8_t> encodeDds(const RgbaImage& image);
