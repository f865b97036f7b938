// Weapons and projectiles: the melee reach around the collision point, the throw, the flight
// that hurts every zombie it touches, and the highlight on the ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/timing.h"
#include "test_world_images.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/world_registry.h"
#include "world/world_stats.h"
#include "world/zombies.h"

namespace {

// Calls attacks and projectile updates directly on the global worldRegistry and checks zombie
// health, world stats and the registry's queues afterwards. Objects go in through queueAdd and
// wait in pendingAdd until commitPending, so targets are committed before an attack, while a
// thrown projectile is read straight from the queue. The fixture empties the world and the stats
// and fixes frameDelta at 1/60, which makes the expected positions and speeds computable by hand.
// Tests that loop over a table of cases clear the world again at the start of each case.
class WeaponWorld : public ::testing::Test {
protected:
    TestImages images{{"pineapple", 40, 80}, {"flamingo", 50, 120}};
    double savedDelta = 0.0;

    void SetUp() override
    {
        clearWorld(worldRegistry);
        resetWorldStats();
        savedDelta = frameDelta;
        frameDelta = 1.0 / 60.0;
    }

    void TearDown() override
    {
        // A throw leaves its projectile in pendingAdd. Committing first moves it into the world,
        // so that clearWorld takes it along with the rest.
        commitPending(worldRegistry);
        clearWorld(worldRegistry);
        frameDelta = savedDelta;
    }

    // A zombie standing at x with its box 1 wide and 2 high above `feet`, and health to spare.
    Zombie* zombieAt(double x, double feet = 0.0)
    {
        auto zombie = std::make_unique<Zombie>();
        zombie->position = {x, feet};
        zombie->size = {1.0, 2.0};
        zombie->pivot = {0.5, 0.0};
        zombie->health = 10;
        // The registry takes ownership here. The returned pointer is borrowed and must not be used
        // after the world is cleared.
        return static_cast<Zombie*>(queueAdd(worldRegistry, std::move(zombie)));
    }

    // Looks through pendingAdd alone, so it finds projectiles thrown since the last commit and
    // none already in the world. The pointers are borrowed from the queue.
    static std::vector<Projectile*> queuedProjectiles()
    {
        std::vector<Projectile*> found;
        for (const auto& object : worldRegistry.pendingAdd) {
            if (object->typeId() == TypeId::Projectile) found.push_back(static_cast<Projectile*>(object.get()));
        }
        return found;
    }
};

} // namespace

TEST_F(WeaponWorld, MeleeReachesExactlyLessThanCollisionRadiusFromTheBox)
{
    // The zombie's box is (-0.5, 0)-(0.5, 2); a radius of 5/8 keeps the arithmetic exact.
    struct Case {
        const char* name;
        Vec2 point;
        bool hit;
    };
    // The reach is strict: at x = 1.125 the gap to the box is 1.125 - 0.5 = 0.625, exactly the
    // radius, and misses. From the corner (0.5, 2) the point (0.875, 2.5) is off by 0.375 and 0.5,
    // again 0.625 away; lowering it to 2.49 makes the squared distance 0.3807 against 0.3906, a
    // hit.
    const Case cases[] = {
        {"inside the box", {0.0, 1.0}, true},
        {"on its edge", {0.5, 1.0}, true},
        {"just within reach", {1.12, 1.0}, true},
        {"exactly the radius to the right", {1.125, 1.0}, false},
        {"exactly the radius to the left", {-1.125, 1.0}, false},
        {"exactly the radius from a corner (3-4-5)", {0.875, 2.5}, false},
        {"just within from a corner", {0.875, 2.49}, true},
    };
    for (const Case& c : cases) {
        clearWorld(worldRegistry);
        Zombie* zombie = zombieAt(0.0);
        commitPending(worldRegistry);
        Flamingo flamingo;
        flamingo.collisionRadius = 0.625;
        flamingo.damage = 3;
        flamingo.attack({0.0, 0.0}, c.point, false);
        // A hit takes the flamingo's damage once: 10 - 3 = 7.
        EXPECT_EQ(zombie->health, c.hit ? 7 : 10) << c.name;
    }
}

