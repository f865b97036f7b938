// Walkers and the player: invulnerability, blinking and the walk, movement from the keys and its
// limits, picking up, holding, using and dropping weapons.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "app/keyboard.h"
#include "base/timing.h"
#include "test_world_images.h"
#include "world/camera.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/world_registry.h"
#include "world/world_stats.h"

namespace {

using KeyPress = std::pair<int32_t, uint32_t>;

// A world holding one player at the origin, facing right, with a body 1 wide and 2 high: its
// box is (-0.5, 0)-(0.5, 2) and its reach point (0, 1). A flamingo is 0.5 x 1.2, a pineapple
// 0.4 x 0.8.
class PlayerWorld : public ::testing::Test {
protected:
    TestImages images{{"playerUnarmed", 100, 200}, {"player", 100, 200}, {"flamingo", 50, 120},
                      {"pineapple", 40, 80}};
    Player* player = nullptr;
    double savedDelta = 0.0;

    void SetUp() override
    {
        clearWorld(worldRegistry);
        keyStates.clear();
        resetWorldStats();
        savedDelta = frameDelta;
        frameDelta = 1.0 / 60.0;
        player = add<Player>({0.0, 0.0});
        commitPending(worldRegistry);
    }

    void TearDown() override
    {
        clearWorld(worldRegistry);
        keyStates.clear();
        frameDelta = savedDelta;
    }

    template <class T>
    T* add(Vec2 position)
    {
        auto object = std::make_unique<T>();
        object->position = position;
        return static_cast<T*>(queueAdd(worldRegistry, std::move(object)));
    }

    // One step of the player alone: its update, the commit and the ageing of the keys.
    void step(std::initializer_list<KeyPress> keys = {})
    {
        for (const KeyPress& key : keys) keyStates[key.first] = key.second;
        player->update();
        commitPending(worldRegistry);
        ageKeyStates();
    }

    // Releases every key and steps until the held weapon's cooldown is over (a cooldown that
    // never ends fails rather than hangs).
    void waitForCooldown()
    {
        for (auto& entry : keyStates) entry.second = Up;
        for (int i = 0; i < 600 && player->heldWeapon && player->heldWeapon->attackTimeout.running; ++i) step();
        ASSERT_FALSE(player->heldWeapon && player->heldWeapon->attackTimeout.running);
    }

    size_t inWorld(TypeId t) const { return worldRegistry.objectsByType[typeIndex(t)].size(); }

    static bool isInWorld(const Object* object)
    {
        for (const auto& member : worldRegistry.objectsByType[typeIndex(object->typeId())]) {
            if (member.get() == object) return true;
        }
        return false;
    }
};

} // namespace

TEST_F(PlayerWorld, KeyPairsGiveEightDirections)
{
    struct Case {
        const char* name;
        std::vector<KeyPress> keys;
        int sx;
        int sy;
    };
    const Case cases[] = {
        {"D held", {{Key::D, Held}}, 1, 0},
        {"Right arrow pressed", {{Key::ArrowRight, Pressed}}, 1, 0},
        {"D and A cancel", {{Key::D, Held}, {Key::A, Held}}, 0, 0},
        {"D and Right arrow count once", {{Key::D, Held}, {Key::ArrowRight, Pressed}}, 1, 0},
        {"a released key is up", {{Key::A, Released}}, 0, 0},
        {"Left held while A is released", {{Key::ArrowLeft, Held}, {Key::A, Released}}, -1, 0},
        {"W held", {{Key::W, Held}}, 0, 1},
        {"S and Down arrow", {{Key::S, Pressed}, {Key::ArrowDown, Held}}, 0, -1},
        {"W and Down arrow cancel", {{Key::W, Held}, {Key::ArrowDown, Held}}, 0, 0},
        {"diagonal", {{Key::ArrowUp, Held}, {Key::A, Held}}, -1, 1},
    };
    const double d = 1.0 / 60.0;
    for (const Case& c : cases) {
        keyStates.clear();
        for (const KeyPress& key : c.keys) keyStates[key.first] = key.second;
        player->position = {0.0, 0.0};
        player->velocity = {0.0, 0.0};
        player->update();
        // Steered by acceleration * d, then damped by the movement step.
        EXPECT_DOUBLE_EQ(player->velocity.x, c.sx * 20.0 * d * (1.0 - d * 8.0)) << c.name;
        EXPECT_DOUBLE_EQ(player->velocity.y, c.sy * 20.0 * d * (1.0 - d * 8.0)) << c.name;
    }
}

