// DDS reading and level planning: header fields, the DX10 offset, refusals of damaged files,
// which levels get uploaded for stored counts, full chains and short data, and BC1 decoding.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/json5_reader.h"
#include "render/dds.h"
#include "support/dds_fixture.h"
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ddsfixture::header;

std::vector<uint32_t> plannedSizes(uint32_t w, uint32_t h, uint32_t mips, uint32_t dataSize)
{
    DdsHeaderInfo info;
    info.width = w;
    info.height = h;
    info.mipmapCount = mips;
    info.dataSize = dataSize;
    std::vector<uint32_t> sizes;
    for (const DdsLevel& level : planDdsLevels(info)) sizes.push_back(level.byteSize);
    return sizes;
}

TEST(DdsLevels, FullChainLength)
{
    EXPECT_EQ(fullMipChainLength(1, 1), 1u);
    EXPECT_EQ(fullMipChainLength(256, 200), 9u);
    EXPECT_EQ(fullMipChainLength(1024, 1024), 11u);
    EXPECT_EQ(fullMipChainLength(3, 0), 2u);
}

TEST(DdsLevels, PlannedUploads)
{
    struct Case {
        const char* what;
        uint32_t w, h, mips, dataSize;
        std::vector<uint32_t> sizes;
    };
    const std::vector<Case> cases = {
        {"256x256, 9 stored", 256, 256, 9, 43704,
         {32768, 8192, 2048, 512, 128, 32, 8, 8, 8}},
        {"5x3 takes 2x1 blocks", 5, 3, 1, 16, {16}},
        {"one stored level", 256, 256, 1, 32768, {32768}},
        {"count 0 still holds level 0", 8, 8, 0, 32, {32}},
        {"count above the full chain", 4, 4, 12, 1000, {8, 8, 8}},
        {"data ends inside level 2", 16, 16, 5, 128 + 32 + 7, {128, 32}},
        {"data shorter than level 0", 16, 16, 5, 127, {}},
        {"no width", 0, 16, 1, 1000, {}},
        {"no height", 16, 0, 1, 1000, {}},
        // Sizes that overflow 32-bit arithmetic must not wrap into small levels.
        {"huge header, little data", 0xFFFFFFFFu, 0xFFFFFFFFu, 32, 4096, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plannedSizes(c.w, c.h, c.mips, c.dataSize), c.sizes) << c.what;
}

TEST(DdsLevels, OffsetsFollowEachOther)
{
    DdsHeaderInfo info{32, 8, 6, false, 0, 10000};
    const auto levels = planDdsLevels(info);
    ASSERT_EQ(levels.size(), 6u);
    uint32_t offset = 0;
    uint32_t w = 32, h = 8;
    for (const DdsLevel& level : levels) {
        EXPECT_EQ(level.offset, offset);
        EXPECT_EQ(level.width, w);
        EXPECT_EQ(level.height, h);
        offset += level.byteSize;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
}

TEST(DdsParse, HeaderFieldsAndData)
{
    auto bytes = header(13, 7, 3);
    ddsfixture::appendFiller(bytes, 40);
    auto file = parseDds(bytes);
    ASSERT_TRUE(file);
    const DdsHeaderInfo info = ddsHeaderInfo(*file);
    EXPECT_EQ(info.width, 13u);  // kept as stored, not rounded to blocks
    EXPECT_EQ(info.height, 7u);
    EXPECT_EQ(info.mipmapCount, 3u);
    EXPECT_FALSE(info.dx10);
    EXPECT_EQ(file->fileSize, 168u);
    EXPECT_EQ(file->dataSize, 40u);
    EXPECT_EQ(file->data.front(), bytes[128]);
}

TEST(DdsParse, Dx10DataStartsAfterTheExtension)
{
    auto bytes = header(4, 4, 1, true);
    bytes[128] = 99;  // any DXGI format: ignored
    ddsfixture::appendBlock(bytes, ddsfixture::kRed);
    auto file = parseDds(bytes);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->extension.has_value());
    EXPECT_EQ(file->dataSize, 8u);
    EXPECT_EQ(file->data[0], 0x00);
    EXPECT_EQ(file->data[1], 0xF8);
    EXPECT_EQ(planDdsLevels(ddsHeaderInfo(*file)).size(), 1u);
}

TEST(DdsParse, DamagedFilesGiveNoRecord)
{
    auto good = header(4, 4, 1);
    auto badMagic = good;
    badMagic[3] = 'X';
    auto dx10Cut = header(4, 4, 1, true);
    dx10Cut.resize(140);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"three bytes", {'D', 'D', 'S'}},
        {"wrong magic", badMagic},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
        {"extension cut short", dx10Cut},
    };
    for (const auto& [what, bytes] : cases) EXPECT_FALSE(parseDds(bytes)) << what;
    EXPECT_TRUE(parseDds(good)) << "header only, no data";
}

