// Weapons and projectiles: their defaults and properties.
#include "world/weapons.h"

#include "data/properties.h"

void Weapon::load(const JsonMembers& members)
{
    Movable::load(members);
    loadProperty(members, "attackTimeout", attackTimeout);
    loadProperty(members, "timeoutAnimationPercentage", timeoutAnimationPercentage);
    loadProperty(members, "attackArc", attackArc);
    loadProperty(members, "handPivot", handPivot);
    loadProperty(members, "animationAngle", animationAngle);
    loadProperty(members, "collisionPivot", collisionPivot);
    loadProperty(members, "collisionRadius", collisionRadius);
    loadProperty(members, "damage", damage);
    loadProperty(members, "durability", durability);
}

JsonValue Weapon::save() const
{
    JsonValue value = Movable::save();
    saveProperty(value, "attackTimeout", attackTimeout);
    saveProperty(value, "timeoutAnimationPercentage", timeoutAnimationPercentage);
    saveProperty(value, "attackArc", attackArc);
    saveProperty(value, "handPivot", handPivot);
    saveProperty(value, "animationAngle", animationAngle);
    saveProperty(value, "collisionPivot", collisionPivot);
    saveProperty(value, "collisionRadius", collisionRadius);
    saveProperty(value, "damage", damage);
    saveProperty(value, "durability", durability);
    return value;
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

void RangedWeapon::load(const JsonMembers& members)
{
    Weapon::load(members);
    loadProperty(members, "initialVelocity", initialVelocity);
}

JsonValue RangedWeapon::save() const
{
    JsonValue value = Weapon::save();
    saveProperty(value, "initialVelocity", initialVelocity);
    return value;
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
