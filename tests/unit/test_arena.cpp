// Arenas and the shared random generator: activation and the camera lock, the spawn points in
// view, the spawning rhythm (first spawn, timer, simultaneous limit, spawning in the step a
// zombie dies), random and scripted placements, the end of the wave, and the arena's answers
// to data it cannot use.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/timing.h"
#include "data/content_tables.h"
#include "data/json5_reader.h"
#include "support/world_fixture.h"
#include "world/arena.h"
#include "world/camera.h"
#include "world/walkers.h"
#include "world/world_registry.h"
#include "world/world_stats.h"
#include "world/zombies.h"

namespace {

TEST(Random, FirstValuesFromStateZero)
{
    randomState = 0;
    const uint64_t expected[] = {0x882b82e4df0a96c2, 0x3e6d02a5eba43647, 0x337fe9ae22c8fd1a, 0x3f46ff497e5efd98,
                                 0x48f80488c0a83b6d};
    for (uint64_t value : expected) EXPECT_EQ(nextRandom(), value);
    EXPECT_EQ(randomState, expected[4]);
}

TEST(Random, HeightsStayOnTheStrip)
{
    struct Case {
        uint64_t state;  // the draw after it is the value noted
        double height;
    };
    const Case cases[] = {
        {0x172932bc6b986ca3, -1.5},  // draws 0
        {0x645a8f2845c63813, 1.5},   // draws 2^64 - 1, which rounds to 2^64
    };
    for (const Case& c : cases) {
        randomState = c.state;
        EXPECT_EQ(randomHeight(), c.height);
    }
    randomState = 0;
    for (int i = 0; i < 10000; ++i) {
        double h = randomHeight();
        ASSERT_GE(h, -1.5);
        ASSERT_LE(h, 1.5);
    }
}

// Each recipe's zombie has its own health, so a test can tell which recipe made it.
int healthOfVariant(int variant) { return 10 + variant; }

class Arenas : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearWorld(worldRegistry);
        resetWorldStats();
        randomState = 0;
        frameDelta = 1.0 / 64.0;  // zombieTimer 1.0 runs out after exactly 64 steps
        aspectRatio = 16.0 / 9.0;
        recipeTable.clear();
        for (int variant = 0; variant < 4; ++variant) {
            recipeTable[zombieRecipeName(variant)] =
                parseJsonText("{_type: \"Zombie\", health: " + std::to_string(healthOfVariant(variant)) + "}");
        }
        // The camera's rectangle: x -9 to 9, y 2 -/+ 5.0625.
        camera = &addToWorld<Camera>({0, 0});
        player = &addToWorld<Player>({-5, 0});
    }
    void TearDown() override
    {
        emptyWorld();
        recipeTable.clear();
    }

    Arena& addArena(const char* description)
    {
        Arena& arena = addToWorld<Arena>({0, 0});
        arena.load(parseJsonText(description).members);
        return arena;
    }

    // The zombies the arena queued in this step.
    std::vector<Zombie*> pendingZombies() const
    {
        std::vector<Zombie*> zombies;
        for (const auto& object : worldRegistry.pendingAdd) {
            if (object->typeId() == TypeId::Zombie) zombies.push_back(static_cast<Zombie*>(object.get()));
        }
        return zombies;
    }

    bool queuedForDeletion(const Object* object) const
    {
        const auto& doomed = worldRegistry.pendingDelete;
        return std::find(doomed.begin(), doomed.end(), object) != doomed.end();
    }

    Camera* camera = nullptr;
    Player* player = nullptr;
};

TEST_F(Arenas, ActivatesOncePassedAndSpawnsFromTheNextStep)
{
    Arena& arena = addArena("{}");
    player->position.x = 0.0;  // level with the arena: not past it
    arena.lateUpdate();
    EXPECT_FALSE(arena.active);
    EXPECT_EQ(camera->target, nullptr);

    player->position.x = 0.001;
    arena.lateUpdate();
    EXPECT_TRUE(arena.active);
    EXPECT_EQ(camera->target, &arena);
    EXPECT_EQ(worldStats.arenasActivated, 1);
    EXPECT_TRUE(worldRegistry.pendingAdd.empty());  // nothing in the step of activation

    arena.lateUpdate();
    std::vector<Zombie*> spawned = pendingZombies();
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0]->searchRadius, 100.0);
    EXPECT_EQ(spawned[0]->health, healthOfVariant(0));
    EXPECT_EQ(arena.zombies, spawned);
    EXPECT_EQ(arena.spawnsRemaining, 4);
    EXPECT_EQ(worldStats.zombiesSpawned, 1);
}

