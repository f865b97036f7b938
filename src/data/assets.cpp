// Asset loading: reads the image table, recipes and prefabs, uploads every image and the 26
// letters, lists what is missing, and releases the textures at shutdown.
#include "data/assets.h"

#include <cstdio>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "data/json5_reader.h"
#include "data/message_text.h"
#include "render/dds.h"
#include "render/text.h"

ImageTable imageTable;
RecipeTable recipeTable;
PrefabTable prefabTable;

namespace {

// Reading the image files is a good part of loading the assets, and needs no GL context: a
// thread reads every DDS file that the image table and the letters name while the display is
// set up. The GL loader takes a file from here once (a second key on the same path reads it
// again) and reads any file it does not find itself.
std::thread imageReader;
// A file read ahead, or why it could not be.
struct ReadImage {
    std::optional<DdsFile> file;
    std::string why;
};
std::unordered_map<std::string, ReadImage> readImages;

ReadImage readImage(const std::string& path)
{
    ReadImage image;
    image.file = readDds(path, &image.why);
    return image;
}

void readImageFiles()
{
    std::string bytes;
    if (readFileBytes(imageTableFile, bytes)) {
        const JsonValue images = parseJsonText(bytes);
        for (const auto& [key, value] : images.members)
            if (value.kind == JsonString && !readImages.contains(value.stringValue))
                readImages.emplace(value.stringValue, readImage(value.stringValue));
    }
    std::string path = firstLetterFile;
    for (size_t i = 0; i < letterTextures.size(); ++i) {
        readImages.emplace(path, readImage(path));
        ++path[path.size() - 5];  // the letter before ".dds"
    }
}

Texture2D loadReadImage(const std::string& path, std::string& whyNone)
{
    auto entry = readImages.find(path);
    ReadImage image = entry == readImages.end() ? readImage(path) : std::move(entry->second);
    if (entry != readImages.end()) readImages.erase(entry);
    // The reader's reason when the file could not be read, else the upload's.
    whyNone = image.why;
    return textureFromDds(image.file, image.file ? &whyNone : nullptr);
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

// Reads a data file whole and parses it. A file that cannot be read, or that stops with a
// reader error, adds a line to `problems`; a malformed file still gives what was read before
// the error, as loadJsonFile would.
JsonValue readDataFile(const char* path, std::vector<std::string>& problems)
{
    std::string problem;
    JsonValue root = readJsonFile(path, problem);
    if (!problem.empty()) problems.push_back(std::move(problem));
    return root;
}

// Copies the root object's members into a name table; any other root gives an empty table.
void fillTable(AssetTable<JsonValue>& table, const JsonValue& root, const char* path,
               std::vector<std::string>& problems)
{
    table.clear();
    if (root.kind != JsonObject) {
        if (root.kind != JsonNull) problems.push_back(std::string(path) + ": the root is not an object");
        return;
    }
    for (const auto& [name, value] : root.members) table.insert_or_assign(name, value);
}

// Every string member named "imageKey" anywhere inside `value`, with the name of the recipe
// or prefab that holds it.
void collectImageKeys(const JsonValue& value, const std::string& owner,
                      std::vector<std::pair<std::string, std::string>>& keys)
{
    if (value.kind == JsonObject) {
        for (const auto& [name, member] : value.members) {
            if (name == "imageKey" && member.kind == JsonString)
                keys.emplace_back(member.stringValue, owner);
            else
                collectImageKeys(member, owner, keys);
        }
    } else if (value.kind == JsonArray) {
        for (const JsonValue& element : value.elements) collectImageKeys(element, owner, keys);
    }
}

void reportDataImageKeys(const AssetTable<JsonValue>& table, const char* what,
                         std::vector<std::string>& problems)
{
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& [name, value] : table) collectImageKeys(value, std::string(what) + " \"" + clipped(name) + "\"", keys);
    // One line per missing key, naming the first recipe or prefab that wants it.
    std::unordered_set<std::string> reported;
    for (const auto& [key, owner] : keys)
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
    reportDataImageKeys(recipeTable, "recipe", problems);
    reportDataImageKeys(prefabTable, "prefab", problems);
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
        std::fprintf(stderr, "korvantide: %s\n", problem.c_str());
    readImages.clear();
}

void releaseAssets() { releaseAssets(glTextureOps); }

const Texture2D* findImage(std::string_view key)
{
    auto entry = imageTable.find(key);
    return entry == imageTable.end() ? nullptr : &entry->second;
}
