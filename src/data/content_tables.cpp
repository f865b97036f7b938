// The recipe and prefab tables, the reading of data files and the image keys that content names.
#include "data/content_tables.h"

#include "data/json5_reader.h"
#include "data/message_text.h"

RecipeTable recipeTable;
PrefabTable prefabTable;

JsonValue readDataFile(const char* path, std::vector<std::string>& problems)
{
    std::string problem;
    JsonValue root = readJsonFile(path, problem);
    // A non-empty text is the only sign of failure here; the root is returned either way, null
    // when the file could not be read.
    if (!problem.empty()) problems.push_back(std::move(problem));
    return root;
}

void fillTable(AssetTable<JsonValue>& table, const JsonValue& root, const char* path,
               std::vector<std::string>& problems)
{
    table.clear();
    if (root.kind != JsonObject) {
        // A null root adds no line here: an unreadable or empty file also gives null, and
        // readDataFile has already listed that problem.
        if (root.kind != JsonNull) problems.push_back(std::string(path) + ": the root is not an object");
        return;
    }
    for (const auto& [name, value] : root.members) table.insert_or_assign(name, value);
}

namespace {

// Walks the value depth first, passing `owner` down unchanged, so a key nested several levels deep
// is still reported under its top-level recipe or prefab.
void collectImageKeys(const JsonValue& value, const std::string& owner,
                      std::vector<std::pair<std::string, std::string>>& keys)
{
    if (value.kind == JsonObject) {
        for (const auto& [name, member] : value.members) {
            // An "imageKey" that is not a string is searched like any other member: {"imageKey":
            // {"imageKey": "a"}} yields "a", while a number yields nothing.
            if (name == "imageKey" && member.kind == JsonString)
                keys.emplace_back(member.stringValue, owner);
            else
                collectImageKeys(member, owner, keys);
        }
    } else if (value.kind == JsonArray) {
        for (const JsonValue& element : value.elements) collectImageKeys(element, owner, keys);
    }
}

} // namespace

std::vector<std::pair<std::string, std::string>> imageKeysNamedBy(const AssetTable<JsonValue>& table,
                                                                  const char* what)
{
    std::vector<std::pair<std::string, std::string>> keys;
    // Repeated keys are kept, one pair per use, in the hash table's unspecified order.
    for (const auto& [name, value] : table) collectImageKeys(value, std::string(what) + " \"" + clipped(name) + "\"", keys);
    return keys;
}