// One step: kills first (as the updates would), then the arena's lateUpdate, then the commit.
// Records the steps that spawned a zombie and the step the wave ended in.
TEST_F(Arenas, SpawnRhythmAndTheEndOfTheWave)
{
    struct Case {
        const char* name;
        int spawnsRemaining;
        std::vector<int> killSteps;  // each kills the arena's oldest living zombie
        int steps;
        std::vector<int> spawnSteps;
        int finishStep;  // -1: still running at the end
    };
    // Activation in step 0; zombieTimer 1 s = 64 steps; at most 2 alive.
    const Case cases[] = {
        {"two alive hold back the third", 5, {}, 300, {1, 65}, -1},
        {"a death frees a spawn in its own step", 5, {150}, 200, {1, 65, 150}, -1},
        {"but never while the timer runs", 5, {70}, 150, {1, 65, 129}, -1},
        {"killed at once: ends in the step after the last spawn", 5, {2, 66, 130, 194, 258}, 300,
         {1, 65, 129, 193, 257}, 258},
        {"the last two die together", 2, {100, 100}, 200, {1, 65}, 100},
        {"nothing to spawn: ends in the next step", 0, {}, 10, {}, 1},
    };
    for (const Case& c : cases) {
        clearWorld(worldRegistry);
        resetWorldStats();
        camera = &addToWorld<Camera>({0, 0});
        player = &addToWorld<Player>({1, 0});
        Arena& arena = addToWorld<Arena>({0, 0});
        arena.spawnsRemaining = c.spawnsRemaining;

        std::vector<int> spawns;
        int finished = -1;
        for (int step = 0; step < c.steps && finished < 0; ++step) {
            for (int kill : c.killSteps) {
                if (kill != step) continue;
                auto alive = std::find_if(arena.zombies.begin(), arena.zombies.end(),
                                          [](Zombie* z) { return z->health >= 0; });
                ASSERT_NE(alive, arena.zombies.end()) << c.name << " step " << step;
                (*alive)->takeDamage(100);
            }
            arena.lateUpdate();
            if (!pendingZombies().empty()) spawns.push_back(step);
            if (queuedForDeletion(&arena)) {
                finished = step;
                EXPECT_EQ(camera->target, nullptr) << c.name;
                EXPECT_EQ(worldStats.arenasFinished, 1) << c.name;
            }
            commitPending(worldRegistry);
        }
        EXPECT_EQ(spawns, c.spawnSteps) << c.name;
        EXPECT_EQ(finished, c.finishStep) << c.name;
        if (finished < 0) {
            EXPECT_EQ(camera->target, &arena) << c.name;
        }
    }
}

// With randomState 0 the first two draws are 0x882b82e4df0a96c2 and 0x3e6d02a5eba43647.
TEST_F(Arenas, RandomPlacementAtEdgesAndSpawnPointsInView)
{
    auto heightOf = [](uint64_t draw) { return double(draw) * 0x1p-64 * 3.0 - 1.5; };

    // No spawn point in view: the first draw picks an edge (even: the left one), the second
    // the height.
    addToWorld<SpawnPoint>({20, 1});  // beyond the rectangle's right edge
    Arena& arena = addArena("{enemyVariant: 2}");
    player->position.x = 1;
    arena.lateUpdate();
    EXPECT_TRUE(arena.spawnPoints.empty());
    arena.lateUpdate();
    std::vector<Zombie*> spawned = pendingZombies();
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0]->position, (Vec2{-9.0, heightOf(0x3e6d02a5eba43647)}));
    EXPECT_EQ(spawned[0]->health, healthOfVariant(2));
    EXPECT_EQ(randomState, 0x3e6d02a5eba43647u);

    // Two points in view, in visiting order: the first draw mod 4 is 2 (a spawn point), the
    // second, odd, picks the second point. No height is drawn.
    clearWorld(worldRegistry);
    worldRegistry.pendingAdd.clear();
    randomState = 0;
    camera = &addToWorld<Camera>({0, 0});
    player = &addToWorld<Player>({1, 0});
    SpawnPoint& first = addToWorld<SpawnPoint>({3, 1});
    addToWorld<SpawnPoint>({20, 1});
    SpawnPoint& second = addToWorld<SpawnPoint>({-9, camera->gameplayRect().maxY});  // on its corner
    Arena& withPoints = addArena("{}");
    withPoints.lateUpdate();
    EXPECT_EQ(withPoints.spawnPoints, (std::vector<SpawnPoint*>{&first, &second}));
    withPoints.lateUpdate();
    spawned = pendingZombies();
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(spawned[0]->position, second.position);
    EXPECT_EQ(randomState, 0x3e6d02a5eba43647u);
}

