// Header-only textures and table replacement for the programs that assemble levels headless.
#include "headless_assets.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "data/json5_reader.h"
#include "render/assets.h"
#include "render/dds.h"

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

bool loadTable(const char* program, AssetTable<JsonValue>& table, const char* path)
{
    std::string bytes;
    if (!readFileBytes(path, bytes)) {
        std::fprintf(stderr, "%s: cannot read %s\n", program, path);
        return false;
    }
    table.clear();
    for (auto& [name, value] : parseJsonText(bytes).members) table[name] = value;
    return true;
}

} // namespace

void loadHeadlessAssets(const char* program)
{
    // Problems of the data folder (a missing image, say) change what the objects look like:
    // show them, on stderr, apart from the program's output.
    for (const std::string& problem : loadAssets(headerOnlyOps)) {
        std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
    }
}

bool replaceRecipesAndPrefabs(const char* program, const char* recipes, const char* prefabs)
{
    return loadTable(program, recipeTable, recipes) && loadTable(program, prefabTable, prefabs);
}