TEST(DdsFiles, ReadFromDiskMatchesMemory)
{
    const auto dir = std::filesystem::temp_directory_path() / ("korvantide_test_dds_" + std::to_string(::getpid()));
    auto bytes = header(8, 8, 4, true);
    ddsfixture::appendFiller(bytes, 32 + 8 + 8 + 8);
    const std::string path = ddsfixture::writeFile(dir / "ok.dds", bytes);
    auto fromDisk = readDds(path);
    auto fromMemory = parseDds(bytes);
    ASSERT_TRUE(fromDisk && fromMemory);
    EXPECT_EQ(fromDisk->header, fromMemory->header);
    EXPECT_EQ(fromDisk->extension, fromMemory->extension);
    EXPECT_EQ(fromDisk->data, fromMemory->data);
    EXPECT_EQ(fromDisk->fileSize, fromMemory->fileSize);

    auto info = readDdsHeader(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->dataSize, 56u);
    EXPECT_TRUE(info->dx10);

    std::string error;
    EXPECT_FALSE(readDdsHeader((dir / "missing.dds").string(), &error));
    EXPECT_EQ(error, "cannot open the file: No such file or directory");
    EXPECT_FALSE(readDds((dir / "missing.dds").string()));
    const std::string junk = ddsfixture::writeFile(dir / "junk.dds", {'P', 'N', 'G', '!', 0});
    EXPECT_FALSE(readDdsHeader(junk, &error));
    EXPECT_NE(error.find("magic"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

// BC1 blocks decoded by hand: end colours widened from 5:6:5, the in-between colours of both
// modes, transparent black, a level that ends inside its blocks, and data that falls short.
TEST(DdsDecode, Bc1Blocks)
{
    auto block = [](uint16_t c0, uint16_t c1, uint32_t indices) {
        return std::vector<uint8_t>{uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
                                    uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16),
                                    uint8_t(indices >> 24)};
    };
    using Texel = std::array<uint8_t, 4>;
    auto texelAt = [](const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y) {
        Texel t;
        std::copy_n(&rgba[(size_t(y) * width + x) * 4], 4, t.begin());
        return t;
    };
    // Indices 0, 1, 2, 3 in the first four texels (the first row), the rest 0.
    const uint32_t firstRow = 0b11100100;
    // colour0 (31, 0, 16) > colour1 (0, 63, 1): four colours, thirds rounded down.
    const uint16_t a = (31 << 11) | 16, b = (63 << 5) | 1;
    const auto four = decodeBc1(block(a, b, firstRow), 4, 4);
    EXPECT_EQ(texelAt(four, 4, 0, 0), (Texel{255, 0, 132, 255}));
    EXPECT_EQ(texelAt(four, 4, 1, 0), (Texel{0, 255, 8, 255}));
    EXPECT_EQ(texelAt(four, 4, 2, 0), (Texel{170, 85, 90, 255}));
    EXPECT_EQ(texelAt(four, 4, 3, 0), (Texel{85, 170, 49, 255}));
    EXPECT_EQ(texelAt(four, 4, 3, 3), (Texel{255, 0, 132, 255}));
    // colour0 <= colour1: the half-way colour and transparent black.
    const auto three = decodeBc1(block(b, a, firstRow), 4, 4);
    EXPECT_EQ(texelAt(three, 4, 2, 0), (Texel{127, 127, 70, 255}));
    EXPECT_EQ(texelAt(three, 4, 3, 0), (Texel{0, 0, 0, 0}));
    // 5 x 3: two blocks side by side, of which the second gives only its first column.
    std::vector<uint8_t> two = block(a, a, 0);
    const auto second = block(b, b, 0);
    two.insert(two.end(), second.begin(), second.end());
    const auto narrow = decodeBc1(two, 5, 3);
    ASSERT_EQ(narrow.size(), 5u * 3u * 4u);
    EXPECT_EQ(texelAt(narrow, 5, 3, 2), (Texel{255, 0, 132, 255}));
    EXPECT_EQ(texelAt(narrow, 5, 4, 2), (Texel{0, 255, 8, 255}));
    EXPECT_TRUE(decodeBc1(two, 9, 4).empty()) << "three blocks needed, two given";
    EXPECT_TRUE(decodeBc1(two, 0, 4).empty());
}

// Files that give no texture say why; a folder or an oversized file is refused before any
// texel data is read (a folder reports a size of gigabytes).
TEST(DdsFiles, NoTextureSaysWhy)
{
    const auto dir = std::filesystem::temp_directory_path() / ("korvantide_test_dds_why_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "folder.dds");
    auto big = header(64, 64, 1);
    const std::string bigPath = ddsfixture::writeFile(dir / "big.dds", big);
    std::filesystem::resize_file(bigPath, dataFileMaxBytes + 1);
    auto zero = header(0, 16, 1);
    ddsfixture::appendFiller(zero, 64);
    auto cut = header(16, 16, 1);
    ddsfixture::appendFiller(cut, 100);
    const std::string cutPath = ddsfixture::writeFile(dir / "cut.dds", cut);

    struct Case {
        std::string path;
        std::string why;
    };
    std::vector<Case> unreadable = {
        {(dir / "folder.dds").string(), "it is a folder, not a file"},
        {bigPath, "it is larger than 64 MiB (67108865 bytes)"},
        {ddsfixture::writeFile(dir / "short.dds", {'D', 'D', 'S', ' ', 1}), "file ends inside the DDS header"},
    };
#ifndef _WIN32  // Windows file systems hold no named pipes
    const std::string pipe = (dir / "pipe.dds").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    unreadable.push_back({pipe, "it is not a regular file"});  // opening it would wait for a writer
#endif
    for (const Case& c : unreadable) {
        std::string why;
        EXPECT_FALSE(readDds(c.path, &why)) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
    }

    // Files that read but hold no complete level: the reasons come before any GL call.
    std::string why;
    EXPECT_EQ(textureFromDds(parseDds(zero), &why).id, 0u);
    EXPECT_EQ(why, "the header gives a zero size (0 x 16)");
    EXPECT_EQ(textureFromDds(readDds(cutPath), &why).id, 0u);
    EXPECT_EQ(why, "truncated: level 0 of 16 x 16 needs 128 bytes of texel data, the file holds 100");
    std::filesystem::remove_all(dir);
}

} // namespace
