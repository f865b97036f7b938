// What the player can pick up and use: Interactable, the swung Weapon and its Flamingo, the
// thrown RangedWeapon and its Pineapple, and the Projectile a throw launches.
#pragma once
#include <cstdint>

#include "base/timer.h"
#include "world/movable.h"

class Interactable : public WorldClass<Interactable, Movable> {
public:
    bool highlighted = false;  // nearest pick-up candidate this step; not saved
};

class Weapon : public WorldClass<Weapon, Interactable> {
public:
    Timer attackTimeout{0.4};  // cooldown of each attack; also the clock of the swing
    double timeoutAnimationPercentage = 0.5;
    Vec2 attackArc{15.0, 45.0};  // degrees: x for the positive half of the swing, y for the negative
    Vec2 handPivot{0.5, 0.0};
    double animationAngle = 0.0;
    Vec2 collisionPivot{0.5, 1.0};
    double collisionRadius = 0.1;
    int32_t damage = 1;
    int32_t durability = -1;  // attacks left; negative never runs out

    // Rocks on the ground; the highlighted one rocks twice as far and pulses in size.
    void draw() override;
    // One swing at `point` (the holder's weaponPoint): hurts every zombie whose box lies within
    // collisionRadius of it. The holder has already started the cooldown and counted the use.
    virtual void attack(Vec2 ownerPosition, Vec2 point, bool mirrored);

    template <class Self, class Visit>
    static void properties(Self& self, Visit&& visit)
    {
        visit("attackTimeout", self.attackTimeout);
        visit("timeoutAnimationPercentage", self.timeoutAnimationPercentage);
        visit("attackArc", self.attackArc);
        visit("handPivot", self.handPivot);
        visit("animationAngle", self.animationAngle);
        visit("collisionPivot", self.collisionPivot);
        visit("collisionRadius", self.collisionRadius);
        visit("damage", self.damage);
        visit("durability", self.durability);
    }
};

class Flamingo : public WorldClass<Flamingo, Weapon> {
public:
    Flamingo();
};

class RangedWeapon : public WorldClass<RangedWeapon, Weapon> {
public:
    Vec2 initialVelocity{3.0, 6.0};  // of each projectile, for a throw to the right

    RangedWeapon();
    // A throw: launches a projectile with this weapon's sprite from `point`, to the left when
    // `mirrored`; it ends below ownerPosition's height (the thrower's feet).
    void attack(Vec2 ownerPosition, Vec2 point, bool mirrored) override;

    template <class Self, class Visit>
    static void properties(Self& self, Visit&& visit)
    {
        visit("initialVelocity", self.initialVelocity);
    }
};

class Pineapple : public WorldClass<Pineapple, RangedWeapon> {
public:
    Pineapple();
};

class Projectile : public WorldClass<Projectile, Movable> {
public:
    // None of these is saved.
    double groundY = -1.0;  // the thrower's feet; the projectile ends below them
    int32_t damage = 0;
    double spinAngle = 0.0;

    Projectile();
    // Spins and falls; hurts every zombie it overlaps and then ends, or ends once below groundY.
    void update() override;
    void draw() override { drawWith({1.0, 1.0}, spinAngle); }
};
