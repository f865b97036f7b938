// Scene assembly: recipe entries layered on their recipes, prefabs with offsets and tag
// overrides (nested too), the entries that are skipped, and the game's own level files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "data/content_tables.h"
#include "data/json5_reader.h"
#include "support/files.h"
#include "world/arena.h"
#include "world/camera.h"
#include "world/scene.h"
#include "world/walkers.h"
#include "world/world_registry.h"
#include "world/zombies.h"

namespace {

// Recipe and prefab tables for one test, emptied again afterwards.
class Scene : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both tables are global, so the fixture fills them afresh before each test. The box sits
        // at (1, 1) rather than the origin, so a test can tell an offset that was added from a
        // position that was replaced. "loop" and "broken" pair a bad entry with a good one, to
        // show that the good one survives.
        setTables(R"({
            box: { _type: "Object", position: [1, 1], size: [2, 2] },
            zombie: { _type: "Zombie", health: 4, searchRadius: 9 },
            nothing: { _type: "Invalid" },
            unknown: { _type: "Boat" },
        })",
                  R"({
            single: [ { recipe: "box", tag: "b" } ],
            pair: [ { recipe: "box", tag: "a", position: [0, 0] }, { recipe: "zombie", tag: "z" } ],
            inner: [ { recipe: "box", tag: "deep" } ],
            outer: [ { prefab: "inner", offset: [10, 0], overrides: { deep: { size: [3, 3] } } } ],
            loop: [ { recipe: "box" }, { prefab: "loop" } ],
            broken: [ { recipe: "nope" }, { recipe: "box", tag: "ok" } ],
            notAList: { recipe: "box" },
        })");
    }
    void TearDown() override
    {
        // Most tests leave their objects uncommitted, so the pending list is emptied as well as
        // the world.
        clearWorld(registry);
        registry.pendingAdd.clear();
        recipeTable.clear();
        prefabTable.clear();
    }

    static void setTables(std::string_view recipes, std::string_view prefabs)
    {
        // Clearing first keeps names from an earlier test from resolving in this one.
        recipeTable.clear();
        prefabTable.clear();
        for (auto& [name, value] : parseJsonText(recipes).members) recipeTable[name] = value;
        for (auto& [name, value] : parseJsonText(prefabs).members) prefabTable[name] = value;
    }

    // Leaves the new objects uncommitted in registry.pendingAdd, where pending() reads them in
    // creation order. Reports of bad entries go to skipped, and the returned map leads from a tag
    // to the objects that carry it.
    TagMap assemble(std::string_view level) { return assembleEntries(parseJsonText(level), registry, &skipped); }

    // An index past the end throws from at() and fails the test, where operator[] would read out
    // of bounds.
    Object& pending(size_t i) { return *registry.pendingAdd.at(i); }

    WorldRegistry registry;
    std::vector<SkippedEntry> skipped;
};

} // namespace

TEST_F(Scene, RecipeEntryLayersItsMembersOverTheRecipe)
{
    TagMap tags = assemble(R"([
        { recipe: "zombie", prefab: "pair", position: [5, 6], tag: "first" },
        { recipe: "box" },
    ])");
    // "prefab" beside "recipe" is ignored: one object from the recipe.
    ASSERT_EQ(registry.pendingAdd.size(), 2u);
    auto& zombie = static_cast<Zombie&>(pending(0));
    EXPECT_EQ(zombie.typeId(), TypeId::Zombie);
    EXPECT_EQ(zombie.position, (Vec2{5, 6}));  // the entry wins
    EXPECT_EQ(zombie.health, 4);                // from the recipe
    EXPECT_EQ(zombie.attackDelay, 0.3);         // in neither: the class default
    EXPECT_EQ(pending(1).position, (Vec2{1, 1}));
    ASSERT_NE(tags.find("first"), nullptr);
    EXPECT_EQ(tags.find("first")->front(), &zombie);
    // The second entry gives no tag, yet its object can still be found in the map.
    EXPECT_EQ(tags.find("")->front(), &pending(1));
    EXPECT_TRUE(skipped.empty());
}

