// The autopilot's aim against the game's own rules: with the shipped flamingo and pineapple, a
// swing it expects to hurt a zombie hurts it and one it expects to miss misses, and a throw it
// expects to land does land. The zombies stand still here (search radius 0), so the guesses
// about their walk play no part.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "base/keys.h"
#include "headless_assets.h"
#include "headless_game.h"
#include "planner.h"
#include "view.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/world_registry.h"
#include "world/zombies.h"

namespace {

class AutopilotAim : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(chdir(KORVANTIDE_DATA_DIR), 0);
        loadHeadlessAssets("test_autopilot_aim");
    }

    // A player at the origin facing `left`, the weapon of `recipe` at its feet, and one
    // standing zombie at `zombie`; the weapon is picked up and the player turned.
    void setUpFight(const char* recipe, Vec2 zombie, bool left)
    {
        // Of this process alone: ctest runs the tests of this file side by side.
        const std::string path = testing::TempDir() + "autopilot_aim_" + std::to_string(getpid()) + ".json5";
        std::ofstream(path) << "[{recipe: \"camera\", position: [0, 0]}, {recipe: \"player\", position: [0, 0]},"
                            << "{recipe: \"" << recipe << "\", position: [0, 0.3]},"
                            << "{recipe: \"zombie\", searchRadius: 0, position: [" << zombie.x << ", " << zombie.y
                            << "]}]";
        ASSERT_TRUE(startHeadlessGame("test_autopilot_aim", path.c_str()));
        step({{Key::Z, Pressed}});
        step({{Key::Z, Released}, {left ? Key::A : Key::D, Pressed}});
        step({{left ? Key::A : Key::D, Released}});
        // Standing still again, the weapon at rest.
        for (int i = 0; i < 90; ++i) step({});
        ASSERT_NE(player()->heldWeapon, nullptr);
    }

    void step(std::vector<std::pair<int32_t, uint32_t>> changes)
    {
        RecordedFrame frame;
        frame.newKeyStates = std::move(changes);
        applyKeyChanges(frame);
        runGameStep();
    }

    Player* player() { return firstOf<Player>(worldRegistry); }
    Zombie* zombie() { return firstOf<Zombie>(worldRegistry); }

    static Vec2 restTip(const View& view)
    {
        Vec2 tip = view.weaponPoint - view.position;
        if (view.facingLeft) tip.x = -tip.x;
        return tip;
    }

    // Attacks now and plays on until every projectile has ended; whether the zombie was hurt.
    bool attackHurts()
    {
        const int32_t before = zombie() ? zombie()->health : 0;
        step({{Key::X, Pressed}});
        step({{Key::X, Released}});
        for (int i = 0; i < 200 && firstOf<Projectile>(worldRegistry); ++i) step({});
        return !zombie() || zombie()->health < before;
    }
};

TEST_F(AutopilotAim, ASwingHurtsExactlyWhereItIsExpectedTo)
{
    int hits = 0, misses = 0;
    for (bool left : {false, true}) {
        for (double dx : {0.6, 1.2, 1.8, 2.2, 2.4, 2.6, 3.0}) {
            for (double dy : {-1.2, -0.5, 0.0, 0.9, 2.2}) {
                const double side = left ? -1.0 : 1.0;
                setUpFight("flamingo", {side * dx, dy}, left);
                const View view = lookAtWorld();
                ASSERT_EQ(view.held, WeaponKind::Flamingo);
                ASSERT_TRUE(view.weaponReady);
                const bool expected = swingWouldHurt(view, restTip(view), 1.0);
                EXPECT_EQ(attackHurts(), expected) << "zombie at " << side * dx << ", " << dy;
                (expected ? hits : misses)++;
            }
        }
    }
    // The table holds both kinds on both sides.
    EXPECT_GE(hits, 8);
    EXPECT_GE(misses, 8);
}

TEST_F(AutopilotAim, AThrowExpectedToLandLands)
{
    int expectedHits = 0, hits = 0;
    for (bool left : {false, true}) {
        for (double dx : {0.8, 1.5, 2.5, 3.5, 4.0, 4.5, 5.0, 5.5, 6.0, 7.0}) {
            const double side = left ? -1.0 : 1.0;
            setUpFight("pineapple", {side * dx, 0.0}, left);
            const View view = lookAtWorld();
            ASSERT_EQ(view.held, WeaponKind::Pineapple);
            const bool expected = throwWouldHurt(view, restTip(view));
            const bool hurt = attackHurts();
            if (expected) {
                EXPECT_TRUE(hurt) << "zombie at " << side * dx;
            }
            expectedHits += expected;
            hits += hurt;
        }
    }
    // The aim may be careful, but not so careful that it rarely throws.
    EXPECT_GE(expectedHits * 4, hits * 3) << expectedHits << " throws expected to land of " << hits << " that do";
    EXPECT_GE(expectedHits, 4);
}

} // namespace
