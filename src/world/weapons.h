// What the player can pick up and use: Interactable, the swung Weapon and its Flamingo, the
// thrown RangedWeapon and its Pineapple, and the Projectile a throw launches.
#pragma once
#include <cstdint>

#include "app/timer.h"
#include "world/movable.h"

class Interactable : public Movable {
public:
    static constexpr TypeId staticTypeId = TypeId::Interactable;

    bool highlighted = false;  // nearest pick-up candidate this step; not saved

    TypeId typeId() const override { return staticTypeId; }
};

class Weapon : public Interactable {
public:
    static constexpr TypeId staticTypeId = TypeId::Weapon;

    Timer attackTimeout{0.4};  // cooldown of each attack; also the clock of the swing
    double timeoutAnimationPercentage = 0.5;
    Vec2 attackArc{15.0, 45.0};  // degrees: x for the positive half of the swing, y for the negative
    Vec2 handPivot{0.5, 0.0};
    double animationAngle = 0.0;
    Vec2 collisionPivot{0.5, 1.0};
    double collisionRadius = 0.1;
    int32_t damage = 1;
    int32_t durability = -1;  // attacks left; negative never runs out

    TypeId typeId() const override { return staticTypeId; }
    void load(const JsonMembers& members) override;
    JsonValue save() const override;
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

class Flamingo : public Weapon {
public:
    static constexpr TypeId staticTypeId = TypeId::Flamingo;

    Flamingo();
    TypeId typeId() const override { return staticTypeId; }
};

class RangedWeapon : public Weapon {
public:
    static constexpr TypeId staticTypeId = TypeId::RangedWeapon;

    Vec2 initialVelocity{3.0, 6.0};  // of each projectile, for a throw to the right

    RangedWeapon();
    TypeId typeId() const override { return staticTypeId; }
    void load(const JsonMembers& members) override;
    JsonValue save() const override;
    // A throw: launches a projectile with this weapon's sprite from `point`, to the left when
    // `mirrored`; it ends below ownerPosition's height (the thrower's feet).
    void attack(Vec2 ownerPosition, Vec2 point, bool mirrored) override;

    template <class Self, class Visit>
    static void properties(Self& self, Visit&& visit)
    {
        visit("initialVelocity", self.initialVelocity);
    }
};

class Pineapple : public RangedWeapon {
public:
    static constexpr TypeId staticTypeId = TypeId::Pineapple;

    Pineapple();
    TypeId typeId() const override { return staticTypeId; }
};

class Projectile : public Movable {
public:
    static constexpr TypeId staticTypeId = TypeId::Projectile;

    // None of these is saved.
    double groundY = -1.0;  // the thrower's feet; the projectile ends below them
    int32_t damage = 0;
    double spinAngle = 0.0;

    Projectile();
    TypeId typeId() const override { return staticTypeId; }
    // Spins and falls; hurts every zombie it overlaps and then ends, or ends once below groundY.
    void update() override;
    void draw() override { drawWith({1.0, 1.0}, spinAngle); }
};