TEST_F(PlayerWorld, AttackAndEquipFireOnlyWhenTheirKeysCombineToThree)
{
    struct Case {
        const char* name;
        bool equip;  // the equip control (pick-up) rather than the attack control
        std::vector<KeyPress> keys;
        bool fires;
    };
    const Case cases[] = {
        {"X pressed", false, {{Key::X, Pressed}}, true},
        {"X held", false, {{Key::X, Held}}, false},
        {"X held while Space is released: 1 | 2", false, {{Key::X, Held}, {Key::Space, Released}}, true},
        {"Space pressed while X is held", false, {{Key::X, Held}, {Key::Space, Pressed}}, true},
        {"X released", false, {{Key::X, Released}}, false},
        {"both released: 2 | 2", false, {{Key::X, Released}, {Key::Space, Released}}, false},
        {"Z pressed", true, {{Key::Z, Pressed}}, true},
        {"Enter held", true, {{Key::Enter, Held}}, false},
        {"Enter held while Z is released", true, {{Key::Enter, Held}, {Key::Z, Released}}, true},
        {"Z released", true, {{Key::Z, Released}}, false},
    };
    for (const Case& c : cases) {
        clearWorld(worldRegistry);
        keyStates.clear();
        player = add<Player>({0.0, 0.0});
        if (c.equip) add<Flamingo>({0.2, 1.0});
        else player->heldWeapon = std::make_unique<Flamingo>();
        commitPending(worldRegistry);

        for (const KeyPress& key : c.keys) keyStates[key.first] = key.second;
        player->update();
        commitPending(worldRegistry);
        bool fired = c.equip ? player->heldWeapon != nullptr : player->heldWeapon->attackTimeout.running;
        EXPECT_EQ(fired, c.fires) << c.name;
    }
}

TEST_F(PlayerWorld, StaysInTheStripAndInsideAHeldCamerasView)
{
    struct Case {
        const char* name;
        Vec2 start;
        int32_t key;      // held during the step
        bool cameraHeld;  // the camera at the origin has a target: its view spans x -9 to 9
        Vec2 expected;    // -1 means "not clamped" for x: only checked to have moved on
    };
    const Case cases[] = {
        {"never left of -11", {-11.0, 0.0}, Key::A, false, {-11.0, 0.0}},
        {"never above 1.5", {0.0, 1.5}, Key::W, false, {0.0, 1.5}},
        {"never below -1.5", {0.0, -1.5}, Key::S, false, {0.0, -1.5}},
        {"left edge of the view plus 3", {-8.0, 0.0}, Key::A, true, {-6.0, 0.0}},
        {"right edge of the view minus 3.5", {7.0, 0.0}, Key::D, true, {5.5, 0.0}},
    };
    Camera* camera = add<Camera>({0.0, 0.0});
    commitPending(worldRegistry);
    for (const Case& c : cases) {
        keyStates.clear();
        keyStates[c.key] = Held;
        camera->target = c.cameraHeld ? player : nullptr;
        player->position = c.start;
        player->velocity = {0.0, 0.0};
        player->update();
        EXPECT_EQ(player->position, c.expected) << c.name;
    }

    // Without a held camera nothing stops it walking right.
    camera->target = nullptr;
    player->position = {1000.0, 0.0};
    step({{Key::D, Held}});
    EXPECT_GT(player->position.x, 1000.0);
}

