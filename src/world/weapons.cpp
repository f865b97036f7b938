// Weapons and projectiles: their defaults.
#include "world/weapons.h"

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
