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
    // Ticks the invulnerability, then the movement step.
    void update() override;
    // The body with its squash-and-stretch walk; hidden in alternate sevenths of a second while
    // invulnerable.
    void draw() override;
    // Loses `amount` health and becomes invulnerable for a while; does nothing while already
    // invulnerable, so blows that land together count once.
    virtual void takeDamage(int32_t amount);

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
    // Walking from the keys within the strip (and the arena, while the camera is held), then
    // using, dropping or picking up a weapon.
    void update() override;
    // The body, then the held weapon at the hand, even while the body blinks.
    void draw() override;

    // Places the held weapon: its swing angle from the cooldown, the hand, the weapon's angle
    // and its collision point. Also ticks the weapon's cooldown, which runs only while held.
    void holdPose();
};

// Whether a walker blinks out in this step: in every odd seventh of a second of its
// invulnerability.
bool blinkHidden(const Timer& invulnerableTimer);

// The squash and stretch of a walk at phase `walkAnimation` and speed factor a in [0, 1].
Vec2 walkScale(double walkAnimation, double a);