TEST_F(PlayerWorld, PicksUpTheNearestWeaponWithinReach)
{
    struct Item {
        TypeId type;
        Vec2 position;
    };
    struct Case {
        const char* name;
        bool facingLeft;
        std::vector<Item> items;  // added in this order
        int picked;               // index of the item Z picks up, -1 for none
    };
    const Case cases[] = {
        {"the only one", false, {{TypeId::Flamingo, {0.2, 1.0}}}, 0},
        {"boxes that only touch do not overlap", false, {{TypeId::Flamingo, {0.75, 1.0}}}, -1},
        {"the nearer of two", false, {{TypeId::Flamingo, {0.3, 1.0}}, {TypeId::Flamingo, {-0.1, 1.05}}}, 1},
        {"a tie keeps the first found", false, {{TypeId::Flamingo, {0.2, 1.0}}, {TypeId::Flamingo, {-0.2, 1.0}}}, 0},
        // Flamingos are visited before pineapples whatever the order they came in.
        {"a tie across kinds goes by kind order", false,
         {{TypeId::Pineapple, {0.2, 1.0}}, {TypeId::Flamingo, {-0.2, 1.0}}}, 1},
        // Facing left the reach point is (-1, 1).
        {"facing left reaches left", true, {{TypeId::Flamingo, {0.3, 1.0}}, {TypeId::Flamingo, {-0.6, 1.0}}}, 1},
        {"a plain Interactable is never taken", false, {{TypeId::Interactable, {0.0, 1.0}}}, -1},
        {"nor does it hide a weapon behind it", false,
         {{TypeId::Interactable, {0.0, 1.0}}, {TypeId::Pineapple, {0.3, 1.0}}}, 1},
    };
    for (const Case& c : cases) {
        for (bool press : {false, true}) {
            clearWorld(worldRegistry);
            keyStates.clear();
            player = add<Player>({0.0, 0.0});
            player->mirrorX = c.facingLeft;
            std::vector<Interactable*> items;
            for (const Item& item : c.items) {
                auto object = objectFactories[typeIndex(item.type)]();
                object->position = item.position;
                items.push_back(static_cast<Interactable*>(queueAdd(worldRegistry, std::move(object))));
            }
            commitPending(worldRegistry);
            resetWorldStats();

            step({{Key::Z, press ? Pressed : Up}});
            for (size_t i = 0; i < items.size(); ++i) {
                bool chosen = int(i) == c.picked;
                // Without the press the one that would be taken is highlighted instead.
                if (press) {
                    if (chosen) {
                        EXPECT_EQ(player->heldWeapon.get(), items[i]) << c.name;
                    }
                    EXPECT_FALSE(items[i]->highlighted) << c.name << " item " << i;
                } else {
                    EXPECT_EQ(items[i]->highlighted, chosen) << c.name << " item " << i;
                }
            }
            if (c.picked < 0 || !press) {
                EXPECT_EQ(player->heldWeapon, nullptr) << c.name;
                EXPECT_EQ(player->texture.id, player->unarmedTexture.id) << c.name;
            } else {
                EXPECT_EQ(player->texture.id, player->armedTexture.id) << c.name;
                EXPECT_EQ(worldStats.weaponsPicked, 1) << c.name;
            }
            // The one taken is out of the world (no longer drawn or found); the others stay.
            for (size_t i = 0; i < items.size(); ++i) {
                EXPECT_EQ(isInWorld(items[i]), !(press && int(i) == c.picked)) << c.name << " item " << i;
            }
        }
    }
}

