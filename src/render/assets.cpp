// Asset loading: reads the image table, recipes and prefabs, uploads every image and the 26
// letters, lists what is missing, and releases the textures at shutdown.
#include "render/assets.h"

#include <cstdio>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "data/json5_reader.h"
#include "platform/platform.h"
#include "render/dds.h"
#include "render/text.h"

ImageTable imageTable;

namespace {

// Reading the image files is a good part of loading the assets, and needs no GL context: a
// thread reads every DDS file that the image table and the letters name while the display is
// set up. The GL loader takes a file from here once (a second key on the same path reads it
// again) and reads any file it does not find itself.
std::thread imageReader;
std::unordered_map<std::string, std::optional<DdsFile>> readImages;

void readImageFiles()
{
    std::string bytes;
    if (readFileBytes(imageTableFile, bytes)) {
        const JsonValue images = parseJsonText(bytes);
        for (const auto& [key, value] : images.members)
            if (value.kind == JsonString && !readImages.contains(value.stringValue))
                readImages.emplace(value.stringValue, readDds(value.stringValue));
    }
    std::string path = firstLetterFile;
    for (size_t i = 0; i < letterTextures.size(); ++i) {
        readImages.emplace(path, readDds(path));
        ++path[path.size() - 5];  // the letter before ".dds"
    }
}

Texture2D loadReadImage(const std::string& path)
{
    auto entry = readImages.find(path);
    if (entry == readImages.end()) return Texture2D(path);
    const std::optional<DdsFile> file = std::move(entry->second);
    readImages.erase(entry);
    return textureFromDds(file);
}

} // namespace

const TextureOps glTextureOps = {
    loadReadImage,
    [](Texture2D& texture) { texture.release(); },
};

void startReadingImages()
{
    if (!imageReader.joinable()) imageReader = std::thread(readImageFiles);
}

void finishReadingImages()
{
    if (imageReader.joinable()) imageReader.join();
}

namespace {

// One line per image key that a recipe or prefab names and the image table lacks, naming the
// first recipe or prefab that wants it.
void reportContentImageKeys(const AssetTable<JsonValue>& table, const char* what,
                            std::vector<std::string>& problems)
{
    std::unordered_set<std::string> reported;
    for (const auto& [key, owner] : imageKeysNamedBy(table, what))
        if (!findImage(key) && reported.insert(key).second)
            problems.push_back("image key \"" + key + "\" is named by " + owner + " but missing from " +
                               imageTableFile);
}

} // namespace

std::vector<std::string> loadAssets(const TextureOps& ops)
{
    std::vector<std::string> problems;

    const JsonValue images = readDataFile(imageTableFile, problems);
    if (images.kind != JsonObject && images.kind != JsonNull)
        problems.push_back(std::string(imageTableFile) + ": the root is not an object");
    for (const auto& [key, value] : images.members) {
        if (value.kind != JsonString) {
            problems.push_back(std::string(imageTableFile) + ": \"" + key + "\" is not a string path; skipped");
            continue;
        }
        // Each key gets a texture of its own, even when another key names the same file.
        Texture2D texture = ops.load(value.stringValue);
        if (texture.id == 0)
            problems.push_back("image \"" + key + "\": " + value.stringValue + " gives no texture");
        imageTable.insert_or_assign(key, texture);
    }

    fillTable(recipeTable, readDataFile(recipesFile, problems), recipesFile, problems);
    fillTable(prefabTable, readDataFile(prefabsFile, problems), prefabsFile, problems);

    std::string path = firstLetterFile;
    const size_t letterAt = path.size() - 5;  // the byte before ".dds"
    for (size_t i = 0; i < letterTextures.size(); ++i) {
        letterTextures[i] = ops.load(path);
        if (letterTextures[i].id == 0) problems.push_back("letter: " + path + " gives no texture");
        ++path[letterAt];
    }

    for (std::string_view key : codeImageKeys)
        if (!findImage(key))
            problems.push_back("image key \"" + std::string(key) + "\" is needed by the game but missing from " +
                               imageTableFile);
    reportContentImageKeys(recipeTable, "recipe", problems);
    reportContentImageKeys(prefabTable, "prefab", problems);
    return problems;
}

void releaseAssets(const TextureOps& ops)
{
    for (auto& [key, texture] : imageTable)
        if (texture.id != 0) ops.release(texture);
    imageTable.clear();
    for (Texture2D& letter : letterTextures) {
        if (letter.id != 0) ops.release(letter);
        letter.id = 0;
    }
}

void loadAssets()
{
    finishReadingImages();
    for (const std::string& problem : loadAssets(glTextureOps))
        debugLine("korvantide: %s\n", problem.c_str());
    readImages.clear();
}

void releaseAssets() { releaseAssets(glTextureOps); }

const Texture2D* findImage(std::string_view key)
{
    auto entry = imageTable.find(key);
    return entry == imageTable.end() ? nullptr : &entry->second;
}
