// Asset loading: reads the image table, recipes and prefabs, uploads every image and the 26
// letters, lists what is missing, and releases the textures at shutdown.
#include "render/assets.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "data/json5_reader.h"
#include "data/message_text.h"
#include "platform/platform.h"
#include "render/dds.h"
#include "render/text.h"

ImageTable imageTable;

namespace {

// Reading the image files and decoding their levels is a good part of loading the assets, and
// needs no GL context: a thread reads and decodes every DDS file that the image table and the
// letters name while the display is set up. The GL loader takes a file from here once (a second
// key on the same path reads it again) and reads any file it does not find itself.
std::thread imageReader;
// A file read ahead with its levels decoded for the upload, or why it could not be read.
struct ReadImage {
    std::optional<DdsFile> file;
    DecodedLevels decoded;
    std::string why;
};
std::unordered_map<std::string, ReadImage> readImages;
// Threads that read and decode together, the reading thread included.
constexpr unsigned imageReaderThreads = 4;

ReadImage readImage(const std::string& path)
{
    ReadImage image;
    image.file = readDds(path, &image.why);
    if (image.file) image.decoded = decodeDdsLevels(*image.file);
    return image;
}

void readImageFiles()
{
    std::vector<std::string> paths;
    std::string bytes;
    if (readFileBytes(imageTableFile, bytes)) {
        const JsonValue images = parseJsonText(bytes);
        for (const auto& [key, value] : images.members)
            if (value.kind == JsonString) paths.push_back(value.stringValue);
    }
    std::string path = firstLetterFile;
    for (size_t i = 0; i < letterTextures.size(); ++i) {
        paths.push_back(path);
        ++path[path.size() - 5];  // the letter before ".dds"
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    // Decoding is most of the work: a few threads share the files, each taking the next one.
    std::vector<ReadImage> read(paths.size());
    std::atomic<size_t> next = 0;
    auto work = [&] {
        for (size_t i = next++; i < paths.size(); i = next++) read[i] = readImage(paths[i]);
    };
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < imageReaderThreads; ++i) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
    for (size_t i = 0; i < paths.size(); ++i) readImages.emplace(paths[i], std::move(read[i]));
}

Texture2D loadReadImage(const std::string& path, std::string& whyNone)
{
    auto entry = readImages.find(path);
    ReadImage image = entry == readImages.end() ? readImage(path) : std::move(entry->second);
    if (entry != readImages.end()) readImages.erase(entry);
    // The reader's reason when the file could not be read, else the upload's.
    whyNone = image.why;
    return textureFromDds(image.file, image.file ? &whyNone : nullptr, &image.decoded);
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
            problems.push_back("image key \"" + clipped(key) + "\" is named by " + owner + " but missing from " +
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
            problems.push_back(std::string(imageTableFile) + ": \"" + clipped(key) + "\" is not a string path; skipped");
            continue;
        }
        // Each key gets a texture of its own, even when another key names the same file.
        std::string whyNone;
        Texture2D texture = ops.load(value.stringValue, whyNone);
        if (texture.id == 0)
            problems.push_back("image \"" + clipped(key) + "\": " + clipped(value.stringValue) + " gives no texture: " +
                               whyNone);
        imageTable.insert_or_assign(key, texture);
    }

    fillTable(recipeTable, readDataFile(recipesFile, problems), recipesFile, problems);
    fillTable(prefabTable, readDataFile(prefabsFile, problems), prefabsFile, problems);

    std::string path = firstLetterFile;
    const size_t letterAt = path.size() - 5;  // the byte before ".dds"
    for (size_t i = 0; i < letterTextures.size(); ++i) {
        std::string whyNone;
        letterTextures[i] = ops.load(path, whyNone);
        if (letterTextures[i].id == 0) problems.push_back("letter: " + path + " gives no texture: " + whyNone);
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