TEST_F(Scene, PrefabOffsets)
{
    // Each offset is applied to the box at (1, 1), so [2, 3] gives (3, 4). A bare number, a wrong
    // element count or a non-number in first place leaves the box where it was. A non-number in
    // second place costs just that half: [2, "x"] still moves x to 3.
    struct Case {
        const char* offset;
        Vec2 position;
    };
    const Case cases[] = {
        {"[2, 3]", {3, 4}}, {"[2]", {1, 1}},       {"2", {1, 1}},         {"[2, \"x\"]", {3, 1}},
        {"[\"x\", 2]", {1, 1}}, {"[2, 3, 4]", {1, 1}}, {"[0.5, -1.5]", {1.5, -0.5}},
    };
    for (const Case& c : cases) {
        // The offset text is spliced in unquoted, so the parser sees it as a JSON value of
        // whatever kind the case spells out.
        std::string level = std::string(R"([{ prefab: "single", offset: )") + c.offset + " }]";
        assemble(level);
        ASSERT_EQ(registry.pendingAdd.size(), 1u) << c.offset;
        EXPECT_EQ(pending(0).position, c.position) << c.offset;
        // All cases share one registry; without this the next case would find two objects and
        // pending(0) would be the old one.
        registry.pendingAdd.clear();
    }
}

TEST_F(Scene, OverridesAddressInnerTagsOnly)
{
    TagMap tags = assemble(R"([
        { prefab: "pair", tag: "ignored", overrides: { a: { size: [5, 5], position: [7, 7] }, z: 3 } },
    ])");
    ASSERT_EQ(registry.pendingAdd.size(), 2u);
    EXPECT_EQ(pending(0).size, (Vec2{5, 5}));
    // The override beats the position that "pair" itself gives its box, (0, 0), which in turn had
    // replaced the recipe's (1, 1).
    EXPECT_EQ(pending(0).position, (Vec2{7, 7}));
    // The zombie recipe sets no size, so a default-constructed Zombie supplies the expected value.
    EXPECT_EQ(pending(1).size, Zombie().size);  // "z" is not an object: no override
    // The prefab's objects keep their inner tags; the entry's own tag only gets an empty list.
    EXPECT_EQ(tags.find("a")->size(), 1u);
    // The unusable override does not cost the zombie its place: it is built and tagged as usual.
    EXPECT_EQ(tags.find("z")->size(), 1u);
    EXPECT_TRUE(tags.find("ignored")->empty());
}

TEST_F(Scene, NestedPrefabsAddOffsetsAndOuterOverridesWin)
{
    assemble(R"([{ prefab: "outer", offset: [0, 5] }])");
    ASSERT_EQ(registry.pendingAdd.size(), 1u);
    EXPECT_EQ(pending(0).position, (Vec2{11, 6}));  // (1, 1) + (10, 0) + (0, 5)
    // The size comes from the override inside "outer", which reaches the box through its tag
    // "deep" and replaces the recipe's (2, 2).
    EXPECT_EQ(pending(0).size, (Vec2{3, 3}));

    registry.pendingAdd.clear();
    // An outer override replaces the inner one's value. An override of "position" replaces the
    // offsets added so far, its own entry's included; offsets further out still add up.
    prefabTable["outermost"] = parseJsonText(
        R"([{ prefab: "outer", offset: [0, 5], overrides: { deep: { size: [4, 4], position: [0, 0] } } }])");
    assemble(R"([{ prefab: "outermost", offset: [100, 0] }])");
    ASSERT_EQ(registry.pendingAdd.size(), 1u);
    EXPECT_EQ(pending(0).size, (Vec2{4, 4}));
    // The box had reached (1, 1) + (10, 0) + (0, 5) = (11, 6) when the override set it to (0, 0);
    // the level's own (100, 0) is then added to that.
    EXPECT_EQ(pending(0).position, (Vec2{100, 0}));
}

TEST_F(Scene, PrefabPlacedTwiceGivesIndependentObjectsInCreationOrder)
{
    TagMap tags = assemble(R"([
        { prefab: "pair", offset: [1, 0] },
        { recipe: "box", tag: "a" },
        { prefab: "pair", offset: [2, 0] },
    ])");
    // Two objects from each "pair" and one from the plain recipe entry between them.
    ASSERT_EQ(registry.pendingAdd.size(), 5u);
    std::vector<TypeId> types;
    for (auto& object : registry.pendingAdd) types.push_back(object->typeId());
    EXPECT_EQ(types, (std::vector<TypeId>{TypeId::Object, TypeId::Zombie, TypeId::Object, TypeId::Object,
                                          TypeId::Zombie}));
    // The box in "pair" starts at (0, 0), so its final position equals the offset of its
    // placement. Index 3 is the box of the second placement, after two objects from the first and
    // the single box.
    EXPECT_EQ(pending(0).position, (Vec2{1, 0}));
    EXPECT_EQ(pending(3).position, (Vec2{2, 0}));
    EXPECT_NE(&pending(0), &pending(3));
    // One tag gathers objects across entries: a box from each placement plus the recipe entry that
    // uses the same tag.
    EXPECT_EQ(tags.find("a")->size(), 3u);
    EXPECT_EQ(tags.find("z")->size(), 2u);
    commitPending(registry);
    int objects = 0;
    forEachObject(registry, [&](Object&) { ++objects; });
    EXPECT_EQ(objects, 5);
}

