// The content tables: recipes and prefabs by name, as parsed from "recipes.json5" and
// "prefabs.json5", filled once at start-up (render/assets.h loads them with the images) and
// read-only afterwards; and the reading of data files with their problems listed.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/json_value.h"

// Hashes std::string and std::string_view alike, so lookups by view allocate nothing.
struct AssetNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// Name (compared byte for byte) -> T.
template <typename T>
using AssetTable = std::unordered_map<std::string, T, AssetNameHash, std::equal_to<>>;

// Recipe or prefab name -> its value.
using RecipeTable = AssetTable<JsonValue>;
using PrefabTable = AssetTable<JsonValue>;

extern RecipeTable recipeTable;
extern PrefabTable prefabTable;

inline constexpr const char* recipesFile = "recipes.json5";
inline constexpr const char* prefabsFile = "prefabs.json5";

// Reads a data file whole and parses it. A file that cannot be read, or that stops with a
// reader error, adds a line to `problems`; a malformed file still gives what was read before
// the error, as loadJsonFile would.
JsonValue readDataFile(const char* path, std::vector<std::string>& problems);

// Replaces the table's entries with the root object's members; any other root empties it (and
// a root that is neither an object nor null adds a line to `problems`).
void fillTable(AssetTable<JsonValue>& table, const JsonValue& root, const char* path,
               std::vector<std::string>& problems);

// Every string member named "imageKey" anywhere inside the table's values, with the recipe or
// prefab that holds it, named as `what` "name" (e.g. recipe "zombie").
std::vector<std::pair<std::string, std::string>> imageKeysNamedBy(const AssetTable<JsonValue>& table,
                                                                  const char* what);
