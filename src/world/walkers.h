// Walkers: characters on two feet with health and a short invulnerability after each hit, and
// the Player, the walker under keyboard control that holds one weapon.
#pragma once
#include <cstdint>
#include <memory>

#include "base/timer.h"
#include "world/movable.h"

class Weapon;

class Walker : public WorldClass<Walker, Movable> {
public:
    double walkAnimation = 0.0;  // phase of the walk animation, radians
    int32_t health = 2;          // dead below 0
    Timer invulnerableTimer{1.5};

    Walker();

    template <class Self, class Visit>
    static void properties(Self& self, Visit&& visit)
    {
        visit("walkAnimation", self.walkAnimation);
        visit("health", self.health);
        visit("invulnerableTimer", self.invulnerableTimer);
    }
};

class Player : public WorldClass<Player, Walker> {
public:
    // None of these is saved.
    std::unique_ptr<Weapon> heldWeapon;  // out of the world while held; destroyed with the player
    Vec2 handPosition{0.0, 0.0};
    double weaponAngle = 0.0;
    Vec2 weaponPoint{0.0, 0.0};
    Texture2D unarmedTexture{};
    Texture2D armedTexture{};

    Player();
    ~Player() override;
};
