// korvantide-lab scene FILE [RECIPES PREFABS]: assembles FILE as a level, as the game does, and
// prints every object it creates, one line each in creation order: the object's saved
// properties, compact as the writer writes them. Then one line per entry that was skipped and
// why. Run it in the data folder: the image table comes from there (only the DDS headers are
// read, so sprite sizes taken from image proportions come out as in the game, without a
// window), and so do the recipes and prefabs unless RECIPES and PREFABS name other files.
#include <cstdio>
#include <string>
#include <vector>

#include "data/json5_reader.h"
#include "data/json_writer.h"
#include "lab.h"
#include "render/assets.h"
#include "render/dds.h"
#include "world/scene.h"
#include "world/world_registry.h"

namespace {

// A texture with the size and level count that uploading the file would give, and a made-up
// non-zero name: nothing here draws, only the proportions and "is there an image" matter.
Texture2D headerTexture(const std::string& path, std::string& whyNone)
{
    static uint32_t nextName = 1;
    std::optional<DdsHeaderInfo> info = readDdsHeader(path, &whyNone);
    if (!info) return Texture2D();
    std::vector<DdsLevel> levels = planDdsLevels(*info);
    if (levels.empty()) {
        whyNone = "no complete level in the file";
        return Texture2D();
    }
    return Texture2D(nextName++, kFormatBc1Rgba, info->width, info->height, uint8_t(levels.size()));
}

void forgetTexture(Texture2D& texture) { texture.id = 0; }

const TextureOps headerOnlyOps = {headerTexture, forgetTexture};

// Replaces a table with the members of a file's root object, as start-up does.
bool loadTable(AssetTable<JsonValue>& table, const char* path)
{
    std::string bytes;
    if (!readFileBytes(path, bytes)) {
        std::fprintf(stderr, "korvantide-lab scene: cannot read %s\n", path);
        return false;
    }
    table.clear();
    for (auto& [name, value] : parseJsonText(bytes).members) table[name] = value;
    return true;
}

int runScene(std::span<char*> args)
{
    if (args.size() != 1 && args.size() != 3) {
        std::fprintf(stderr, "usage: korvantide-lab scene FILE [RECIPES PREFABS]\n");
        return 2;
    }
    std::string bytes;
    if (!readFileBytes(args[0], bytes)) {
        std::fprintf(stderr, "korvantide-lab scene: cannot read %s\n", args[0]);
        return 1;
    }

    // Problems of the data folder (a missing image, say) change what the objects look like:
    // show them, on stderr, apart from the listing.
    for (const std::string& problem : loadAssets(headerOnlyOps)) {
        std::fprintf(stderr, "korvantide-lab scene: %s\n", problem.c_str());
    }
    if (args.size() == 3 && !(loadTable(recipeTable, args[1]) && loadTable(prefabTable, args[2]))) return 1;

    std::vector<SkippedEntry> skipped;
    assembleEntries(parseJsonText(bytes), worldRegistry, &skipped);
    std::vector<Object*> created;
    for (const auto& object : worldRegistry.pendingAdd) created.push_back(object.get());
    commitPending(worldRegistry);

    std::string line;
    for (Object* object : created) {
        line.clear();
        writeJson(object->save(), line, "", 0);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    for (const SkippedEntry& entry : skipped) {
        std::printf("skipped %s: %s\n", entry.where.c_str(), entry.why.c_str());
    }
    clearWorld(worldRegistry);
    return 0;
}

LabVerb sceneVerb{"scene", "FILE [RECIPES PREFABS]",
                  "assemble FILE as a level and print each object's saved properties", runScene};

} // namespace
