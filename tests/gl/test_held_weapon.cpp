// The weapon the player holds, drawn at its hand: its sprite must lie along the line from the
// hand to the point where its attack acts, for both facings and through the swing.
#include "support/sprite_fixture.h"

#include <memory>

#include "base/timing.h"
#include "world/walkers.h"
#include "world/weapons.h"

class HeldWeapon : public SpriteTest {};

TEST_F(HeldWeapon, IsDrawnFromTheHandTowardsWhereItHits)
{
    struct Case {
        const char* name;
        bool facingLeft;
        double elapsed;  // into the flamingo's 0.4 s cooldown
    };
    const Case cases[] = {
        {"idle, facing right", false, 0.0},
        {"idle, facing left", true, 0.0},
        {"late in the swing, facing right", false, 0.15},
    };
    const Rgba clear{0, 0, 0, 255};
    const double savedDelta = frameDelta;
    frameDelta = 1.0 / 60.0;
    for (const Case& c : cases) {
        target->clear();
        // No body sprite: only the weapon reaches the target.
        Player player;
        player.position = {0.0, -2.0};
        player.mirrorX = c.facingLeft;
        player.heldWeapon = std::make_unique<Flamingo>();
        Weapon& flamingo = *player.heldWeapon;
        flamingo.texture = white;
        flamingo.size = {0.5, 1.2};
        flamingo.attackTimeout.running = c.elapsed > 0.0;
        flamingo.attackTimeout.elapsed = c.elapsed;
        player.holdPose();
        player.draw();

        // Half-way from the hand to the collision point lies on the weapon; the same point
        // mirrored about the hand's vertical does not.
        const Vec2 hand = player.handPosition;
        const Vec2 mid = 0.5 * (hand + player.weaponPoint);
        EXPECT_NE(atOrtho(mid.x, mid.y), clear) << c.name;
        EXPECT_EQ(atOrtho(2.0 * hand.x - mid.x, mid.y), clear) << c.name;
        // The point itself is at the weapon's far end, in front of the player.
        EXPECT_EQ(player.weaponPoint.x > hand.x, !c.facingLeft) << c.name;
    }
    frameDelta = savedDelta;
}