TEST_F(PlayerWorld, HoldPoseSwingsThroughTheArc)
{
    enum Held {
        FlamingoClub,  // arc (15, 45): both halves; 0.4 s cooldown, swing in its first half
        Thrown,        // a pineapple, arc (0, -90): the negative half only; 1 s, its first 20 %
        SidePoint,     // arc (30, 0): the positive half only; 1 x 1, acting at its right edge
        NoCooldown,    // a flamingo whose data gives it no cooldown and no swing time
    };
    struct Case {
        const char* name;
        Held held;
        bool facingLeft;
        double elapsed;  // of a running cooldown; 0 for an idle weapon
        double angle;    // animationAngle
        double weaponAngle;
        Vec2 point;      // weaponPoint; not checked when x is 99
    };
    const double h = 0.8485281374238570;  // 1.2 * sin 45
    const double q = 0.3535533905932738;  // 0.5 * sin 45
    const Case cases[] = {
        {"idle, facing right", FlamingoClub, false, 0.0, 0.0, -45.0, {0.375 + h, 0.9 + h}},
        {"idle, facing left", FlamingoClub, true, 0.0, 0.0, 45.0, {-0.375 - h, 0.9 + h}},
        {"a quarter into the swing: positive half", FlamingoClub, false, 0.05, 15.0, -37.5, {99, 0}},
        {"three quarters: negative half", FlamingoClub, false, 0.15, -45.0, -67.5, {99, 0}},
        {"after the swing it rests", FlamingoClub, false, 0.3, 0.0, -45.0, {99, 0}},
        {"half-way through a throw", Thrown, false, 0.1, 90.0, 0.0, {0.375, 0.9 + 0.2}},
        {"half-way through a throw, facing left", Thrown, true, 0.1, 90.0, 0.0, {-0.375, 0.9 + 0.2}},
        {"half-way through a positive swing", SidePoint, false, 0.1, 30.0, -30.0, {99, 0}},
        // A collision point beside the hand is mirrored with the player.
        {"side point, facing right", SidePoint, false, 0.0, 0.0, -45.0, {0.375 + q, 0.9 - q}},
        {"side point, facing left", SidePoint, true, 0.0, 0.0, 45.0, {-0.375 - q, 0.9 - q}},
        {"no cooldown rests instead of 0 / 0", NoCooldown, false, 0.0, 0.0, -45.0, {0.375 + h, 0.9 + h}},
    };
    for (const Case& c : cases) {
        if (c.held == Thrown) {
            player->heldWeapon = std::make_unique<Pineapple>();
        } else if (c.held == FlamingoClub) {
            player->heldWeapon = std::make_unique<Flamingo>();
        } else if (c.held == NoCooldown) {
            player->heldWeapon = std::make_unique<Flamingo>();
            player->heldWeapon->attackTimeout = Timer(0.0);
            player->heldWeapon->timeoutAnimationPercentage = 0.0;
        } else {
            player->heldWeapon = std::make_unique<Weapon>();
            player->heldWeapon->collisionPivot = {1.0, 0.0};
            player->heldWeapon->attackArc = {30.0, 0.0};
        }
        Weapon& w = *player->heldWeapon;
        w.attackTimeout.running = c.elapsed > 0.0;
        w.attackTimeout.elapsed = c.elapsed;
        player->mirrorX = c.facingLeft;
        player->holdPose();
        EXPECT_NEAR(w.animationAngle, c.angle, 1e-9) << c.name;
        EXPECT_NEAR(player->weaponAngle, c.weaponAngle, 1e-9) << c.name;
        if (c.point.x != 99) {
            EXPECT_NEAR(player->weaponPoint.x, c.point.x, 1e-12) << c.name;
            EXPECT_NEAR(player->weaponPoint.y, c.point.y, 1e-12) << c.name;
        }
        // The hand is in front of the body, a little below half its height.
        EXPECT_EQ(player->handPosition, (Vec2{c.facingLeft ? -0.375 : 0.375, 0.9})) << c.name;
        // Holding the weapon is what runs its cooldown.
        if (c.elapsed > 0.0) {
            EXPECT_DOUBLE_EQ(w.attackTimeout.elapsed, c.elapsed + frameDelta) << c.name;
        }
    }
}

