// Looking at the world: the one place where the autopilot reads the game's objects.
#include "view.h"

#include <cmath>

#include "world/camera.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/world_registry.h"
#include "world/zombies.h"

namespace {

// Takes a snapshot of the world registry for the autopilot: lookAtWorld starts from an empty View
// and copies in the player with its held weapon, the camera, then the zombies, weapons,
// projectiles and corpses. Objects that are absent leave their fields at the View defaults, so
// readers check hasPlayer first. kindOf tests for a ranged weapon before a plain one, because a
// ranged weapon is a weapon too and would otherwise be reported as a Flamingo.
WeaponKind kindOf(const Object& object)
{
    if (isKindOf(object.typeId(), TypeId::RangedWeapon)) return WeaponKind::Pineapple;
    if (isKindOf(object.typeId(), TypeId::Weapon)) return WeaponKind::Flamingo;
    return WeaponKind::None;
}

// A stopped timer gives 0 whatever it has elapsed; one running for 0.5 s with 0.2 s elapsed gives
// 0.3.
double blinkLeft(const Timer& timer) { return timer.running ? timer.duration - timer.elapsed : 0.0; }

} // namespace

View lookAtWorld()
{
    View view;
    const Player* player = firstOf<Player>(worldRegistry);
    if (player) {
        view.hasPlayer = true;
        view.position = player->position;
        view.velocity = player->velocity;
        view.size = player->size;
        view.body = player->bounds();
        view.facingLeft = player->mirrorX;
        view.health = player->health;
        view.blinking = player->invulnerableTimer.running;
        // With empty hands the weapon fields keep their defaults: None, not ready, reach 0.
        if (const Weapon* weapon = player->heldWeapon.get()) {
            view.held = kindOf(*weapon);
            view.weaponReady = !weapon->attackTimeout.running;
            view.weaponPoint = player->weaponPoint;
            view.reach = weapon->collisionRadius;
            view.heldSize = weapon->size;
            // Only a ranged weapon has a launch velocity; for others throwVelocity stays at its
            // default.
            if (const auto* ranged = dynamic_cast<const RangedWeapon*>(weapon)) view.throwVelocity = ranged->initialVelocity;
        }
    }
    if (const Camera* camera = firstOf<Camera>(worldRegistry)) {
        view.screen = camera->gameplayRect();
        view.screenHeld = camera->target != nullptr;
    }
    forEachOfKind(worldRegistry, TypeId::Zombie, [&](Object& object) {
        const auto& zombie = static_cast<const Zombie&>(object);
        SeenZombie seen;
        seen.position = zombie.position;
        seen.velocity = zombie.velocity;
        seen.box = zombie.bounds();
        seen.blinking = zombie.invulnerableTimer.running;
        seen.blinkLeft = blinkLeft(zombie.invulnerableTimer);
        view.zombies.push_back(seen);
    });
    forEachOfKind(worldRegistry, TypeId::Weapon, [&](Object& object) {
        view.weapons.push_back({kindOf(object), object.position, object.bounds()});
    });
    forEachOfKind(worldRegistry, TypeId::Projectile, [&](Object& object) {
        // The address serves as an identity only: it is stored as a void pointer, to be compared
        // between steps and not read through.
        const auto& projectile = static_cast<const Projectile&>(object);
        view.projectiles.push_back({&projectile, projectile.position, projectile.velocity});
    });
    forEachOfKind(worldRegistry, TypeId::ZombieDead, [&](Object&) { ++view.corpses; });
    return view;
}