TEST_F(Scene, BrokenEntriesAreSkippedAndReportedByIndex)
{
    assemble(R"([
        { recipe: "missing" },
        { recipe: "nothing" },
        { recipe: "unknown" },
        { prefab: "missing" },
        { recipe: 3, prefab: 4 },
        "text",
        { prefab: "broken", offset: [1, 0] },
        { prefab: "loop" },
        { recipe: "box" },
        { prefab: "notAList" },
    ])");
    std::vector<std::string> where;
    // Place and reason are joined into one string so that a mismatch prints as readable text.
    for (const SkippedEntry& s : skipped) where.push_back(s.where + ": " + s.why);
    // Reports follow level order, and a fault inside a prefab carries the path down to it. Entry 8
    // is sound, hence the jump from 7 to 9.
    EXPECT_EQ(where, (std::vector<std::string>{
                         "entry 0: no recipe \"missing\"",
                         "entry 1: recipe \"nothing\" creates nothing (its \"_type\" names no class)",
                         "entry 2: recipe \"unknown\" creates nothing (its \"_type\" names no class)",
                         "entry 3: no prefab \"missing\"",
                         "entry 4: neither a string \"recipe\" nor a string \"prefab\"",
                         "entry 5: neither a string \"recipe\" nor a string \"prefab\"",
                         "entry 6 > prefab \"broken\" entry 0: no recipe \"nope\"",
                         "entry 7 > prefab \"loop\" entry 1: prefab \"loop\" places itself",
                         "entry 9: prefab \"notAList\" is not an array of entries",
                     }));
    // What is sound is still built: the good half of "broken", the box of "loop", the last box.
    ASSERT_EQ(registry.pendingAdd.size(), 3u);
    // (1, 1) plus entry 6's offset (1, 0): this is the box from "broken", so the failed sibling
    // before it did not stop the prefab.
    EXPECT_EQ(pending(0).position, (Vec2{2, 1}));
}

TEST_F(Scene, CreateObjectFromJsonAnswersNoneForBadDescriptions)
{
    // In turn: not an object, no type, a type that is not a string, the reserved name, a class
    // name in the wrong case, and an unknown class.
    const char* bad[] = {"[1]", "{}", "{_type: 3}", "{_type: \"Invalid\"}", "{_type: \"object\"}", "{_type: \"Boat\"}"};
    for (const char* text : bad) EXPECT_EQ(createObjectFromJson(parseJsonText(text)), nullptr) << text;
    auto arena = createObjectFromJson(parseJsonText("{_type: \"Arena\", enemyVariant: 4, position: 2}"));
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(static_cast<Arena&>(*arena).enemyVariant, 4);
    // A single number fills both halves of a position, whereas a prefab offset written as a single
    // number is ignored.
    EXPECT_EQ(arena->position, (Vec2{2, 2}));
    // A value that is not an array assembles nothing.
    EXPECT_TRUE(assemble("{recipe: \"box\"}").entries.empty());
    // createObjectFromJson hands its object to the caller and queues nothing, so the list stays
    // empty here.
    EXPECT_TRUE(registry.pendingAdd.empty());
}

