// Zombies and corpses: the hunt within searchRadius, the biting position and its dead zone,
// priming and the bite rhythm, the swell, death into exactly one corpse, the corpse's fall.
#include <gtest/gtest.h>

#include <vector>

#include "base/timing.h"
#include "support/world_fixture.h"
#include "test_world_images.h"
#include "world/walkers.h"
#include "world/world_registry.h"
#include "world/world_stats.h"
#include "world/zombies.h"

namespace {

// The zombie sprite is half as wide as high, so a zombie is 1 x 2; the player has no image and
// is 2 x 2. The biting position is then 0.5 * 2 + 0.45 * 1 = 1.45 beside the player.
constexpr double bitingGap = 1.45;

class Zombies : public ::testing::Test {
protected:
    TestImages images{{"zombie", 100, 200},       {"zombieDeath0", 100, 200}, {"zombieDeath1", 200, 200},
                      {"zombieDeath2", 300, 200}, {"zombieDeath3", 400, 200}};

    void SetUp() override
    {
        clearWorld(worldRegistry);
        resetWorldStats();
        // A binary fraction, so timers run out on exact steps.
        frameDelta = 1.0 / 64.0;
    }
    void TearDown() override
    {
        emptyWorld();
    }

    size_t pendingCorpses() const
    {
        size_t n = 0;
        for (const auto& object : worldRegistry.pendingAdd) n += object->typeId() == TypeId::ZombieDead;
        return n;
    }
};

TEST_F(Zombies, HuntsWithinSearchRadiusTowardsTheBitingPosition)
{
    const double step = 10.0 / 64.0;  // acceleration x d
    struct Case {
        const char* name;
        Vec2 at;  // the zombie; the player stands at (0, 0)
        double searchRadius;
        Vec2 velocity;  // after one update from standing still
        bool mirrorX;
        bool primed;
    };
    const Case cases[] = {
        {"6.0 to the left hunts", {-6.0, 0}, 6.0, {step, 0}, false, false},
        {"6.01 to the left stands", {-6.01, 0}, 6.0, {0, 0}, false, false},
        {"6.0 to the right hunts leftwards", {6.0, 0}, 6.0, {-step, 0}, true, false},
        {"an arena's radius reaches across the beach", {-50, 1}, 100.0, {step, -step}, false, false},
        {"beside the player, left", {-bitingGap, 0}, 6.0, {0, 0}, false, true},
        {"beside the player, right", {bitingGap, 0}, 6.0, {0, 0}, true, true},
        {"inside the dead zone in x", {-bitingGap - 0.09, 0}, 6.0, {0, 0}, false, true},
        // 0.05 of the zombie's height is under the 0.1 dead zone; 0.1 of it is not.
        {"player 0.05 heights above", {-bitingGap, -0.1}, 6.0, {0, 0}, false, true},
        {"player 0.1 heights above", {-bitingGap, -0.2}, 6.0, {0, step}, false, false},
    };
    Player& player = addToWorld<Player>({0, 0});
    ASSERT_EQ(player.size, (Vec2{2, 2}));
    for (const Case& c : cases) {
        Zombie zombie;
        ASSERT_EQ(zombie.size, (Vec2{1, 2}));
        zombie.position = c.at;
        zombie.searchRadius = c.searchRadius;
        zombie.update();
        EXPECT_EQ(zombie.velocity, c.velocity) << c.name;
        EXPECT_EQ(zombie.position, c.at) << c.name;  // steering moves it from the next step
        EXPECT_EQ(zombie.mirrorX, c.mirrorX) << c.name;
        EXPECT_EQ(zombie.attackPrimed, c.primed) << c.name;
        EXPECT_EQ(zombie.attackRateTimer.running, c.primed) << c.name;
    }
}

TEST_F(Zombies, OutOfRangeItOnlySlidesAndKeepsItsFacing)
{
    addToWorld<Player>({0, 0});
    Zombie zombie;
    zombie.position = {-10, 0};
    zombie.velocity = {-1, 0};  // autoMirror turns it left while it slides
    zombie.update();
    EXPECT_EQ(zombie.velocity, (Vec2{-1 + 8.0 / 64, 0}));
    EXPECT_TRUE(zombie.mirrorX);
}

TEST_F(Zombies, NoPlayerNoHunt)
{
    Zombie zombie;
    zombie.position = {-1, 0};
    zombie.update();
    EXPECT_EQ(zombie.velocity, (Vec2{0, 0}));
    EXPECT_FALSE(zombie.attackPrimed);
}

// Arrival primes the zombie; the first bite comes attackDelay later, then one per cooldown.
// Stepping away cancels the priming: the running timer must end, then attackDelay again.
TEST_F(Zombies, BiteRhythmAndReArrival)
{
    struct Case {
        const char* name;
        std::vector<int> awaySteps;  // steps in which the player stands 3 units off
        int steps;
        std::vector<int> biteSteps;
    };
    // Cooldown 2 s = 128 steps, attackDelay 0.25 s = 16 steps; arrival in step 0.
    const Case cases[] = {
        {"stays beside", {}, 300, {16, 144, 272}},
        {"steps away and comes back at once", {1}, 170, {32, 160}},
        {"steps away after the first bite", {20}, 200, {16, 160}},
    };
    for (const Case& c : cases) {
        clearWorld(worldRegistry);
        Player& player = addToWorld<Player>({0, 0});
        Zombie& zombie = addToWorld<Zombie>({-bitingGap, 0});
        zombie.attackRateTimer = Timer(2.0);
        zombie.attackDelay = 0.25;

        std::vector<int> bites;
        for (int step = 0; step < c.steps; ++step) {
            bool away = std::find(c.awaySteps.begin(), c.awaySteps.end(), step) != c.awaySteps.end();
            player.position = {away ? 3.0 : 0.0, 0};
            int before = player.health;
            zombie.update();
            if (player.health < before) bites.push_back(step);
            player.invulnerableTimer.tick(frameDelta);  // its own update would, each step
        }
        EXPECT_EQ(bites, c.biteSteps) << c.name;
    }
}

TEST_F(Zombies, SwellsAfterABiteOnly)
{
    struct Case {
        double elapsed;
        double scale;
    };
    // Duration 2: the swell peaks at 0.2 s and is gone at 0.4 s; the priming wait (elapsed
    // near the end) keeps the size.
    const Case cases[] = {{0.0, 1.0}, {0.1, 1.1}, {0.2, 1.2}, {0.3, 1.1}, {0.4, 1.0}, {1.0, 1.0}, {1.75, 1.0}};
    for (const Case& c : cases) {
        Timer timer(2.0);
        timer.start();
        timer.elapsed = c.elapsed;
        EXPECT_DOUBLE_EQ(biteSwell(timer), c.scale) << c.elapsed;
    }
    Timer instant(0.0);
    instant.start();
    EXPECT_EQ(biteSwell(instant), 1.0);  // no division by zero
}

TEST_F(Zombies, DiesOnceIntoOneCorpse)
{
    // Default health 2 and invulnerability 0.5 s (32 steps): the third hit that lands kills.
    Zombie& zombie = addToWorld<Zombie>({4, 0.5});
    zombie.mirrorX = true;
    zombie.size.y = 2.5;
    std::vector<int> healthAfterHits;
    for (int hit = 0; hit < 4; ++hit) {
        zombie.takeDamage(1);
        zombie.takeDamage(1);  // lands inside the invulnerability: swallowed
        healthAfterHits.push_back(zombie.health);
        if (zombie.health < 0) break;
        for (int i = 0; i < 32; ++i) zombie.invulnerableTimer.tick(frameDelta);
    }
    EXPECT_EQ(healthAfterHits, (std::vector<int>{1, 0, -1}));
    EXPECT_EQ(worldRegistry.pendingDelete, (std::vector<Object*>{&zombie}));
    ASSERT_EQ(pendingCorpses(), 1u);
    EXPECT_EQ(worldStats.zombiesKilled, 1);

    auto& corpse = static_cast<ZombieDead&>(*worldRegistry.pendingAdd.back());
    EXPECT_EQ(corpse.position, (Vec2{4, 0.5}));
    EXPECT_TRUE(corpse.mirrorX);
    EXPECT_EQ(corpse.pivot, (Vec2{0.5, 0}));
    EXPECT_EQ(corpse.size, (Vec2{1, 2.5}));  // the width follows the height from the first update
    commitPending(worldRegistry);
    EXPECT_EQ(firstOf<Zombie>(worldRegistry), nullptr);
    EXPECT_EQ(firstOf<ZombieDead>(worldRegistry), &corpse);
}

TEST_F(Zombies, TwoHitsAtMinusOneInOneStepMakeOneCorpse)
{
    Zombie& zombie = addToWorld<Zombie>({0, 0});
    zombie.health = -1;
    zombie.takeDamage(1);
    zombie.takeDamage(1);
    EXPECT_EQ(zombie.health, -2);
    EXPECT_EQ(worldRegistry.pendingDelete.size(), 1u);
    EXPECT_EQ(pendingCorpses(), 1u);
    EXPECT_EQ(worldStats.zombiesKilled, 1);
}

TEST_F(Zombies, CorpseFallsInFourFramesAndStays)
{
    frameDelta = 1.0 / 60.0;  // 0.05 frames per step
    struct Case {
        int steps;  // updates so far
        int frame;
        double zOffset;
        double width;  // height 2 x the frame's proportions
    };
    const Case cases[] = {
        {1, 0, -0.125, 1.0}, {10, 0, -0.125, 1.0}, {30, 1, -0.375, 2.0},
        {50, 2, -0.625, 3.0}, {70, 3, -0.875, 4.0}, {200, 3, -0.875, 4.0},
    };
    ZombieDead corpse;
    corpse.position = {10, 1};
    int done = 0;
    for (const Case& c : cases) {
        for (; done < c.steps; ++done) corpse.update();
        EXPECT_EQ(corpse.frame(), c.frame) << c.steps;
        EXPECT_EQ(corpse.texture.id, corpse.deathFrames[c.frame].id) << c.steps;
        EXPECT_EQ(corpse.zOffset, c.zOffset) << c.steps;
        EXPECT_EQ(corpse.size, (Vec2{c.width, 2.0})) << c.steps;
    }
    EXPECT_EQ(corpse.frameTime, 3.0);

    // Frame 3 lies 0.45 heights lower and 0.02 widths towards the corpse's back.
    EXPECT_EQ(corpse.framePosition(), (Vec2{10 + 0.02 * 4, 1 - 0.45 * 2}));
    corpse.mirrorX = true;
    EXPECT_EQ(corpse.framePosition(), (Vec2{10 - 0.02 * 4, 1 - 0.45 * 2}));

    // A missing frame image keeps the width equal to the height.
    imageTable.erase("zombieDeath3");
    ZombieDead bare;
    for (int i = 0; i < 70; ++i) bare.update();
    EXPECT_EQ(bare.texture.id, 0u);
    EXPECT_EQ(bare.size, (Vec2{2, 2}));
}

} // namespace
