// What the autopilot sees of the game: the objects on the beach with their places, boxes and
// motion, whether a walker blinks, its own hearts, what it holds and whether that weapon has
// finished its swing, and two things a player learns by playing: how far a swing reaches and
// how a pineapple leaves the hand. Its plans read nothing else: not a zombie's health, not the
// arenas (they are invisible), not the random state.
#pragma once
#include <cstdint>
#include <vector>

#include "base/geometry.h"

enum class WeaponKind { None, Flamingo, Pineapple };

struct SeenZombie {
    Vec2 position;                   // between the feet
    Vec2 velocity;
    Rect box;
    bool blinking = false;           // just hit: blows land again once it stops
    double blinkLeft = 0.0;          // seconds of blinking left
};

struct SeenWeapon {
    WeaponKind kind = WeaponKind::None;
    Vec2 position;
    Rect box;
};

struct SeenProjectile {
    const void* identity = nullptr;  // tells one projectile from another, step to step
    Vec2 position;
    Vec2 velocity;
};

struct View {
    bool hasPlayer = false;
    Vec2 position;            // the player's feet
    Vec2 velocity;
    Vec2 size;
    Rect body;
    bool facingLeft = false;
    int32_t health = 0;
    bool blinking = false;    // hit a moment ago: bites do nothing until it stops
    WeaponKind held = WeaponKind::None;
    bool weaponReady = false; // the swing or throw is over and the next one can start
    Vec2 weaponPoint;         // the tip of the held weapon, where a blow lands
    double reach = 0.0;       // how far from the tip a swing still hurts
    Vec2 throwVelocity;       // how a held pineapple leaves the hand, thrown to the right
    Vec2 heldSize;            // the held weapon as drawn

    Rect screen;              // the part of the beach in view
    bool screenHeld = false;  // the view stands still: a wave is on

    std::vector<SeenZombie> zombies;
    std::vector<SeenWeapon> weapons;  // on the ground
    std::vector<SeenProjectile> projectiles;
    int corpses = 0;
};

// Looks at the world as it stands between two steps.
View lookAtWorld();
