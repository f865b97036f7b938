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
#include "headless_assets.h"
#include "lab.h"
#include "world/scene.h"
#include "world/world_registry.h"

namespace {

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

    loadHeadlessAssets("korvantide-lab scene");
    if (args.size() == 3 && !replaceRecipesAndPrefabs("korvantide-lab scene", args[1], args[2])) return 1;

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
