// The mip chain, BC1 compression (libsquish) and the DDS container for ddsenc.
#include "bc1_encoder.h"

#include <squish.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// One level in linear light with premultiplied colour: r*a, g*a, b*a, a per texel. Averaging
// these is what makes transparent texels contribute nothing to the colour of an edge.
struct LinearImage {
    int width = 0;
    int height = 0;
    std::vector<float> texels;
};

const std::array<float, 256>& srgbToLinearTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            double c = i / 255.0;
            t[i] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

uint8_t linearToSrgb(float linear) {
    double c = std::clamp(double(linear), 0.0, 1.0);
    double s = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return uint8_t(std::lround(s * 255.0));
}

LinearImage toLinear(const RgbaImage& image) {
    const auto& lut = srgbToLinearTable();
    LinearImage out{image.width, image.height, std::vector<float>(image.pixels.size())};
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        float a = image.pixels[i + 3] / 255.0f;
        for (int c = 0; c < 3; ++c) out.texels[i + c] = lut[image.pixels[i + c]] * a;
        out.texels[i + 3] = a;
    }
    return out;
}

RgbaImage toRgba(const LinearImage& image) {
    RgbaImage out{image.width, image.height, std::vector<uint8_t>(image.texels.size())};
    for (size_t i = 0; i < image.texels.size(); i += 4) {
        float a = image.texels[i + 3];
        for (int c = 0; c < 3; ++c)
            out.pixels[i + c] = a > 0.0f ? linearToSrgb(image.texels[i + c] / a) : 0;
        out.pixels[i + 3] = uint8_t(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f));
    }
    return out;
}

// For each texel of a row (or column) of `to` texels shrunk from `from`, the source texels it
// covers and how much of each (the weights of one texel sum to 1). Covers odd sizes: 5 -> 2
// gives {1, 1, 0.5} and {0.5, 1, 1}, scaled.
struct Tap {
    int source;
    float weight;
};
std::vector<std::vector<Tap>> areaTaps(int from, int to) {
    std::vector<std::vector<Tap>> taps(to);
    double ratio = double(from) / to;
    for (int i = 0; i < to; ++i) {
        double begin = i * ratio, end = (i + 1) * ratio;
        for (int s = int(begin); s < from && s < end; ++s) {
            double overlap = std::min(end, s + 1.0) - std::max(begin, double(s));
            if (overlap > 1e-9) taps[i].push_back({s, float(overlap / ratio)});
        }
    }
    return taps;
}

LinearImage halve(const LinearImage& src) {
    LinearImage dst{std::max(1, src.width / 2), std::max(1, src.height / 2), {}};
    dst.texels.assign(size_t(dst.width) * dst.height * 4, 0.0f);
    auto xTaps = areaTaps(src.width, dst.width);
    auto yTaps = areaTaps(src.height, dst.height);
    for (int y = 0; y < dst.height; ++y) {
        for (int x = 0; x < dst.width; ++x) {
            float* out = &dst.texels[(size_t(y) * dst.width + x) * 4];
            for (const Tap& ty : yTaps[y]) {
                const float* row = &src.texels[size_t(ty.source) * src.width * 4];
                for (const Tap& tx : xTaps[x]) {
                    float w = ty.weight * tx.weight;
                    const float* in = row + size_t(tx.source) * 4;
                    for (int c = 0; c < 4; ++c) out[c] += in[c] * w;
                }
            }
        }
    }
    return dst;
}

void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = uint8_t(value >> (8 * i));
}

}  // namespace

int fullMipCount(int width, int height) {
    return std::bit_width(unsigned(std::max({width, height, 1})));
}

size_t bc1LevelBytes(int width, int height) {
    return size_t(std::max(1, (width + 3) / 4)) * size_t(std::max(1, (height + 3) / 4)) * 8;
}

std::vector<RgbaImage> buildMipChain(const RgbaImage& image) {
    std::vector<RgbaImage> chain{image};
    int count = fullMipCount(image.width, image.height);
    if (count <= 1) return chain;
    LinearImage level = toLinear(image);
    for (int i = 1; i < count; ++i) {
        level = halve(level);
        chain.push_back(toRgba(level));
    }
    return chain;
}

std::vector<uint8_t> encodeBc1(const RgbaImage& image) {
    // Cut alpha to 0 or 255 first, so the colour fit sees exactly the texels that stay visible.
    RgbaImage cut = image;
    for (size_t i = 3; i < cut.pixels.size(); i += 4) cut.pixels[i] = cut.pixels[i] >= 128 ? 255 : 0;

    // Debian's libsquish spreads the blocks of one image over OpenMP threads itself.
    std::vector<uint8_t> blocks(bc1LevelBytes(image.width, image.height));
    squish::CompressImage(cut.pixels.data(), image.width, image.height, blocks.data(),
                          squish::kDxt1 | squish::kColourClusterFit);
    return blocks;
}

std::vector<uint8_t> encodeDds(const RgbaImage& image) {
    std::vector<RgbaImage> chain = buildMipChain(image);
    std::vector<uint8_t> file(128, 0);
    std::memcpy(file.data(), "DDS ", 4);
    const uint32_t caps = 0x1, height = 0x2, width = 0x4, pixelFormat = 0x1000,
                   mipmapCount = 0x20000, linearSize = 0x80000;
    putU32(file, 4, 124);                                                       // header size
    putU32(file, 8, caps | height | width | pixelFormat | mipmapCount | linearSize);
    putU32(file, 12, uint32_t(image.height));
    putU32(file, 16, uint32_t(image.width));
    putU32(file, 20, uint32_t(bc1LevelBytes(image.width, image.height)));      // level 0 bytes
    putU32(file, 28, uint32_t(chain.size()));                                   // mipmap count
    putU32(file, 76, 32);                                                       // pixel format size
    putU32(file, 80, 0x4);                                                      // has FourCC
    std::memcpy(file.data() + 84, "DXT1", 4);
    const uint32_t texture = 0x1000, complex = 0x8, mipmap = 0x400000;
    putU32(file, 108, chain.size() > 1 ? texture | complex | mipmap : texture);
    for (const RgbaImage& level : chain) {
        std::vector<uint8_t> blocks = encodeBc1(level);
        file.insert(file.end(), blocks.begin(), blocks.end());
    }
    return file;
}
