// Scene assembly: turning recipes, prefabs and the level file into world objects. A recipe
// entry creates one object from the RecipeTable and layers the entry's own members on top; a
// prefab entry places every object of a PrefabTable entry with an offset and per-tag
// overrides, recursively. Created objects are queued into the registry's pendingAdd.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/json_value.h"

class Object;
struct WorldRegistry;

// Creates the object that an object value describes: "_type" names the class, the other
// members are its properties. Null when value is not an object, "_type" is not a string naming
// a class, or the class cannot be created.
std::unique_ptr<Object> createObjectFromJson(const JsonValue& value);

// Tag -> the objects filed under it, in insertion order. Refers to the objects without owning
// them (the registry owns them from the moment they are queued). Tags keep the order in which
// they were first seen, so assembly does the same thing in every build.
struct TagMap {
    std::vector<std::pair<std::string, std::vector<Object*>>> entries;

    std::vector<Object*>& operator[](const std::string& tag);
    const std::vector<Object*>* find(const std::string& tag) const;
};

// An entry that assembly left out, and why: `where` names the entry by its index, inside the
// prefabs that contain it (e.g. `entry 4 > prefab "fight" entry 1`).
struct SkippedEntry {
    std::string where;
    std::string why;
};

// Creates every object that the array `entries` describes, recursively through prefabs, and
// queues them into registry.pendingAdd in creation order. Entries that name an unknown recipe
// or prefab, whose recipe creates nothing, whose prefab is not an array, that are neither
// recipe nor prefab entries, or that would place a prefab inside itself are skipped and appended to `skipped` when given.
TagMap assembleEntries(const JsonValue& entries, WorldRegistry& registry,
                       std::vector<SkippedEntry>* skipped = nullptr);

inline constexpr const char* sceneFile = "scene.json5";

// Builds the level into the world registry: reads "scene.json5", assembles it and commits. A
// file that cannot be read or parsed, a root that is no array and each skipped entry are
// reported on the debug output, one line each.
void loadScene();
