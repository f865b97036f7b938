// Builds DDS files in memory for tests: a header with the given size, mipmap count and FourCC,
// and BC1 texel data made of solid-colour or transparent blocks.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ddsfixture {

inline void putLe32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

// The 128-byte prefix (magic and header), plus the 20-byte extension when dx10.
inline std::vector<uint8_t> header(uint32_t width, uint32_t height, uint32_t mipmapCount,
                                   bool dx10 = false)
{
    std::vector<uint8_t> bytes(dx10 ? 148 : 128, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    putLe32(bytes, 4, 124);           // header size (not read, written like a real file)
    putLe32(bytes, 4 + 8, height);
    putLe32(bytes, 4 + 12, width);
    putLe32(bytes, 4 + 24, mipmapCount);
    putLe32(bytes, 4 + 72, 32);       // pixel format size
    putLe32(bytes, 4 + 76, 4);        // DDPF_FOURCC
    std::memcpy(bytes.data() + 4 + 80, dx10 ? "DX10" : "DXT1", 4);
    if (dx10) putLe32(bytes, 128, 71);  // DXGI_FORMAT_BC1_UNORM
    return bytes;
}

// One BC1 block: an opaque solid RGB565 colour, or fully transparent.
inline void appendBlock(std::vector<uint8_t>& bytes, uint16_t rgb565, bool transparent = false)
{
    // Opaque: colour0 > colour1 selects four-colour mode, indices 0 pick colour0 (a black
    // colour0 == colour1 == 0 picks black in three-colour mode, also opaque).
    // Transparent: colour0 <= colour1 and every index 3.
    const uint16_t c0 = transparent ? 0 : rgb565;
    const uint16_t c1 = transparent ? 0xFFFF : 0;
    const uint32_t indices = transparent ? 0xFFFFFFFFu : 0;
    const uint8_t block[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
                              uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16),
                              uint8_t(indices >> 24)};
    bytes.insert(bytes.end(), block, block + 8);
}

// `count` bytes of filler texel data.
inline void appendFiller(std::vector<uint8_t>& bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) bytes.push_back(uint8_t(i * 7 + 1));
}

inline std::string writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

inline constexpr uint16_t kRed = 0xF800;
inline constexpr uint16_t kGreen = 0x07E0;
inline constexpr uint16_t kBlue = 0x001F;
inline constexpr uint16_t kWhite = 0xFFFF;

} // namespace ddsfixture
