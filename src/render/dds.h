// DDS files: reading the header and texel data of a BC1 file, and planning which mipmap
// levels can be uploaded. Nothing here needs a GL context; Texture2D(path) (gpu_handles.h)
// uploads the planned levels.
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
// Uploads the complete BC1 levels of a file already read, as Texture2D(path) does; no file
// gives id 0. Needs the GL context. When a file gives no texture, `why` (when given) gets the
// reason: a zero size, texel data too short for level 0, or a size beyond the driver's limit.
Texture2D textureFromDds(const std::optional<DdsFile>& file, std::string* why = nullptr);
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
