// Fuzz target for scene assembly: the input is a JSON5 document. An object with the members
// "recipes", "prefabs" and "level" supplies all three; anything else is assembled as the level
// with a small fixed set of recipes and prefabs. Every created object is committed, saved and
// loaded again into a fresh object of its class, whose save must read the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/content_tables.h"
#include "data/json5_reader.h"
#include "data/json_writer.h"
#include "world/scene.h"
#include "world/world_registry.h"

namespace {

void fillTable(AssetTable<JsonValue>& table, const JsonValue& source)
{
    table.clear();
    for (const auto& [name, value] : source.members) table[name] = value;
}

const JsonValue fixedRecipes = parseJsonText(R"({
    box: { _type: "Object" }, player: { _type: "Player" }, zombie: { _type: "Zombie" },
    weapon: { _type: "Pineapple" }, arena: { _type: "Arena" }, sign: { _type: "ResortSign" },
    nothing: { _type: "Invalid" },
})");
const JsonValue fixedPrefabs = parseJsonText(R"({
    one: [ { recipe: "box", tag: "t" } ],
    two: [ { prefab: "one", offset: [1, 2] }, { recipe: "zombie", tag: "z" } ],
    self: [ { prefab: "self" } ],
})");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JsonValue input = parseJsonText(std::string_view(reinterpret_cast<const char*>(data), size));
    const JsonValue* level = &input;
    if (input.kind == JsonObject && input.contains("recipes") && input.contains("prefabs") &&
        input.contains("level")) {
        fillTable(recipeTable, input.get("recipes"));
        fillTable(prefabTable, input.get("prefabs"));
        level = input.find("level");
    } else {
        fillTable(recipeTable, fixedRecipes);
        fillTable(prefabTable, fixedPrefabs);
    }

    std::vector<SkippedEntry> skipped;
    assembleEntries(*level, worldRegistry, &skipped);
    commitPending(worldRegistry);
    forEachObject(worldRegistry, [](Object& object) {
        JsonValue saved = object.save();
        std::unique_ptr<Object> copy = objectFactories[typeIndex(object.typeId())]();
        copy->load(saved.members);
        // Compared as text: a NaN property is a faithful copy but never equal to itself.
        if (jsonText(copy->save(), "") != jsonText(saved, "")) std::abort();
    });
    clearWorld(worldRegistry);
    return 0;
}