TEST_F(WeaponWorld, MeleeHitsEveryZombieInReachOnce)
{
    Zombie* a = zombieAt(0.0);
    Zombie* b = zombieAt(0.3);
    Zombie* far = zombieAt(3.0);
    commitPending(worldRegistry);
    Weapon weapon;
    // The point lies inside both near boxes, which span -0.5 to 0.5 and -0.2 to 0.8. The far box
    // starts at 2.5, well out of reach. A plain Weapon takes 1 health from each zombie it hits.
    weapon.attack({0.0, 0.0}, {0.2, 1.0}, true);
    EXPECT_EQ(a->health, 9);
    EXPECT_EQ(b->health, 9);
    EXPECT_EQ(far->health, 10);
}

TEST_F(WeaponWorld, AThrowLaunchesTheWeaponsSpriteFromThePoint)
{
    struct Case {
        const char* name;
        bool mirrored;
        bool playerInWorld;
        Vec2 velocity;
        // Works out to 2.09 with the player in the world and 2.99 without.
        double zOffset;
    };
    const Case cases[] = {
        // The player's hand is 0.9 above its feet: just in front of it, lifted by 3.
        {"to the right", false, true, {3.0, 6.0}, 0.0 - 0.9 - 0.01 + 3.0},
        {"facing left", true, true, {-3.0, 6.0}, 0.0 - 0.9 - 0.01 + 3.0},
        {"with no player in the world", false, false, {3.0, 6.0}, -0.01 + 3.0},
    };
    for (const Case& c : cases) {
        clearWorld(worldRegistry);
        // The previous case's projectile was never committed. Nothing is committed before the
        // throw in the case without a player, so a leftover here would be counted as a second one.
        worldRegistry.pendingAdd.clear();
        if (c.playerInWorld) {
            auto player = std::make_unique<Player>();
            player->handPosition = {0.375, 0.9};
            queueAdd(worldRegistry, std::move(player));
            // The throw looks for the player in the world, so the player has to be committed
            // before the attack.
            commitPending(worldRegistry);
        }
        resetWorldStats();
        Pineapple pineapple;
        pineapple.size = {0.8, 1.6};
        pineapple.damage = 2;
        pineapple.attack({1.0, -0.5}, {1.5, 0.7}, c.mirrored);

        std::vector<Projectile*> thrown = queuedProjectiles();
        // Must be an ASSERT, because thrown[0] is read next and would be out of range on an empty
        // list.
        ASSERT_EQ(thrown.size(), 1u) << c.name;
        const Projectile& p = *thrown[0];
        EXPECT_EQ(p.velocity, c.velocity) << c.name;
        EXPECT_DOUBLE_EQ(p.zOffset, c.zOffset) << c.name;
        EXPECT_EQ(p.position, (Vec2{1.5, 0.7})) << c.name;
        EXPECT_EQ(p.groundY, -0.5) << c.name;  // the thrower's feet
        EXPECT_EQ(p.damage, 2) << c.name;
        EXPECT_EQ(p.texture.id, pineapple.texture.id) << c.name;
        EXPECT_EQ(p.size, (Vec2{0.8, 1.6})) << c.name;  // the weapon's height, the image's proportions
        EXPECT_EQ(p.acceleration, (Vec2{0.0, -9.81})) << c.name;
        EXPECT_EQ(worldStats.projectilesThrown, 1) << c.name;
    }
}

