// Asset loading with texture operations that stand in for the GPU: which files become which
// textures, what is reported, and that shutdown releases every texture once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/assets.h"
#include "render/text.h"

namespace fs = std::filesystem;

namespace {

// Every load gets a fresh texture name, except paths containing "broken", which give none
// (as a missing or damaged DDS file does).
std::vector<std::string> loadedPaths;
std::vector<uint32_t> releasedIds;
uint32_t nextId = 0;

const TextureOps fakeOps = {
    [](const std::string& path, std::string& whyNone) {
        loadedPaths.push_back(path);
        if (path.find("broken") != std::string::npos) {
            whyNone = "the file is broken";
            return Texture2D();
        }
        return Texture2D(++nextId, kFormatBc1Rgba, 64, 32, 7);
    },
    [](Texture2D& texture) {
        releasedIds.push_back(texture.id);
        texture.id = 0;
    },
};

std::string allCodeKeys()
{
    std::string members;
    for (std::string_view key : codeImageKeys)
        members += "  " + std::string(key) + ": 'AssetsCompressed/Images/" + std::string(key) + ".dds',\n";
    return members;
}

// Runs each test in a data folder of its own, written by the test; the tables start empty.
class AssetLoading : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::path(testing::TempDir()) / ("korvantide_assets_" +
               std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        previous = fs::current_path();
        fs::current_path(dir);
        loadedPaths.clear();
        releasedIds.clear();
        releaseAssets(fakeOps);
        recipeTable.clear();
        prefabTable.clear();
        releasedIds.clear();
        nextId = 0;
    }
    void TearDown() override
    {
        releaseAssets(fakeOps);
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    static int linesContaining(const std::vector<std::string>& lines, const std::string& part)
    {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }

    fs::path dir, previous;
};

}  // namespace

TEST_F(AssetLoading, CompleteDataLoadsEveryImageAndReportsNothing)
{
    write("images_compressed.json5", "{\n" + allCodeKeys() + "  hut: 'AssetsCompressed/Images/hut.dds'}\n");
    write("recipes.json5", "{zombie: {_type: 'Zombie', imageKey: 'zombie'}}");
    write("prefabs.json5", "{camp: [{recipe: 'zombie', imageKey: 'hut'}]}");
    EXPECT_EQ(std::vector<std::string>(), loadAssets(fakeOps));
    EXPECT_EQ(codeImageKeys.size() + 1, imageTable.size());
    EXPECT_EQ(1u, recipeTable.size());
    EXPECT_EQ(1u, prefabTable.size());
    ASSERT_NE(nullptr, findImage("hut"));
    EXPECT_EQ(64u, findImage("hut")->width);
    EXPECT_EQ(nullptr, findImage("Hut")) << "keys are compared byte for byte";
    EXPECT_EQ(nullptr, findImage("hut "));
}

// The letters are the 26 font files A to Z, in that order, after the images.
TEST_F(AssetLoading, LettersAreTheFontFilesAToZInOrder)
{
    loadAssets(fakeOps);
    ASSERT_EQ(26u, loadedPaths.size());
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ("AssetsCompressed/Font/" + std::string(1, char('A' + i)) + ".dds", loadedPaths[size_t(i)]);
        EXPECT_EQ(uint32_t(i + 1), letterTextures[size_t(i)].id);
    }
}

// A key written twice keeps the path written last (and loads only that); two keys naming one
// file get a texture each, and shutdown releases both.
TEST_F(AssetLoading, RepeatedKeysAndSharedPaths)
{
    write("images_compressed.json5",
          "{logo: 'first.dds', logo: 'second.dds', sunset: 'same.dds', sunsetCopy: 'same.dds'}");
    loadAssets(fakeOps);
    EXPECT_EQ(3u, imageTable.size());
    EXPECT_EQ(std::vector<std::string>({"second.dds", "same.dds", "same.dds"}),
              std::vector<std::string>(loadedPaths.begin(), loadedPaths.begin() + 3));
    uint32_t a = findImage("sunset")->id, b = findImage("sunsetCopy")->id;
    EXPECT_NE(a, b);

    releaseAssets(fakeOps);
    EXPECT_EQ(29u, releasedIds.size()) << "3 images and 26 letters, each once";
    EXPECT_EQ(1, std::count(releasedIds.begin(), releasedIds.end(), a));
    EXPECT_EQ(1, std::count(releasedIds.begin(), releasedIds.end(), b));
    EXPECT_TRUE(imageTable.empty());
    for (const Texture2D& letter : letterTextures) EXPECT_EQ(0u, letter.id);
    EXPECT_EQ(nullptr, findImage("sunset"));
}

