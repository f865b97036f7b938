// Scene assembly: recipes, prefabs and the level file into world objects.
#include "world/scene.h"

#include <algorithm>
#include <cstdio>

#include "data/content_tables.h"
#include "data/json5_reader.h"
#include "data/message_text.h"
#include "platform/platform.h"
#include "world/object.h"
#include "world/world_registry.h"

// Linear search, then an append when the tag is new. Adding a tag may reallocate entries, so a
// reference obtained earlier must not be kept across a call that can add one.
std::vector<Object*>& TagMap::operator[](const std::string& tag)
{
    for (auto& [name, objects] : entries) {
        if (name == tag) return objects;
    }
    return entries.emplace_back(tag, std::vector<Object*>{}).second;
}

// A found list can still be empty, because assemble files an entry's tag before it knows whether
// the entry creates anything.
const std::vector<Object*>* TagMap::find(const std::string& tag) const
{
    for (const auto& [name, objects] : entries) {
        if (name == tag) return &objects;
    }
    return nullptr;
}

std::unique_ptr<Object> createObjectFromJson(const JsonValue& value)
{
    if (value.kind != JsonObject) return nullptr;
    const JsonValue& typeValue = value.get("_type");
    if (typeValue.kind != JsonString) return nullptr;
    auto it = typeIdByName.find(std::string_view(typeValue.stringValue));
    if (it == typeIdByName.end()) return nullptr;
    // The name "Invalid" passes the lookup above, but its factory slot is null, so the next check
    // is what rejects it.
    ObjectFactory factory = objectFactories[typeIndex(it->second)];
    if (!factory) return nullptr;
    std::unique_ptr<Object> object = factory();
    // The factory has already set the class defaults, so a property the description leaves out
    // keeps its default.
    object->load(value.members);
    return object;
}

namespace {

// Far beyond any real level; a chain of distinct prefabs longer than this would only run the
// recursion towards the end of the stack.
constexpr size_t maxPrefabDepth = 64;

// One Assembly serves the whole recursion. Each nested assemble call shares prefabStack and where,
// so whatever an entry adds to them must be undone before the next entry is read.
struct Assembly {
    WorldRegistry& registry;
    std::vector<SkippedEntry>* skipped;
    // The prefabs being assembled, outermost first: a prefab that appears here again would
    // place itself forever.
    std::vector<std::string> prefabStack;
    // Where the entries being assembled sit, for messages: "" at the level, otherwise e.g.
    // `entry 4 > prefab "fight" `.
    std::string where;

    void skip(size_t index, std::string why)
    {
        // A non-empty where already ends in a space, so the index can follow it directly.
        if (skipped) skipped->push_back({where + "entry " + std::to_string(index), std::move(why)});
    }

    // The prefab entry's "offset": an array of exactly two elements whose first is a number;
    // the second sets y only when it is a number too. Anything else places without moving.
    static Vec2 readOffset(const JsonValue& entry)
    {
        Vec2 offset{0.0, 0.0};
        const JsonValue& value = entry.get("offset");
        if (value.kind != JsonArray || value.elements.size() != 2) return offset;
        auto number = [](const JsonValue& v, double& out) {
            if (v.kind == JsonInt) out = double(v.intValue);
            else if (v.kind == JsonDouble) out = v.doubleValue;
            else return false;
            return true;
        };
        // A failed conversion leaves its output untouched: [2, "a"] gives (2, 0), while ["a", 2]
        // gives (0, 0).
        if (!number(value.elements[0], offset.x)) return {0.0, 0.0};
        number(value.elements[1], offset.y);
        return offset;
    }