TEST_F(PlayerWorld, DurabilityCountsUsesDownToZero)
{
    struct Case {
        const char* name;
        int32_t durability;
        int presses;  // each after the previous cooldown has run out
        int throws;
        bool broken;
    };
    const Case cases[] = {
        {"five throws, gone with the fifth", 5, 6, 5, true},
        {"one use", 1, 2, 1, true},
        {"negative never runs out", -1, 8, 8, false},
        // Zero uses left from the data: one last throw rather than a weapon that never wears out.
        {"zero gives one last use", 0, 3, 1, true},
    };
    for (const Case& c : cases) {
        resetWorldStats();
        player->heldWeapon = std::make_unique<Pineapple>();
        player->heldWeapon->durability = c.durability;
        player->texture = player->armedTexture;
        for (int i = 0; i < c.presses; ++i) {
            step({{Key::X, Pressed}});
            waitForCooldown();
        }
        EXPECT_EQ(worldStats.projectilesThrown, c.throws) << c.name;
        EXPECT_EQ(player->heldWeapon == nullptr, c.broken) << c.name;
        EXPECT_EQ(worldStats.weaponsBroken, c.broken ? 1 : 0) << c.name;
        if (c.broken) {
            EXPECT_EQ(player->texture.id, player->unarmedTexture.id) << c.name;
        } else {
            EXPECT_EQ(player->heldWeapon->durability, c.durability) << c.name;
        }
    }
}

TEST_F(PlayerWorld, AnAttackDuringTheCooldownBlocksTheWholeStep)
{
    Flamingo* other = add<Flamingo>({0.2, 1.0});
    commitPending(worldRegistry);
    player->heldWeapon = std::make_unique<Flamingo>();
    Weapon* held = player->heldWeapon.get();

    step({{Key::X, Pressed}});
    ASSERT_TRUE(held->attackTimeout.running);
    // Attack and equip together while the cooldown runs: no drop, no pick-up, no highlight.
    step({{Key::X, Pressed}, {Key::Z, Pressed}});
    EXPECT_EQ(player->heldWeapon.get(), held);
    EXPECT_FALSE(other->highlighted);
    EXPECT_EQ(inWorld(TypeId::Flamingo), 1u);
}

TEST_F(PlayerWorld, DropsAtTheReachPointAndSwapsInOneStep)
{
    player->mirrorX = true;  // facing left: the reach point is (-1, 1)
    player->heldWeapon = std::make_unique<Flamingo>();
    Weapon* first = player->heldWeapon.get();
    player->texture = player->armedTexture;

    // Dropped this step, it enters the world only at the commit: not picked up again at once.
    step({{Key::Z, Pressed}});
    EXPECT_EQ(player->heldWeapon, nullptr);
    EXPECT_EQ(player->texture.id, player->unarmedTexture.id);
    EXPECT_EQ(first->position, (Vec2{-1.0, 0.5}));
    // It turned with the player while held, drawn or not, and lies facing the same way.
    EXPECT_TRUE(first->mirrorX);
    ASSERT_EQ(inWorld(TypeId::Flamingo), 1u);
    EXPECT_EQ(worldRegistry.objectsByType[typeIndex(TypeId::Flamingo)][0].get(), first);

    // Holding a pineapple beside the flamingo, one press swaps them. Facing left the reach point
    // is a body width to the left, so the player steps onto the flamingo first.
    player->position = {-1.0, 0.0};
    player->heldWeapon = std::make_unique<Pineapple>();
    Weapon* second = player->heldWeapon.get();
    step({{Key::Enter, Pressed}});
    EXPECT_EQ(second->position, (Vec2{-2.0, 0.5}));
    EXPECT_EQ(player->heldWeapon.get(), first);
    EXPECT_EQ(player->texture.id, player->armedTexture.id);
    EXPECT_EQ(inWorld(TypeId::Flamingo), 0u);
    ASSERT_EQ(inWorld(TypeId::Pineapple), 1u);
    EXPECT_EQ(worldRegistry.objectsByType[typeIndex(TypeId::Pineapple)][0].get(), second);
    EXPECT_EQ(worldStats.weaponsDropped, 2);
    EXPECT_EQ(worldStats.weaponsPicked, 1);
}

