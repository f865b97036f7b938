// Weapons and projectiles: their defaults, the wobble on the ground, the melee swing, the throw
// and the flight of what was thrown.
#include "world/weapons.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/effects.h"
#include "base/portable_math.h"
#include "base/timing.h"
#include "world/walkers.h"
#include "world/world_registry.h"
#include "world/world_stats.h"

namespace {

bool overlapsStrictly(const Rect& a, const Rect& b)
{
    return a.maxX > b.minX && b.maxX > a.minX && a.maxY > b.minY && b.maxY > a.minY;
}

// Zombies are walkers; hurting one goes through its own takeDamage.
void hurt(Object& zombie, int32_t damage) { static_cast<Walker&>(zombie).takeDamage(damage); }

} // namespace

void Weapon::draw()
{
    // Decorative, so it follows the clock rather than the simulation.
    const double wobble = pmSin(10.0 * timeSinceStart) * 4.0;
    double angle = wobble;
    double scale = 1.0;
    if (highlighted) {
        angle = 2.0 * wobble;
        scale = 1.0 + 0.2 * pmSin(8.0 * timeSinceStart);
        // The player sets it again in every step the weapon stays within reach.
        highlighted = false;
    }
    drawWith({scale, scale}, angle + tilt);
}

void Weapon::attack(Vec2 /*ownerPosition*/, Vec2 point, bool /*mirrored*/)
{
    playEffect(SoundEffect::Swing);
    // A blow that lands on a zombie still invulnerable from an earlier one connects all the
    // same, so it sounds like a hit; only the zombie's own cry depends on the damage.
    bool hit = false;
    forEachOfKind(worldRegistry, TypeId::Zombie, [&](Object& zombie) {
        // Distance from the point to the zombie's box, 0 inside it.
        const Rect b = zombie.bounds();
        const double hw = (b.maxX - b.minX) * 0.5;
        const double hh = (b.maxY - b.minY) * 0.5;
        const double dx = std::max(std::abs(point.x - (b.minX + hw)) - hw, 0.0);
        const double dy = std::max(std::abs(point.y - (b.minY + hh)) - hh, 0.0);
        if (collisionRadius * collisionRadius > dx * dx + dy * dy) {
            hurt(zombie, damage);
            hit = true;
        }
    });
    if (hit) playEffect(SoundEffect::SwingHit);
}

Flamingo::Flamingo()
{
    setDefaultSprite(*this, "flamingo", 1.2);
    autoMirror = true;
    inverseMirror = true;
}

RangedWeapon::RangedWeapon()
{
    handPivot = {0.5, 0.5};
    collisionPivot = {0.5, 0.5};
}

void RangedWeapon::attack(Vec2 ownerPosition, Vec2 point, bool mirrored)
{
    auto projectile = std::make_unique<Projectile>();
    Projectile& p = *projectile;
    p.texture = texture;
    p.autoMirror = autoMirror;
    p.inverseMirror = inverseMirror;
    p.size = {size.y * aspectOf(texture), size.y};
    p.damage = damage;
    p.velocity = initialVelocity;
    // In front of the thrower, as the weapon was in its hand.
    p.zOffset = -0.01 + 3.0;
    if (const Player* player = firstOf<Player>(worldRegistry)) {
        p.zOffset = player->position.y - player->handPosition.y - 0.01 + 3.0;
    }
    p.groundY = ownerPosition.y;
    p.position = point;
    if (mirrored) p.velocity.x = -p.velocity.x;
    queueAdd(worldRegistry, std::move(projectile));
    ++worldStats.projectilesThrown;
    playEffect(SoundEffect::PineappleThrown);
}

Pineapple::Pineapple()
{
    durability = 5;
    setDefaultSprite(*this, "pineapple", 0.8);
    handPivot = {0.5, 0.25};
    attackTimeout = Timer(1.0);
    timeoutAnimationPercentage = 0.2;
    attackArc = {0.0, -90.0};
}

Projectile::Projectile()
{
    friction = {0.0, 0.0};
    acceleration = {0.0, -9.81};  // gravity
}

void Projectile::update()
{
    const double d = frameDelta;
    spinAngle += 100.0 * d;
    velocity += d * acceleration;
    moveStep(*this, d);

    // Below the thrower's feet it has hit the ground.
    if (position.y < groundY) {
        queueDelete(worldRegistry, this);
        playEffect(SoundEffect::PineappleLands);
        return;
    }
    // Every zombie it touches in this step is hit, then it is gone (also when the blow lands
    // on a zombie that is still invulnerable and takes nothing).
    const Rect r = bounds();
    bool hit = false;
    bool hurtAny = false;
    forEachOfKind(worldRegistry, TypeId::Zombie, [&](Object& zombie) {
        if (!overlapsStrictly(zombie.bounds(), r)) return;
        Walker& walker = static_cast<Walker&>(zombie);
        const int32_t before = walker.health;
        walker.takeDamage(damage);
        hit = true;
        hurtAny = hurtAny || walker.health != before;
    });
    if (hit) {
        queueDelete(worldRegistry, this);
        playEffect(SoundEffect::PineappleHits);
    }
    if (hurtAny) ++worldStats.projectilesHit;
}