// Each fault is one line, the good parts still load, and a texture that failed is neither
// released nor mistaken for a present one.
TEST_F(AssetLoading, ProblemsAreReportedOneLineEach)
{
    write("images_compressed.json5",
          "{logo: 'broken.dds', sunset: 12, btnX: 'AssetsCompressed/Images/btnX.dds', bad: [1]}");
    write("recipes.json5", "[1, 2]");
    write("prefabs.json5",
          "{camp: [{imageKey: 'tent'}, {children: [{imageKey: 'tent'}, {imageKey: 'btnX'}]}]}");
    std::vector<std::string> problems = loadAssets(fakeOps);

    EXPECT_EQ(1, linesContaining(problems, "\"logo\": broken.dds gives no texture: the file is broken"));
    EXPECT_EQ(1, linesContaining(problems, "\"sunset\" is not a string path; skipped"));
    EXPECT_EQ(1, linesContaining(problems, "\"bad\" is not a string path; skipped"));
    EXPECT_EQ(nullptr, findImage("sunset"));
    EXPECT_EQ(nullptr, findImage("bad"));
    ASSERT_NE(nullptr, findImage("btnX"));
    EXPECT_EQ(1, linesContaining(problems, "recipes.json5: the root is not an object"));
    EXPECT_TRUE(recipeTable.empty());
    EXPECT_EQ(1, linesContaining(problems, "\"tent\" is named by prefab \"camp\""));
    // Every code key but btnX is missing; logo is in the table but has no texture.
    EXPECT_EQ(int(codeImageKeys.size()) - 2, linesContaining(problems, "is needed by the game"));
    EXPECT_EQ(3 + 1 + 1 + codeImageKeys.size() - 2, problems.size());

    releaseAssets(fakeOps);
    EXPECT_EQ(std::count(releasedIds.begin(), releasedIds.end(), 0u), 0);
}

// Missing files are reported by name and reason; a malformed one by its place, and it keeps
// what was read before the error; an empty one says so. Quoted values are cut short.
TEST_F(AssetLoading, MissingAndMalformedDataFiles)
{
    write("images_compressed.json5", "{logo: 'logo.dds',\n sunset 'sunset.dds'}");
    write("prefabs.json5", "");
    std::vector<std::string> problems = loadAssets(fakeOps);
    EXPECT_EQ(1, linesContaining(problems, "recipes.json5: cannot open it: No such file or directory"));
    EXPECT_EQ(1, linesContaining(problems, "prefabs.json5: the file is empty"));
    EXPECT_EQ(1, linesContaining(problems,
                                 "images_compressed.json5:2:21: Expected ':' instead of '}'. (kept what came before)"));
    EXPECT_NE(nullptr, findImage("logo"));
    EXPECT_TRUE(recipeTable.empty());
    EXPECT_TRUE(prefabTable.empty());

    fs::remove(dir / "images_compressed.json5");
    releaseAssets(fakeOps);
    problems = loadAssets(fakeOps);
    EXPECT_EQ(1, linesContaining(problems, "images_compressed.json5: cannot open it: No such file or directory"));
    EXPECT_TRUE(imageTable.empty());

    // A key of 100000 bytes is quoted as 80 and a mark.
    write("images_compressed.json5", "{" + std::string(100000, 'k') + ": 7}");
    releaseAssets(fakeOps);
    problems = loadAssets(fakeOps);
    EXPECT_EQ(1, linesContaining(problems, "\"" + std::string(80, 'k') + "...\" is not a string path"));
    for (const std::string& line : problems) EXPECT_LT(line.size(), 300u) << line.substr(0, 300);
}
