// DDS files: reading the header and texel data of a BC1 file, planning which mipmap levels can
// be uploaded, and decoding BC1 blocks. Nothing here needs a GL context but textureFromDds;
// Texture2D(path) (gpu_handles.h) uploads the planned levels.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/gpu_handles.h"

inline constexpr uint32_t kDdsMagicSize = 4;
inline constexpr uint32_t kDdsHeaderSize = 124;
inline constexpr uint32_t kDdsExtensionSize = 20;

// A file read into memory: the 124 header bytes, the DX10 extension when the FourCC says so,
// and the texel data (all stored levels, level 0 first).
struct DdsFile {
    std::array<uint8_t, kDdsHeaderSize> header{};
    std::optional<std::array<uint8_t, kDdsExtensionSize>> extension;
    uint32_t fileSize = 0;
    uint32_t dataSize = 0;
    std::vector<uint8_t> data;
};

// The header fields the system uses, plus where the texel data lies.
struct DdsHeaderInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipmapCount = 0;  // as stored: 0 for files written without mipmaps
    bool dx10 = false;
    uint32_t fileSize = 0;
    uint32_t dataSize = 0;     // bytes of texel data actually present
};

// One level that would be uploaded: its size in texels, its BC1 byte size and where its bytes
// start in the texel data.
struct DdsLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t byteSize = 0;
    uint32_t offset = 0;
};

// Reads the whole file (header, extension, texel data). None when the file cannot be opened,
// is no regular file, is larger than any texture of the game can be (dataFileMaxBytes), does
// not start with "DDS ", or ends inside its header; `why` (when given) then says which.
std::optional<DdsFile> readDds(const std::string& path, std::string* why = nullptr);
// The same from bytes in memory.
std::optional<DdsFile> parseDds(std::span<const uint8_t> bytes);

// Reads only the header and the file size (no texel data). On failure `error` (when given)
// gets a one-line reason.
std::optional<DdsHeaderInfo> readDdsHeader(const std::string& path, std::string* error = nullptr);

// The planned levels of a file decoded to RGBA8, level 0 first, and whether every texel of
// them is opaque. Needs no GL context, so that a loading thread can do it ahead of the upload.
struct DecodedLevels {
    std::vector<std::vector<uint8_t>> levels;
    bool opaque = true;
};
DecodedLevels decodeDdsLevels(const DdsFile& file);

// Uploads the complete BC1 levels of a file already read, decoded to RGBA8, as Texture2D(path)
// does, and notes whether every texel is opaque; no file gives id 0. Needs the GL context.
// When a file gives no texture, `why` (when given) gets the reason: a zero size, texel data too
// short for level 0, or a size beyond the driver's limit.
// `decoded`, when given and holding every planned level, is uploaded instead of decoding again.
Texture2D textureFromDds(const std::optional<DdsFile>& file, std::string* why = nullptr,
                         const DecodedLevels* decoded = nullptr);
// The header fields of a file already read.
DdsHeaderInfo ddsHeaderInfo(const DdsFile& file);

// Number of levels of a full mipmap chain: floor(log2(max(width, height, 1))) + 1.
uint32_t fullMipChainLength(uint32_t width, uint32_t height);
// Bytes of one BC1 level: 8 per 4x4 block, at least one block each way.
uint64_t bc1LevelSize(uint32_t width, uint32_t height);

// The levels to upload: as many as the file stores (a count of 0 means one level), no more
// than a full chain, and only those whose bytes are all present in the texel data. Empty when
// the image has no size or not even level 0 is complete.
std::vector<DdsLevel> planDdsLevels(const DdsHeaderInfo& info);

// One BC1 level decoded to RGBA8, four bytes a texel, rows in the order the blocks hold them
// (the first row first), as GL decodes BC1: each end colour widened from 5:6:5 by repeating
// its top bits; when colour0 > colour1 two colours at one and two thirds between them
// (rounded down), otherwise the half-way colour and transparent black. Empty when the blocks
// are fewer than the size needs or the size is zero.
std::vector<uint8_t> decodeBc1(std::span<const uint8_t> blocks, uint32_t width, uint32_t height);
