// DDS reading and level planning, BC1 decoding, and Texture2D's constructor that uploads the
// planned levels, decoded to RGBA8, with direct state access.
#include "render/dds.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "data/json5_reader.h"
#include "platform/gl.h"
#include "render/gpu_handles.h"

namespace {

// Takes a DDS file from bytes to a GL texture in stages: the prefix is checked and split into
// header and texel data, the header fields become a plan of complete levels, and those levels are
// decoded to RGBA8 and uploaded. Disk and memory input go through the same checkPrefix and
// fileFromPrefix, so both obey the same header rules. Decoding and uploading both follow
// planDdsLevels, which keeps their level counts and offsets in step. The functions share no
// mutable state, and the GL calls all sit in textureFromDds, so the other steps can run on a
// thread without a context.
constexpr uint32_t kMagic = 0x20534444;    // "DDS " little-endian
constexpr uint32_t kFourCcDx10 = 0x30315844;  // "DX10"
// The header offsets count from the byte after the magic, so each is 4 less than its place in the
// file: the height at 8 is file byte 12.
constexpr uint32_t kOffsetHeight = 8;
constexpr uint32_t kOffsetWidth = 12;
constexpr uint32_t kOffsetMipmapCount = 24;
constexpr uint32_t kOffsetFourCc = 80;
constexpr uint32_t kPlainDataOffset = kDdsMagicSize + kDdsHeaderSize;               // 128
constexpr uint32_t kDx10DataOffset = kPlainDataOffset + kDdsExtensionSize;         // 148

// Builds the value byte by byte, so neither the host's byte order nor the pointer's alignment
// matters. The bytes 44 44 53 20 give 0x20534444. The caller must have four readable bytes at p.
uint32_t readLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool isDx10(const uint8_t* header) { return readLe32(header + kOffsetFourCc) == kFourCcDx10; }

// File sizes beyond 32 bits are clamped; no texture of the game comes near that.
uint32_t clampSize(uint64_t size)
{
    // The limit is applied in 64 bits before narrowing; a plain cast would wrap a size just over 4
    // GiB to a tiny one.
    return uint32_t(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
}

// Checks the magic and the header's extent in the first bytes of a file; sets *dataOffset.
bool checkPrefix(std::span<const uint8_t> prefix, uint64_t fileSize, uint32_t* dataOffset,
                 std::string* error)
{
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    // The length test comes first because readLe32 has no bounds check of its own.
    if (prefix.size() < kDdsMagicSize || readLe32(prefix.data()) != kMagic)
        return fail("not a DDS file (no \"DDS \" magic)");
    if (prefix.size() < kPlainDataOffset) return fail("file ends inside the DDS header");
    *dataOffset = isDx10(prefix.data() + kDdsMagicSize) ? kDx10DataOffset : kPlainDataOffset;
    // A plain file that got this far has its 128 bytes, so this can fail just for DX10: a file of
    // 140 bytes falls short of 148, while one of exactly 148 passes with no texel data.
    if (fileSize < *dataOffset) return fail("file ends inside the DX10 extension header");
    return true;
}

// Call it after checkPrefix has accepted the same prefix: the copies read dataOffset bytes from it
// unchecked, and fileSize - dataOffset would wrap if the file were shorter. The data vector stays
// empty for the caller to fill, although dataSize is already set.
DdsFile fileFromPrefix(std::span<const uint8_t> prefix, uint64_t fileSize, uint32_t dataOffset)
{
    DdsFile file;
    std::memcpy(file.header.data(), prefix.data() + kDdsMagicSize, kDdsHeaderSize);
    if (dataOffset == kDx10DataOffset) {
        std::array<uint8_t, kDdsExtensionSize> extension{};
        std::memcpy(extension.data(), prefix.data() + kPlainDataOffset, kDdsExtensionSize);
        file.extension = extension;
    }
    file.fileSize = clampSize(fileSize);
    file.dataSize = clampSize(fileSize - dataOffset);
    return file;
}

} // namespace

std::optional<DdsFile> parseDds(std::span<const uint8_t> bytes)
{
    uint32_t dataOffset = 0;
    // The min is needed because span::first must not be asked for more than the span holds.
    if (!checkPrefix(bytes.first(std::min<size_t>(bytes.size(), kDx10DataOffset)), bytes.size(),
                     &dataOffset, nullptr))
        return std::nullopt;
    DdsFile file = fileFromPrefix(bytes, bytes.size(), dataOffset);
    auto data = bytes.subspan(dataOffset, file.dataSize);
    file.data.assign(data.begin(), data.end());
    return file;
}

namespace {

// Opens the file and reads its size and its first bytes (up to the end of a DX10 header).
struct OpenedDds {
    // After openDds the stream stands behind the prefix, not at the texel data, so a reader must
    // seek before it goes on.
    std::ifstream stream;
    uint64_t fileSize = 0;
    std::array<uint8_t, kDx10DataOffset> prefix{};
    size_t prefixSize = 0;
};

bool openDds(const std::string& path, OpenedDds& out, std::string* error)
{
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    // A folder opens like a file on Linux and reports a size that is no size at all, and
    // opening a pipe waits for a writer: only regular files are opened.
    std::error_code status;
    // The error_code overload keeps a failed lookup from throwing. A missing path passes both
    // tests below and is reported by the open, which has the system's reason.
    const std::filesystem::file_status kind = std::filesystem::status(path, status);
    if (std::filesystem::is_directory(kind)) return fail("it is a folder, not a file");
    if (std::filesystem::exists(kind) && !std::filesystem::is_regular_file(kind))
        return fail("it is not a regular file");
    // Cleared so that the message below can't pick up the error of some earlier call.
    errno = 0;
    out.stream.open(path, std::ios::binary);
    if (!out.stream) return fail("cannot open the file: " + std::generic_category().message(errno));
    out.stream.seekg(0, std::ios::end);
    const std::streamoff end = out.stream.tellg();
    // tellg gives -1 on failure; that becomes size 0, which checkPrefix then rejects for lacking
    // the magic.
    out.fileSize = end > 0 ? uint64_t(end) : 0;
    // Refused here, before readDds sizes a buffer from the file's length.
    if (out.fileSize > dataFileMaxBytes)
        return fail("it is larger than " + std::to_string(dataFileMaxBytes >> 20) + " MiB (" +
                    std::to_string(out.fileSize) + " bytes)");
    out.stream.seekg(0, std::ios::beg);
    out.prefixSize = size_t(std::min<uint64_t>(out.fileSize, kDx10DataOffset));
    out.stream.read(reinterpret_cast<char*>(out.prefix.data()), std::streamsize(out.prefixSize));
    out.prefixSize = size_t(out.stream.gcount());
    return true;
}

} // namespace

std::optional<DdsFile> readDds(const std::string& path, std::string* why)
{
    OpenedDds opened;
    if (!openDds(path, opened, why)) return std::nullopt;
    uint32_t dataOffset = 0;
    const std::span<const uint8_t> prefix(opened.prefix.data(), opened.prefixSize);
    if (!checkPrefix(prefix, opened.fileSize, &dataOffset, why)) return std::nullopt;
    DdsFile file = fileFromPrefix(prefix, opened.fileSize, dataOffset);
    // The texel data in one read, straight into its buffer.
    file.data.resize(file.dataSize);
    // A prefix read that came up short leaves the fail bit set, and with it set the seek and the
    // read would do nothing.
    opened.stream.clear();
    // The prefix read runs to byte 148, past the start of a plain file's data at 128, so without
    // going back the first 20 texel bytes would be lost.
    opened.stream.seekg(dataOffset, std::ios::beg);
    opened.stream.read(reinterpret_cast<char*>(file.data.data()), std::streamsize(file.dataSize));
    // A file that shrank while being read keeps only what arrived.
    file.dataSize = uint32_t(opened.stream.gcount());
    // Keeps data.size() equal to dataSize, which decodeDdsLevels relies on when it cuts levels out
    // of data; planDdsLevels then drops the levels that did not arrive.
    file.data.resize(file.dataSize);
    return file;
}

// Here dataSize is worked out from the file size alone, without reading the texel data.
std::optional<DdsHeaderInfo> readDdsHeader(const std::string& path, std::string* error)
{
    OpenedDds opened;
    if (!openDds(path, opened, error)) return std::nullopt;
    uint32_t dataOffset = 0;
    const std::span<const uint8_t> prefix(opened.prefix.data(), opened.prefixSize);
    if (!checkPrefix(prefix, opened.fileSize, &dataOffset, error)) return std::nullopt;
    return ddsHeaderInfo(fileFromPrefix(prefix, opened.fileSize, dataOffset));
}

// Copies the fields as stored, without judging them: a zero size or an excessive mipmap count is
// dealt with in planDdsLevels.
DdsHeaderInfo ddsHeaderInfo(const DdsFile& file)
{
    DdsHeaderInfo info;
    info.width = readLe32(file.header.data() + kOffsetWidth);
    info.height = readLe32(file.header.data() + kOffsetHeight);
    info.mipmapCount = readLe32(file.header.data() + kOffsetMipmapCount);
    info.dx10 = file.extension.has_value();
    info.fileSize = file.fileSize;
    info.dataSize = file.dataSize;
    return info;
}

uint32_t fullMipChainLength(uint32_t width, uint32_t height)
{
    // bit_width is floor(log2) + 1 for a positive value: 256 x 64 gives 9 levels, and 0 x 0 counts
    // as 1 x 1 and gives 1.
    return uint32_t(std::bit_width(std::max(width, std::max(height, 1u))));
}

// Partial blocks count as whole ones: 5 x 5 takes 2 x 2 blocks, 32 bytes, and 1 x 1 takes 8. In 64
// bits even the largest 32-bit sizes from a header can't overflow the result.
uint64_t bc1LevelSize(uint32_t width, uint32_t height)
{
    const uint64_t blocksX = std::max<uint64_t>(1, (uint64_t(width) + 3) / 4);
    const uint64_t blocksY = std::max<uint64_t>(1, (uint64_t(height) + 3) / 4);
    return blocksX * blocksY * 8;
}

std::vector<DdsLevel> planDdsLevels(const DdsHeaderInfo& info)
{
    std::vector<DdsLevel> levels;
    if (info.width == 0 || info.height == 0) return levels;
    // Files without mipmaps write 0 as their count; they still hold level 0.
    const uint32_t stored = std::max(info.mipmapCount, 1u);
    // The cap bounds the loop whatever count the header claims, and keeps the plan within the
    // levels GL accepts for that size.
    const uint32_t wanted = std::min(stored, fullMipChainLength(info.width, info.height));
    uint64_t offset = 0;
    uint32_t w = info.width;
    uint32_t h = info.height;
    for (uint32_t level = 0; level < wanted; ++level) {
        const uint64_t size = bc1LevelSize(w, h);
        // With 30 bytes of data an 8 x 4 image gets two levels: 16 bytes, then 8 for 4 x 2, and
        // the third would end at 32. Passing this test also means that size and offset fit the
        // 32-bit fields below.
        if (offset + size > info.dataSize) break;  // the rest of the data is missing
        levels.push_back({w, h, uint32_t(size), uint32_t(offset)});
        offset += size;
        // Halving rounds down and stops at 1, as GL sizes its mipmaps: 5, 2, 1.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return levels;
}

namespace {

// A 5- or 6-bit channel widened to 8 bits by repeating its top bits below it.
uint32_t widen(uint32_t value, int bits) { return (value << (8 - bits)) | (value >> (2 * bits - 8)); }

// The four RGBA colours that a block's 2-bit indices choose from.
struct Bc1Palette {
    std::array<std::array<uint8_t, 4>, 4> colours{};
};

Bc1Palette paletteOf(uint16_t c0, uint16_t c1)
{
    Bc1Palette p;
    const uint16_t ends[2] = {c0, c1};
    for (int k = 0; k < 2; ++k)
        p.colours[size_t(k)] = {uint8_t(widen(ends[k] >> 11, 5)), uint8_t(widen((ends[k] >> 5) & 63, 6)),
                                uint8_t(widen(ends[k] & 31, 5)), 255};
    for (size_t ch = 0; ch < 3; ++ch) {
        const uint32_t a = p.colours[0][ch], b = p.colours[1][ch];
        // The order of the raw 16-bit values selects the block's mode, so they must be compared
        // before widening. For channel ends 255 and 0 the first mode gives 170 and 85, the second
        // 127 and 0.
        if (c0 > c1) {
            p.colours[2][ch] = uint8_t((2 * a + b) / 3);
            p.colours[3][ch] = uint8_t((a + 2 * b) / 3);
        } else {
            p.colours[2][ch] = uint8_t((a + b) / 2);
            p.colours[3][ch] = 0;
        }
    }
    p.colours[2][3] = 255;
    p.colours[3][3] = c0 > c1 ? 255 : 0;
    return p;
}

} // namespace

std::vector<uint8_t> decodeBc1(std::span<const uint8_t> blocks, uint32_t width, uint32_t height)
{
    // This one test lets the loops below read each block without bounds checks; surplus bytes are
    // ignored.
    if (width == 0 || height == 0 || blocks.size() < bc1LevelSize(width, height)) return {};
    std::vector<uint8_t> out(size_t(width) * height * 4);
    const uint32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    for (uint32_t by = 0; by < blocksY; ++by)
        for (uint32_t bx = 0; bx < blocksX; ++bx) {
            // Blocks lie row by row, 8 bytes each: two end colours, then 32 bits of indices.
            const uint8_t* b = blocks.data() + (size_t(by) * blocksX + bx) * 8;
            const Bc1Palette palette = paletteOf(uint16_t(b[0] | b[1] << 8), uint16_t(b[2] | b[3] << 8));
            const uint32_t indices = readLe32(b + 4);
            // A level smaller than a block uses only the block's top-left texels.
            for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
                for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x) {
                    // Indices run from the lowest bits up, row by row: x = 1, y = 2 is texel 9, at
                    // bit 18.
                    const uint32_t index = (indices >> (2 * (y * 4 + x))) & 3;
                    uint8_t* texel = &out[((size_t(by) * 4 + y) * width + bx * 4 + x) * 4];
                    std::memcpy(texel, palette.colours[index].data(), 4);
                }
        }
    return out;
}

Texture2D::Texture2D(const std::string& path) : Texture2D(textureFromDds(readDds(path))) {}

// Every refusal comes before glCreateTextures, so an absent result leaves no GL object behind. On
// success the caller owns the texture and must release it through one of its handles.
Texture2D textureFromDds(const std::optional<DdsFile>& file, std::string* why, const DecodedLevels* decoded)
{
    Texture2D texture;
    auto absent = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return texture;
    };
    if (!file) return absent("the file could not be read");
    const DdsHeaderInfo info = ddsHeaderInfo(*file);
    const std::string size = std::to_string(info.width) + " x " + std::to_string(info.height);
    texture.internalFormat = kFormatRgba8;
    const std::vector<DdsLevel> plan = planDdsLevels(info);
    // Without a complete level the image stays absent (id 0).
    if (info.width == 0 || info.height == 0) return absent("the header gives a zero size (" + size + ")");
    if (plan.empty())
        return absent("truncated: level 0 of " + size + " needs " + std::to_string(bc1LevelSize(info.width, info.height)) +
                      " bytes of texel data, the file holds " + std::to_string(info.dataSize));
    // A size the driver cannot allocate would leave a texture without storage: keep it absent.
    GLint maxSize = 0;
    // maxSize starts at 0, so if the query writes nothing, every image is refused as too large.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (info.width > uint32_t(maxSize) || info.height > uint32_t(maxSize))
        return absent("too large: " + size + " is beyond the driver's largest texture, " + std::to_string(maxSize) +
                      " texels a side");
    texture.width = info.width;
    texture.height = info.height;
    texture.levels = uint8_t(plan.size());
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &name);
    texture.id = name;
    // The storage is immutable, so the level count has to be final here; the plan supplies it.
    glTextureStorage2D(name, texture.levels, texture.internalFormat, GLsizei(texture.width),
                       GLsizei(texture.height));
    // llvmpipe samples BC1 far more slowly than plain RGBA8 (it decodes blocks texel by texel
    // while sampling), so the levels go up decoded; the picture is the same.
    const bool given = decoded && decoded->levels.size() == plan.size();
    // Held in a local because upload may refer to it until the end of the function. A given set is
    // matched by its level count alone, so it must have been decoded from this same file.
    const DecodedLevels decodedHere = given ? DecodedLevels{} : decodeDdsLevels(*file);
    const DecodedLevels& upload = given ? *decoded : decodedHere;
    for (size_t level = 0; level < plan.size(); ++level)
        glTextureSubImage2D(name, GLint(level), 0, 0, GLsizei(plan[level].width), GLsizei(plan[level].height), GL_RGBA,
                            GL_UNSIGNED_BYTE, upload.levels[level].data());
    texture.opaque = upload.opaque;
    return texture;
}

// With no complete level the result has no levels and opaque stays true, so check levels before
// relying on it.
DecodedLevels decodeDdsLevels(const DdsFile& file)
{
    DecodedLevels decoded;
    for (const DdsLevel& l : planDdsLevels(ddsHeaderInfo(file))) {
        decoded.levels.push_back(decodeBc1(std::span(file.data).subspan(l.offset, l.byteSize), l.width, l.height));
        const std::vector<uint8_t>& rgba = decoded.levels.back();
        // Starts at the first alpha byte and stops at the first one below 255; from then on the
        // later levels are decoded but not scanned.
        for (size_t i = 3; decoded.opaque && i < rgba.size(); i += 4) decoded.opaque = rgba[i] == 255;
    }
    return decoded;
}