    // Returns the objects of this level of entries together with those of the prefabs nested in
    // it. A faulty entry is skipped on its own and the loop goes on with the next.
    TagMap assemble(const JsonValue& entries)
    {
        TagMap result;
        if (entries.kind != JsonArray) return result;

        for (size_t index = 0; index < entries.elements.size(); ++index) {
            const JsonValue& entry = entries.elements[index];
            const JsonValue& tagValue = entry.get("tag");
            std::string tag = tagValue.kind == JsonString ? tagValue.stringValue : std::string();
            // Fixes the tag's place in the order even if the entry is skipped below. For a prefab
            // entry this list gains nothing by itself, since the prefab's objects are filed under
            // their inner tags.
            result[tag];

            const JsonValue& recipeName = entry.get("recipe");
            // A string "recipe" decides the case: a "prefab" in the same entry is then ignored,
            // even when the recipe is unknown.
            if (recipeName.kind == JsonString) {
                auto recipe = recipeTable.find(recipeName.stringValue);
                if (recipe == recipeTable.end()) {
                    skip(index, "no recipe \"" + clipped(recipeName.stringValue) + "\"");
                    continue;
                }
                std::unique_ptr<Object> object = createObjectFromJson(recipe->second);
                if (!object) {
                    skip(index, "recipe \"" + clipped(recipeName.stringValue) + "\" creates nothing (its \"_type\" names no class)");
                    continue;
                }
                // Every member of the entry is offered to the object; its values win over the
                // recipe's.
                object->load(entry.members);
                // The registry takes ownership here; the map keeps the plain pointer so that
                // enclosing prefab entries can still move and override the object.
                result[tag].push_back(queueAdd(registry, std::move(object)));
                continue;
            }

            const JsonValue& prefabName = entry.get("prefab");
            if (prefabName.kind != JsonString) {
                skip(index, "neither a string \"recipe\" nor a string \"prefab\"");
                continue;
            }
            // The clipped name is for messages only. The table lookup and the self-placement test
            // use the full string.
            const std::string name = clipped(prefabName.stringValue);
            auto prefab = prefabTable.find(prefabName.stringValue);
            if (prefab == prefabTable.end()) {
                skip(index, "no prefab \"" + name + "\"");
                continue;
            }
            if (prefab->second.kind != JsonArray) {
                skip(index, "prefab \"" + name + "\" is not an array of entries");
                continue;
            }
            // Only enclosing prefabs count. With A > B on the stack another A is refused, but two
            // A entries side by side are fine because the first is popped before the second is
            // read.
            if (std::find(prefabStack.begin(), prefabStack.end(), prefabName.stringValue) != prefabStack.end()) {
                skip(index, "prefab \"" + name + "\" places itself");
                continue;
            }
            // Sizes 0 to 63 pass, so 64 prefabs can nest and a 65th is skipped.
            if (prefabStack.size() >= maxPrefabDepth) {
                skip(index, "prefabs nest deeper than " + std::to_string(maxPrefabDepth));
                continue;
            }

            std::string outerWhere = where;
            where += "entry " + std::to_string(index) + " > prefab \"" + name + "\" ";
            prefabStack.push_back(prefabName.stringValue);
            TagMap inner = assemble(prefab->second);
            prefabStack.pop_back();
            where = std::move(outerWhere);

            // Applied after the inner entries are complete, so offsets add up from the inside out:
            // an object at (1, 0) in a prefab offset by (10, 0), itself inside one offset by (5,
            // 1), ends at (16, 1).
            Vec2 offset = readOffset(entry);
            const JsonMembers* overrides = entry.findObject("overrides");
            for (auto& [innerTag, objects] : inner.entries) {
                std::vector<Object*>& target = result[innerTag];
                const JsonMembers* values = overrides ? overrides->findObject(innerTag) : nullptr;
                for (Object* object : objects) {
                    object->position += offset;
                    // Loading after the move means that a "position" among the overrides replaces
                    // the moved position instead of adding to it. Overrides of an outer prefab
                    // load later still and win over these.
                    if (values) object->load(*values);
                    target.push_back(object);
                }
            }
        }
        return result;
    }
};

} // namespace

TagMap assembleEntries(const JsonValue& entries, WorldRegistry& registry, std::vector<SkippedEntry>* skipped)
{
    // Aggregate initialisation, so the values must follow the order in which Assembly declares its
    // fields.
    Assembly assembly{registry, skipped, {}, {}};
    return assembly.assemble(entries);
}

void loadScene()
{
    std::string problem;
    JsonValue level = readJsonFile(sceneFile, problem);
    // Reporting does not end the load: assemble turns any root that is not an array into an empty
    // map, and the commit below still runs.
    if (!problem.empty()) debugLine("korvantide: %s\n", problem.c_str());
    if (level.kind != JsonArray && level.kind != JsonNull)
        debugLine("korvantide: %s: the root is not an array of entries; the level is empty\n", sceneFile);
    std::vector<SkippedEntry> skipped;
    assembleEntries(level, worldRegistry, &skipped);
    for (const SkippedEntry& entry : skipped) {
        debugLine("korvantide: %s: %s skipped: %s\n", sceneFile, entry.where.c_str(), entry.why.c_str());
    }
    // Committed once, after the whole level is assembled, so objects enter the world with their
    // offsets and overrides already applied.
    commitPending(worldRegistry);
}