TEST_F(PlayerWorld, ADroppedWeaponsCooldownStandsStill)
{
    player->heldWeapon = std::make_unique<Pineapple>();  // 1 s cooldown
    Weapon* pineapple = player->heldWeapon.get();
    step({{Key::X, Pressed}});
    for (int i = 0; i < 10; ++i) step();
    step({{Key::Z, Pressed}});
    ASSERT_EQ(player->heldWeapon, nullptr);
    const double frozen = pineapple->attackTimeout.elapsed;
    ASSERT_TRUE(pineapple->attackTimeout.running);

    // Lying in the world for two seconds of steps: its own update never ticks the cooldown.
    for (int i = 0; i < 120; ++i) {
        pineapple->update();
        step();
    }
    EXPECT_TRUE(pineapple->attackTimeout.running);
    EXPECT_EQ(pineapple->attackTimeout.elapsed, frozen);

    // Picked up again it must still wait for the rest of the cooldown.
    step({{Key::Z, Pressed}});
    ASSERT_EQ(player->heldWeapon.get(), pineapple);
    step({{Key::X, Pressed}});
    EXPECT_EQ(worldStats.projectilesThrown, 1);
    waitForCooldown();
    step({{Key::X, Pressed}});
    EXPECT_EQ(worldStats.projectilesThrown, 2);
}

TEST_F(PlayerWorld, InvulnerabilitySwallowsASecondHit)
{
    player->takeDamage(1);
    player->takeDamage(1);
    EXPECT_EQ(player->health, 4);
    EXPECT_TRUE(player->invulnerableTimer.running);

    // Once its 1.5 s have passed the next hit lands.
    int steps = 0;
    while (player->invulnerableTimer.running && steps < 600) {
        step();
        ++steps;
    }
    EXPECT_GE(steps, 89);
    EXPECT_LE(steps, 91);
    player->takeDamage(1);
    EXPECT_EQ(player->health, 3);
    EXPECT_EQ(worldStats.playerHits, 2);

    // Only the player's hits are counted.
    Walker walker;
    walker.takeDamage(1);
    EXPECT_EQ(walker.health, 1);
    EXPECT_EQ(worldStats.playerHits, 2);
}

TEST(Walker, BlinksInOddSeventhsAndWalksFasterWhenMoving)
{
    struct Case {
        const char* name;
        bool invulnerable;
        double elapsed;
        Vec2 velocity;
        double advance;  // of walkAnimation, in steps of frameDelta
    };
    const Case cases[] = {
        {"0.2 s into invulnerability: 1.4, hidden", true, 0.2, {0, 0}, 0.0},
        {"0.3 s: 2.1, shown", true, 0.3, {0, 0}, 1.0},
        {"0.1 s: 0.7, shown", true, 0.1, {0, 0}, 1.0},
        {"standing still breathes", false, 0.0, {0, 0}, 1.0},
        {"half speed", false, 0.0, {0.5, -0.5}, 4.5},
        {"full speed and above", false, 0.0, {3.0, 1.0}, 8.0},
    };
    const double savedDelta = frameDelta;
    frameDelta = 0.25;
    for (const Case& c : cases) {
        Walker walker;  // no image: draw advances the walk without reaching the renderer
        walker.invulnerableTimer.running = c.invulnerable;
        walker.invulnerableTimer.elapsed = c.elapsed;
        walker.velocity = c.velocity;
        walker.walkAnimation = 1.0;
        EXPECT_EQ(blinkHidden(walker.invulnerableTimer), c.advance == 0.0) << c.name;
        walker.draw();
        EXPECT_DOUBLE_EQ(walker.walkAnimation, 1.0 + c.advance * 0.25) << c.name;
    }
    frameDelta = savedDelta;
}

TEST(Walker, SquashAndStretch)
{
    const double halfPi = 3.14159265358979323846 / 2;
    struct Case {
        double phase;
        double a;
        Vec2 scale;
    };
    const Case cases[] = {
        {0.0, 0.0, {0.95, 1.05}},     // standing, fully stretched
        {halfPi, 0.0, {0.95, 0.95}},  // standing, squashed
        {halfPi, 1.0, {1.05, 0.975}}, // walking: wide and low
        {0.0, 1.0, {0.95, 1.025}},    // walking: narrow and tall
    };
    for (const Case& c : cases) {
        Vec2 s = walkScale(c.phase, c.a);
        EXPECT_NEAR(s.x, c.scale.x, 1e-12) << c.phase << " " << c.a;
        EXPECT_NEAR(s.y, c.scale.y, 1e-12) << c.phase << " " << c.a;
    }
}