TEST_F(WeaponWorld, AProjectileHurtsWhatItTouchesAndEndsOnAHitOrTheGround)
{
    struct Case {
        const char* name;
        Vec2 position;
        Vec2 velocity;
        Vec2 acceleration;
        std::vector<double> zombies;  // x of zombies standing on y = -2, boxes up to y = 0
        // Runs parallel to zombies and is indexed with it, so both lists need the same length.
        std::vector<bool> hurt;
        bool ends;
        bool invulnerable = false;  // the zombies have just been hit
    };
    const Vec2 still{0.0, 0.0};
    // The projectile is 0.5 wide and 1 high, with its ground at -1. Being exactly on the ground
    // still allows a hit; being below it does not. From -0.99 one step changes the speed to -1 -
    // 9.81/60 = -1.1635 and the height to about -1.0094, so it ends before it can hurt the zombie
    // there. At x = 0.75 its left side is at 0.5, the zombie's right side, and sharing an edge is
    // no overlap.
    const Case cases[] = {
        {"flies on when it touches nothing", {5.0, 1.0}, {3.0, 6.0}, {0.0, -9.81}, {0.0}, {false}, false},
        {"two zombies at once, one far", {0.0, 0.0}, still, still, {0.0, 0.3, 4.0}, {true, true, false}, true},
        {"at groundY it still hits", {0.0, -1.0}, still, still, {0.0}, {true}, true},
        {"below groundY after its step it ends without hitting", {0.0, -0.99}, {0.0, -1.0}, {0.0, -9.81},
         {0.0}, {false}, true},
        {"boxes that only touch do not hit", {0.75, -0.5}, still, still, {0.0}, {false}, false},
        {"an invulnerable zombie takes nothing but stops it", {0.0, 0.0}, still, still, {0.0}, {false}, true,
         true},
    };
    for (const Case& c : cases) {
        clearWorld(worldRegistry);
        resetWorldStats();
        std::vector<Zombie*> zombies;
        for (double x : c.zombies) {
            zombies.push_back(zombieAt(x, -2.0));
            // Setting the flag is enough, since no zombie is updated here and the timer cannot run
            // out before the projectile does its check.
            zombies.back()->invulnerableTimer.running = c.invulnerable;
        }
        auto owned = std::make_unique<Projectile>();
        // Taken before ownership moves to the registry, as the checks below need the pointer.
        Projectile* p = owned.get();
        p->position = c.position;
        p->velocity = c.velocity;
        p->acceleration = c.acceleration;
        p->size = {0.5, 1.0};
        p->groundY = -1.0;
        p->damage = 2;
        queueAdd(worldRegistry, std::move(owned));
        commitPending(worldRegistry);

        p->update();
        for (size_t i = 0; i < zombies.size(); ++i) {
            EXPECT_EQ(zombies[i]->health, c.hurt[i] ? 8 : 10) << c.name << " zombie " << i;
        }
        // Counted as a hit only when it hurt some zombie.
        bool anyHurt = std::find(c.hurt.begin(), c.hurt.end(), true) != c.hurt.end();
        EXPECT_EQ(worldStats.projectilesHit, anyHurt ? 1 : 0) << c.name;
        // Queued for removal once however many it hit.
        EXPECT_EQ(std::count(worldRegistry.pendingDelete.begin(), worldRegistry.pendingDelete.end(), p),
                  c.ends ? 1 : 0)
            << c.name;
        // Checks through p have to come before this commit, which takes a projectile queued for
        // deletion out of the world.
        commitPending(worldRegistry);
        EXPECT_EQ(worldRegistry.objectsByType[typeIndex(TypeId::Projectile)].size(), c.ends ? 0u : 1u) << c.name;
    }
}

TEST_F(WeaponWorld, AProjectileSpinsAndFalls)
{
    Projectile p;
    p.velocity = {3.0, 6.0};
    p.position = {1.0, 1.0};
    const double d = frameDelta;
    // With d = 1/60 the speed becomes (3, 5.8365) and the position about (1.05, 1.0973). Moving
    // with the old speed would give a height of 1.1 instead.
    p.update();
    EXPECT_DOUBLE_EQ(p.spinAngle, 100.0 * d);
    // Gravity first, then the step with the new velocity; no friction.
    EXPECT_EQ(p.velocity, (Vec2{3.0, 6.0 - 9.81 * d}));
    // Written in the same order of operations as the step it describes, so that rounding agrees.
    EXPECT_EQ(p.position, (Vec2{1.0 + d * 3.0, 1.0 + d * (6.0 - 9.81 * d)}));
}

TEST(Weapon, TheHighlightLastsOneDraw)
{
    Weapon weapon;  // no image: draw goes through without the renderer
    weapon.highlighted = true;
    // Drawing clears the flag, so whoever wants the highlight to stay has to set it again before
    // the next draw.
    weapon.draw();
    EXPECT_FALSE(weapon.highlighted);
}
