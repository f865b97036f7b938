// The data folder the build produced: every image the game and its content name is there and
// loads, every DDS is BC1 with its complete mip chain, and the letters fit together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "data/json5_reader.h"
#include "render/assets.h"
#include "render/dds.h"
#include "render/text.h"

namespace fs = std::filesystem;

namespace {

const fs::path dataDir = KORVANTIDE_DATA_DIR;

// Textures made the way Texture2D(path) makes them, minus the upload: absent unless the file
// reads as a DDS with at least one complete level.
const TextureOps readerOps = {
    [](const std::string& path, std::string& whyNone) {
        std::optional<DdsFile> file = readDds(path, &whyNone);
        if (!file) return Texture2D();
        DdsHeaderInfo info = ddsHeaderInfo(*file);
        std::vector<DdsLevel> plan = planDdsLevels(info);
        static uint32_t nextId = 0;
        return plan.empty() ? Texture2D() : Texture2D(++nextId, kFormatBc1Rgba, info.width, info.height, uint8_t(plan.size()));
    },
    [](Texture2D& texture) { texture.id = 0; },
};

void collectImageKeys(const JsonValue& value, std::set<std::string>& keys)
{
    for (const auto& [name, member] : value.members) {
        if (name == "imageKey" && member.kind == JsonString) keys.insert(member.stringValue);
        collectImageKeys(member, keys);
    }
    for (const JsonValue& element : value.elements) collectImageKeys(element, keys);
}

}  // namespace

// Start-up on the shipped data finds every file, every image the code, recipes and prefabs
// name, and every letter, so it reports nothing. The level's images are in the table too.
TEST(ShippedData, LoadsWithoutAProblem)
{
    ASSERT_TRUE(fs::exists(dataDir / imageTableFile)) << "build the data first: ninja data";
    const fs::path previous = fs::current_path();
    fs::current_path(dataDir);
    std::vector<std::string> problems = loadAssets(readerOps);

    std::set<std::string> sceneKeys;
    collectImageKeys(loadJsonFile("scene.json5"), sceneKeys);
    for (const std::string& key : sceneKeys) EXPECT_NE(nullptr, findImage(key)) << "scene.json5 names " << key;

    releaseAssets(readerOps);
    fs::current_path(previous);
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
}

// Every DDS in the data folder is BC1 without the DX10 extension, stores the full chain, and
// holds exactly the bytes its levels need.
TEST(ShippedData, EveryDdsIsBc1WithItsFullChain)
{
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dataDir)) {
        if (entry.path().extension() != ".dds") continue;
        ++files;
        SCOPED_TRACE(entry.path().string());
        std::optional<DdsFile> file = readDds(entry.path().string());
        ASSERT_TRUE(file);
        EXPECT_EQ(0, std::memcmp(file->header.data() + 80, "DXT1", 4));
        DdsHeaderInfo info = ddsHeaderInfo(*file);
        EXPECT_FALSE(info.dx10);
        EXPECT_EQ(fullMipChainLength(info.width, info.height), info.mipmapCount);
        uint64_t bytes = 0;
        for (uint32_t w = info.width, h = info.height, level = 0; level < info.mipmapCount; ++level) {
            bytes += bc1LevelSize(w, h);
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
        EXPECT_EQ(bytes, info.dataSize);
        EXPECT_EQ(info.mipmapCount, planDdsLevels(info).size());
    }
    EXPECT_GE(files, 26 + int(codeImageKeys.size()));
}

// The 26 letters stand on one baseline, so they share a height; their widths follow the
// letters, so I is narrow and W wide.
TEST(ShippedData, LettersShareAHeightAndVaryInWidth)
{
    std::vector<DdsHeaderInfo> letters;
    for (char c = 'A'; c <= 'Z'; ++c) {
        std::optional<DdsHeaderInfo> info =
            readDdsHeader((dataDir / "AssetsCompressed/Font" / (std::string(1, c) + ".dds")).string());
        ASSERT_TRUE(info) << c;
        letters.push_back(*info);
    }
    for (const DdsHeaderInfo& info : letters) EXPECT_EQ(letters[0].height, info.height);
    EXPECT_LT(letters['I' - 'A'].width * 3 / 2, letters['W' - 'A'].width);
}

// A variant's own pictures share the proportions of the plain zombie's, so a variant drawn with
// them keeps its size, and the simulation (which sizes sprites by their images) is unchanged.
TEST(ShippedData, VariantPicturesKeepThePlainZombiesProportions)
{
    const std::pair<std::string, std::string> pairs[] = {
        {"zombieBanana", "zombie"},
        {"zombieBananaDeath0", "zombieDeath0"},
        {"zombieBananaDeath1", "zombieDeath1"},
        {"zombieBananaDeath2", "zombieDeath2"},
        {"zombieBananaDeath3", "zombieDeath3"},
    };
    const fs::path images = dataDir / "AssetsCompressed/Images";
    for (const auto& [variant, plain] : pairs) {
        std::optional<DdsHeaderInfo> a = readDdsHeader((images / (variant + ".dds")).string());
        std::optional<DdsHeaderInfo> b = readDdsHeader((images / (plain + ".dds")).string());
        ASSERT_TRUE(a && b) << variant << " or " << plain;
        EXPECT_EQ(uint64_t(a->width) * b->height, uint64_t(b->width) * a->height) << variant << " vs " << plain;
    }
}
