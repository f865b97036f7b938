// ddsenc's encoder: the file it writes is what the game's DDS reader expects (header, full
// chain, byte counts), the game decodes its blocks as the reference decoder does, BC1 keeps
// the source's alpha mask at every level, and mips take no colour from transparent texels.
#include <gtest/gtest.h>
#include <squish.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <optional>

#include "bc1_encoder.h"
#include "render/dds.h"

namespace {

RgbaImage filled(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    RgbaImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, a});
    return image;
}

uint8_t* texel(RgbaImage& image, int x, int y) { return &image.pixels[(size_t(y) * image.width + x) * 4]; }

// A ring with a soft edge in varied colours: alpha runs through every value near the rim.
RgbaImage ring(int width, int height)
{
    RgbaImage image = filled(width, height, 0, 0, 0, 0);
    const double cx = width / 2.0, cy = height / 2.0, outer = std::min(width, height) * 0.45;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            double cover = std::clamp(std::min(outer - r, r - outer * 0.4) / 3.0 + 0.5, 0.0, 1.0);
            uint8_t* t = texel(image, x, y);
            t[0] = uint8_t(x * 255 / width);
            t[1] = uint8_t(y * 255 / height);
            t[2] = 90;
            t[3] = uint8_t(std::lround(cover * 255));
        }
    return image;
}

// Level 0 of BC1 blocks decoded back to RGBA, as a GPU would sample it.
RgbaImage decode(const std::vector<uint8_t>& blocks, int width, int height)
{
    RgbaImage out{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    squish::DecompressImage(out.pixels.data(), width, height, blocks.data(), squish::kDxt1);
    return out;
}

}  // namespace

// The file reads back through the game's own reader as BC1 with the complete chain, each level
// max(1, n / 2) of the one before and sized as the uploader computes it.
TEST(DdsEncoder, FileHasFullChainInTheLayoutTheReaderExpects)
{
    struct Case {
        int width, height;
        uint32_t levels;
    } cases[] = {{1, 1, 1}, {5, 3, 3}, {256, 200, 9}, {300, 460, 9}, {7, 1, 3}, {1024, 1024, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        std::vector<uint8_t> file = encodeDds(filled(c.width, c.height, 200, 100, 50, 255));
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(0, std::memcmp(file.data(), "DDS ", 4));
        EXPECT_EQ(0, std::memcmp(file.data() + 84, "DXT1", 4));

        std::optional<DdsFile> dds = parseDds(file);
        ASSERT_TRUE(dds);
        DdsHeaderInfo info = ddsHeaderInfo(*dds);
        EXPECT_EQ(uint32_t(c.width), info.width);
        EXPECT_EQ(uint32_t(c.height), info.height);
        EXPECT_FALSE(info.dx10);
        EXPECT_EQ(c.levels, info.mipmapCount);
        EXPECT_EQ(c.levels, fullMipChainLength(info.width, info.height));

        std::vector<DdsLevel> plan = planDdsLevels(info);
        ASSERT_EQ(c.levels, plan.size());
        uint64_t expected = 0;
        uint32_t w = c.width, h = c.height;
        for (const DdsLevel& level : plan) {
            EXPECT_EQ(w, level.width);
            EXPECT_EQ(h, level.height);
            EXPECT_EQ(bc1LevelSize(w, h), level.byteSize);
            expected += level.byteSize;
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
        EXPECT_EQ(128 + expected, file.size()) << "no bytes beyond the last level";
    }
}

// What BC1 gives back is opaque exactly where the source (or its mip) has alpha >= 128, at
// sizes that fill whole blocks and at sizes that end inside one.
TEST(DdsEncoder, Bc1RoundTripKeepsTheAlphaMaskAtEveryLevel)
{
    for (auto [width, height] : {std::pair{64, 64}, std::pair{37, 23}}) {
        std::vector<RgbaImage> chain = buildMipChain(ring(width, height));
        for (size_t level = 0; level < chain.size(); ++level) {
            SCOPED_TRACE(testing::Message() << width << "x" << height << " level " << level);
            RgbaImage& source = chain[level];
            RgbaImage back = decode(encodeBc1(source), source.width, source.height);
            int wrong = 0;
            for (int y = 0; y < source.height; ++y)
                for (int x = 0; x < source.width; ++x)
                    wrong += (texel(source, x, y)[3] >= 128) != (texel(back, x, y)[3] == 255);
            EXPECT_EQ(0, wrong);
        }
    }
}

// The game decodes the encoder's files itself on upload: it must read every block as squish
// (the reference decoder) does, for the encoder's own blocks and for arbitrary bytes, which
// take both colour modes and every index.
TEST(DdsEncoder, GameDecodesBlocksAsTheReferenceDecoderDoes)
{
    for (auto [width, height] : {std::pair{64, 64}, std::pair{37, 23}, std::pair{2, 1}}) {
        const std::vector<uint8_t> blocks = encodeBc1(ring(width, height));
        EXPECT_EQ(decodeBc1(blocks, uint32_t(width), uint32_t(height)), decode(blocks, width, height).pixels)
            << width << "x" << height;
    }
    std::vector<uint8_t> arbitrary(16 * 16 / 2);
    uint32_t state = 12345;
    for (uint8_t& byte : arbitrary) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    EXPECT_EQ(decodeBc1(arbitrary, 16, 16), decode(arbitrary, 16, 16).pixels);
}

// A red shape on transparent texels that carry green: no mip of it may turn green or dark at
// the edge, and coverage halves the way the area does.
TEST(DdsEncoder, MipsTakeNoColourFromTransparentTexels)
{
    RgbaImage image = filled(16, 16, 0, 255, 0, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* t = texel(image, x, y);
            t[0] = 255, t[1] = 0, t[3] = 255;
        }
    std::vector<RgbaImage> chain = buildMipChain(image);
    ASSERT_EQ(5u, chain.size());
    for (size_t level = 1; level < chain.size(); ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        RgbaImage back = decode(encodeBc1(chain[level]), chain[level].width, chain[level].height);
        for (int y = 0; y < back.height; ++y)
            for (int x = 0; x < back.width; ++x) {
                const uint8_t* t = texel(back, x, y);
                if (t[3] == 0) continue;
                EXPECT_GE(t[0], 250);
                EXPECT_LE(t[1], 5);
            }
    }
    // Left half opaque, right half clear, down to 2x2; the 1x1 level is half covered and opaque.
    RgbaImage& twoByTwo = chain[3];
    EXPECT_EQ(255, texel(twoByTwo, 0, 0)[3]);
    EXPECT_EQ(0, texel(twoByTwo, 1, 0)[3]);
    EXPECT_EQ(128, chain[4].pixels[3]);
    EXPECT_EQ(255, chain[4].pixels[0]);
    EXPECT_EQ(0, chain[4].pixels[1]);
}

// Shrinking an odd size weighs each source texel by the area it covers: 3x1 to 1x1 averages
// black, white and black in linear light, not the first two texels alone.
TEST(DdsEncoder, OddSizesAverageTheWholeArea)
{
    RgbaImage image = filled(3, 1, 0, 0, 0, 255);
    texel(image, 1, 0)[0] = texel(image, 1, 0)[1] = texel(image, 1, 0)[2] = 255;
    std::vector<RgbaImage> chain = buildMipChain(image);
    ASSERT_EQ(2u, chain.size());
    ASSERT_EQ(1, chain[1].width);
    // A third of full intensity in linear light is 156 in sRGB.
    EXPECT_NEAR(156, chain[1].pixels[0], 1);
    EXPECT_EQ(255, chain[1].pixels[3]);
}
