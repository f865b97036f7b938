// Texture2D from DDS files in a real context: the levels allocated and uploaded (decoded to
// RGBA8) for whole, short, over-counted and uncounted files, the DX10 layout, whether a
// texture counts as opaque, and absent textures.
#include <gtest/gtest.h>

#include <filesystem>

#include "render/dds.h"
#include "render/gpu_handles.h"
#include "support/dds_fixture.h"
#include "support/gl_context.h"
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ddsfixture::header;

// Gives each test its own scratch folder for the DDS files it writes; the files are removed with
// the folder after every test, so names need to differ only within one test.
class DdsTexture : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_GL_CONTEXT();
        // The process id keeps test processes running at the same time from deleting each other's
        // files.
        dir = fs::temp_directory_path() / ("korvantide_gl_dds_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        return ddsfixture::writeFile(dir / name, bytes);
    }
    fs::path dir;
};

// One level of a texture read back as RGBA8, rows in the order they were uploaded.
std::vector<uint8_t> decodedLevel(const Texture2D& t, GLint level, uint32_t width, uint32_t height)
{
    // Four bytes per texel. The buffer's size is also passed to GL, which refuses the read if the
    // level is larger; the texels then stay zero and the caller's comparison shows it.
    std::vector<uint8_t> texels(size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(t.id, level, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(texels.size()), texels.data());
    return texels;
}

GLint levelParameter(const Texture2D& t, GLint level, GLenum what)
{
    // Stays 0 if GL rejects the query, for example for a level that does not exist.
    GLint value = 0;
    glGetTextureLevelParameteriv(t.id, level, what, &value);
    return value;
}

TEST_F(DdsTexture, LevelsAllocatedAndUploaded)
{
    struct Case {
        const char* what;
        uint32_t w, h, stored;
        size_t dataBytes;
        uint8_t levels;
    };
    // A BC1 block covers 4x4 texels in 8 bytes, with partial blocks rounded up: 5x3 takes 2x1
    // blocks, 16 bytes. The nine levels from 256x256 down to 1x1 add up to 32768 + 8192 + 2048 +
    // 512 + 128 + 32 + 8 + 8 + 8 = 43704. For 16x16, level 2 needs 8 bytes but finds 4, so two
    // levels remain; 100 bytes do not even fill level 0's 128.
    const std::vector<Case> cases = {
        {"256x256, nine stored", 256, 256, 9, 43704, 9},
        {"256x256, one stored", 256, 256, 1, 32768, 1},
        {"5x3, sizes kept", 5, 3, 1, 16, 1},
        {"count 0 still shows", 16, 8, 0, 64, 1},
        {"count above the chain", 8, 8, 30, 32 + 8 + 8 + 8 + 800, 4},
        {"data short of level 2", 16, 16, 5, 128 + 32 + 4, 2},
        {"file cut inside level 0", 16, 16, 5, 100, 0},
    };
    for (const Case& c : cases) {
        auto bytes = header(c.w, c.h, c.stored);
        ddsfixture::appendFiller(bytes, c.dataBytes);
        Texture2D t(file("case.dds", bytes));
        EXPECT_EQ(t.levels, c.levels) << c.what;
        // With no complete level there is no GL texture, so the queries below would have nothing
        // to ask about.
        if (c.levels == 0) {
            EXPECT_EQ(t.id, 0u) << c.what;
            EXPECT_EQ(t.width, 0u) << c.what;
            continue;
        }
        ASSERT_NE(t.id, 0u) << c.what;
        EXPECT_EQ(t.width, c.w) << c.what;
        EXPECT_EQ(t.height, c.h) << c.what;
        EXPECT_EQ(t.internalFormat, uint32_t(GL_RGBA8));
        EXPECT_EQ(levelParameter(t, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8) << c.what;
        // Immutable storage has a fixed level count, so this shows that only levels with data were
        // allocated: 2 rather than the 5 the header claims in the short 16x16 case.
        GLint immutableLevels = 0;
        glGetTextureParameteriv(t.id, GL_TEXTURE_IMMUTABLE_LEVELS, &immutableLevels);
        EXPECT_EQ(immutableLevels, c.levels) << c.what;
        EXPECT_EQ(levelParameter(t, 0, GL_TEXTURE_WIDTH), GLint(c.w)) << c.what;
        // Every uploaded level holds the file's blocks of that level, decoded.
        const DdsHeaderInfo info{c.w, c.h, c.stored, false, 0, uint32_t(c.dataBytes)};
        const auto plan = planDdsLevels(info);
        for (size_t level = 0; level < plan.size(); ++level) {
            const DdsLevel& l = plan[level];
            // Level offsets count from the start of the texel data, which follows the 128 bytes of
            // magic and header.
            EXPECT_EQ(decodedLevel(t, GLint(level), l.width, l.height),
                      decodeBc1(std::span(bytes).subspan(128 + l.offset, l.byteSize), l.width, l.height))
                << c.what << " level " << level;
        }
        t.release();
    }
}

TEST_F(DdsTexture, Dx10FilesReadTheirDataAfterTheExtension)
{
    auto bytes = header(4, 4, 1, true);
    ddsfixture::appendBlock(bytes, ddsfixture::kGreen);
    Texture2D t(file("dx10.dds", bytes));
    ASSERT_NE(t.id, 0u);
    // The DX10 extension adds 20 bytes, so the block starts at 128 + 20 = 148.
    EXPECT_EQ(decodedLevel(t, 0, 4, 4), decodeBc1(std::span(bytes).subspan(148), 4, 4));
    t.release();
}

TEST_F(DdsTexture, OpaqueOnlyWhenEveryTexelOfEveryLevelIs)
{
    struct Case {
        const char* what;
        std::vector<int> level0, level1;  // blocks of an 8x4 image and of its 4x2 level; -1 transparent
        bool opaque;
    };
    const Case cases[] = {
        {"solid everywhere", {ddsfixture::kRed, ddsfixture::kBlue}, {ddsfixture::kGreen}, true},
        {"a hole in level 0", {ddsfixture::kRed, -1}, {ddsfixture::kGreen}, false},
        {"a hole only in level 1", {ddsfixture::kRed, ddsfixture::kBlue}, {-1}, false},
    };
    for (const Case& c : cases) {
        auto bytes = header(8, 4, 2);
        // Level 0's two blocks must go in before level 1's single one, since the file stores its
        // levels from largest to smallest.
        for (const auto* level : {&c.level0, &c.level1})
            for (int block : *level) ddsfixture::appendBlock(bytes, uint16_t(block < 0 ? 0 : block), block < 0);
        Texture2D t(file("opaque.dds", bytes));
        ASSERT_EQ(t.levels, 2) << c.what;
        EXPECT_EQ(t.opaque, c.opaque) << c.what;
        t.release();
    }
}

TEST_F(DdsTexture, MissingOrDamagedFilesGiveAnAbsentTexture)
{
    auto notDds = header(4, 4, 1);
    notDds[0] = 'X';
    ddsfixture::appendBlock(notDds, ddsfixture::kRed);
    auto tooBig = header(1u << 20, 4, 1);  // beyond any GL texture size
    // 2^20 x 4 texels are 2^18 blocks in one row. Supplying all of them leaves the size as the
    // only reason to refuse the file.
    ddsfixture::appendFiller(tooBig, (1u << 18) * 8);
    // All files are written before the loop loads any, so each needs its own name.
    const std::pair<std::string, const char*> cases[] = {
        {(dir / "nothing.dds").string(), "cannot open the file: No such file or directory"},
        {file("bad.dds", notDds), "not a DDS file"},
        {file("short.dds", std::vector<uint8_t>(60, 0)), "not a DDS file"},
        {file("huge.dds", tooBig), "too large: 1048576 x 4 is beyond the driver's largest texture"},
    };
    for (const auto& [path, reason] : cases) {
        Texture2D t(path);
        EXPECT_EQ(t.id, 0u) << path;
        EXPECT_EQ(t.levels, 0) << path;
        // The reason, from the reader or from the upload.
        std::string why;
        // The texture built from a path shows only that it is absent, so the two steps are
        // repeated here to obtain the text.
        std::optional<DdsFile> read = readDds(path, &why);
        if (read) {
            EXPECT_EQ(textureFromDds(read, &why).id, 0u) << path;
        }
        // Matches the start of the text only; an empty reason fails too.
        EXPECT_EQ(why.rfind(reason, 0), 0u) << path << ": " << why;
    }
}

TEST_F(DdsTexture, CommittedFixturesLoad)
{
    const std::string fixtures = KORVANTIDE_FIXTURE_DIR "/dds/";
    struct Case {
        const char* name;
        uint32_t w, h;
        uint8_t levels;
    };
    // A full chain for 8x8 has 4 levels (8, 4, 2, 1); 16x16 would have 5, of which the truncated
    // file yields 2.
    const Case cases[] = {{"full_chain_8x8.dds", 8, 8, 4}, {"truncated_16x16.dds", 16, 16, 2},
                          {"no_mipmap_count_5x3.dds", 5, 3, 1}};
    for (const Case& c : cases) {
        Texture2D t(fixtures + c.name);
        EXPECT_NE(t.id, 0u) << c.name;
        EXPECT_EQ(t.width, c.w) << c.name;
        EXPECT_EQ(t.height, c.h) << c.name;
        EXPECT_EQ(t.levels, c.levels) << c.name;
        t.release();
    }
}

} // namespace
