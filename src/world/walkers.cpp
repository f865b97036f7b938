// Walkers and the player: their defaults and properties.
#include "world/walkers.h"

#include "data/assets.h"
#include "world/weapons.h"

Walker::Walker()
{
    size = {1.0, 2.0};
    pivot = {0.5, 0.0};  // position is the point between the feet
}

void Walker::load(const JsonMembers& members)
{
    Movable::load(members);
    properties(*this, PropertyLoader{members});
}

JsonValue Walker::save() const
{
    JsonValue value = Movable::save();
    properties(*this, PropertySaver{value});
    return value;
}

Player::Player()
{
    if (const Texture2D* image = findImage("playerUnarmed")) unarmedTexture = *image;
    if (const Texture2D* image = findImage("player")) armedTexture = *image;
    health = 5;
    autoMirror = true;
    texture = unarmedTexture;
    size.x = size.y * aspectOf(texture);
}

// Out of line: destroying the held weapon needs the complete Weapon.
Player::~Player() = default;