TEST_F(Arenas, ScriptedWave)
{
    SpawnPoint& point = addToWorld<SpawnPoint>({4, 1});
    Arena& arena = addArena("{enemyVariant: 4, spawnsRemaining: 2, maxSimultaneousZombies: 9, zombieTimer: 0}");
    player->position.x = 1;
    arena.lateUpdate();
    EXPECT_EQ(arena.spawnsRemaining, 5);  // the script's length, whatever the data said

    struct Expected {
        int variant;
        Vec2 at;
    };
    // Only the edge placements draw: one height each.
    randomState = 0;
    const double firstHeight = double(0x882b82e4df0a96c2) * 0x1p-64 * 3.0 - 1.5;
    const double secondHeight = double(0x3e6d02a5eba43647) * 0x1p-64 * 3.0 - 1.5;
    const Expected expected[] = {
        {1, point.position}, {1, point.position}, {1, {-9, firstHeight}}, {1, {9, secondHeight}}, {0, point.position},
    };
    for (const Expected& e : expected) {
        arena.lateUpdate();
        std::vector<Zombie*> spawned = pendingZombies();
        ASSERT_EQ(spawned.size(), 1u);
        EXPECT_EQ(spawned[0]->health, healthOfVariant(e.variant));
        EXPECT_EQ(spawned[0]->position, e.at);
        commitPending(worldRegistry);
    }
    EXPECT_EQ(arena.spawnsRemaining, 0);
    EXPECT_EQ(randomState, 0x3e6d02a5eba43647u);
}

// Data the arena cannot use: each unusable spawn is skipped but counted, so the wave still
// ends, and the problem is reported once.
TEST_F(Arenas, UnusableSpawnsAreSkippedCountedAndReportedOnce)
{
    struct Case {
        const char* name;
        const char* arena;
        const char* zombieRecipe;  // replaces the "zombie" recipe; nullptr removes it
        bool spawnPointInView;
        int zombies;  // spawned in the end
        const char* message;
    };
    const Case cases[] = {
        {"no such script", "{enemyVariant: 5, spawnsRemaining: 3}", "{_type: \"Zombie\"}", true, 0,
         "enemyVariant 5 names no wave script"},
        {"script needs a spawn point", "{enemyVariant: 4}", "{_type: \"Zombie\"}", false, 2,
         "spawn point 0 but 0 are in view"},
        {"missing recipe", "{spawnsRemaining: 3}", nullptr, true, 0, "no recipe \"zombie\""},
        {"recipe of another class", "{spawnsRemaining: 3}", "{_type: \"Drawable\"}", true, 0, "creates no Zombie"},
        {"recipe of no class", "{spawnsRemaining: 3}", "{_type: \"Nobody\"}", true, 0, "creates no Zombie"},
    };
    for (const Case& c : cases) {
        clearWorld(worldRegistry);
        resetWorldStats();
        if (c.zombieRecipe) recipeTable["zombie"] = parseJsonText(c.zombieRecipe);
        else recipeTable.erase("zombie");
        camera = &addToWorld<Camera>({0, 0});
        player = &addToWorld<Player>({1, 0});
        if (c.spawnPointInView) addToWorld<SpawnPoint>({4, 1});
        Arena& arena = addArena(c.arena);
        arena.zombieTimer = Timer(0.0);
        arena.maxSimultaneousZombies = 9;

        testing::internal::CaptureStderr();
        bool finished = false;
        for (int step = 0; step < 20 && !finished; ++step) {
            arena.lateUpdate();
            finished = queuedForDeletion(&arena);
            // The zombies that do come die at once, so only the skipped spawns can hold the
            // wave.
            for (Zombie* zombie : pendingZombies()) zombie->health = -1;
            commitPending(worldRegistry);
        }
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(finished) << c.name;
        EXPECT_EQ(worldStats.zombiesSpawned, c.zombies) << c.name;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.name << ": " << errors;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.name << ": " << errors;
    }
}

TEST_F(Arenas, WithoutACameraTheWaveRunsAroundTheArena)
{
    worldRegistry.pendingDelete.push_back(camera);
    commitPending(worldRegistry);
    Arena& arena = addToWorld<Arena>({30, 0});
    player->position.x = 31;
    arena.lateUpdate();
    EXPECT_TRUE(arena.active);
    arena.lateUpdate();
    std::vector<Zombie*> spawned = pendingZombies();
    ASSERT_EQ(spawned.size(), 1u);
    // The rectangle of a camera centred on the arena's box (x 30 to 31): 9 units either side.
    EXPECT_EQ(spawned[0]->position.x, 30.5 - 9.0);
}

} // namespace