// loadScene reads "scene.json5" from the working directory, assembles and commits; every call
// builds the level anew.
TEST_F(Scene, LoadSceneBuildsTheLevelFromTheWorkingDirectory)
{
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("korvantide_scene_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before loadScene opens it.
    std::ofstream(dir / "scene.json5") << R"([{ recipe: "zombie" }, { prefab: "pair" }, { recipe: "gone" }])";
    fs::path previous = fs::current_path();
    fs::current_path(dir);
    testing::internal::CaptureStderr();
    loadScene();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "korvantide: scene.json5: entry 2 skipped: no recipe \"gone\"\n");

    EXPECT_TRUE(worldRegistry.pendingAdd.empty());
    int zombies = 0;
    forEachOfKind(worldRegistry, TypeId::Zombie, [&](Object&) { ++zombies; });
    // One zombie comes from the recipe entry and one from "pair"; the bad third entry does not
    // stop the level from loading.
    EXPECT_EQ(zombies, 2);
    EXPECT_NE(firstOfType(worldRegistry, TypeId::Object), nullptr);
    // loadScene fills the global worldRegistry, which the fixture's TearDown does not touch.
    clearWorld(worldRegistry);

    // A level file that is missing, broken or of the wrong kind says so, with place and reason.
    const std::pair<const char*, std::string> cases[] = {
        {nullptr, "korvantide: scene.json5: cannot open it: No such file or directory\n"},
        {"[{ recipe: \"box\" },\n oops]", "korvantide: scene.json5:2:2: no valid value at 'o' (kept what came before)\n"
                                         "korvantide: scene.json5: entry 1 skipped: neither a string \"recipe\" nor a string \"prefab\"\n"},
        {"{ recipe: \"box\" }", "korvantide: scene.json5: the root is not an array of entries; the level is empty\n"},
    };
    for (const auto& [text, report] : cases) {
        // Removing the old file first makes the null case a truly missing file.
        fs::remove("scene.json5");
        if (text) std::ofstream("scene.json5") << text;
        testing::internal::CaptureStderr();
        loadScene();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), report) << (text ? text : "missing");
        clearWorld(worldRegistry);
    }
    // The working directory belongs to the whole process, so it is restored for later tests, and
    // before the folder it points to is deleted.
    fs::current_path(previous);
    fs::remove_all(dir);
}

// The game's own level: every entry assembles, the classes the game needs are there, the
// recipes the arenas ask for make zombies, and every image key names an image the artists
// drew.
TEST(GameContent, LevelAssemblesCompletely)
{
    // The auto return type yields the members by value, so they outlive the parsed document they
    // came from.
    auto table = [](const char* file) {
        return parseJsonText(readTestFile(std::string(KORVANTIDE_SOURCE_DIR "/content/") + file)).members;
    };
    // This test has no fixture, so it empties the global tables itself, here and at the end.
    recipeTable.clear();
    prefabTable.clear();
    for (auto& [name, value] : table("recipes.json5")) recipeTable[name] = value;
    for (auto& [name, value] : table("prefabs.json5")) prefabTable[name] = value;
    ASSERT_FALSE(recipeTable.empty());
    ASSERT_FALSE(prefabTable.empty());

    WorldRegistry registry;
    std::vector<SkippedEntry> skipped;
    const JsonValue level = parseJsonText(readTestFile(KORVANTIDE_SOURCE_DIR "/content/scene.json5"));
    ASSERT_EQ(level.kind, JsonArray);
    assembleEntries(level, registry, &skipped);
    // Every skipped entry becomes a failure of its own, so one run lists all the faults in the
    // level.
    for (const SkippedEntry& s : skipped) ADD_FAILURE() << s.where << ": " << s.why;
    commitPending(registry);

    auto count = [&](TypeId t) { return registry.objectsByType[typeIndex(t)].size(); };
    EXPECT_EQ(count(TypeId::Player), 1u);
    EXPECT_EQ(count(TypeId::Camera), 1u);
    EXPECT_GE(count(TypeId::Arena), 3u);
    EXPECT_GE(count(TypeId::SpawnPoint), 2u);

    for (const char* name : {"zombie", "weakZombie", "zombie2HpFast", "zombieBanana"}) {
        auto it = recipeTable.find(name);
        // A missing name ends the test here, before the end iterator would be dereferenced.
        ASSERT_NE(it, recipeTable.end()) << name;
        auto zombie = createObjectFromJson(it->second);
        ASSERT_NE(zombie, nullptr) << name;
        EXPECT_EQ(zombie->typeId(), TypeId::Zombie) << name;
    }

    // A set, so that an image shared by many objects is checked and reported once.
    std::set<std::string> keys;
    forEachOfKind(registry, TypeId::Drawable, [&](Object& o) {
        const std::string& key = static_cast<Drawable&>(o).imageKey;
        // An empty key asks for no image, so there is no art to look for.
        if (!key.empty()) keys.insert(key);
    });
    for (const std::string& key : keys) {
        EXPECT_TRUE(std::filesystem::exists(std::string(KORVANTIDE_SOURCE_DIR "/assets/art/") + key + ".svg"))
            << "no art for image key \"" << key << "\"";
    }
    clearWorld(registry);
    recipeTable.clear();
    prefabTable.clear();
}
