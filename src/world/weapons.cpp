// Weapons and projectiles: their defaults and properties.
#include "world/weapons.h"

void Weapon::load(const JsonMembers& members)
{
    Movable::load(members);
    properties(*this, PropertyLoader{members});
}

JsonValue Weapon::save() const
{
    JsonValue value = Movable::save();
    properties(*this, PropertySaver{value});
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
    properties(*this, PropertyLoader{members});
}

JsonValue RangedWeapon::save() const
{
    JsonValue value = Weapon::save();
    properties(*this, PropertySaver{value});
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
