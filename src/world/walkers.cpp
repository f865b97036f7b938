// Walkers and the player: their defaults and properties.
#include "world/walkers.h"

#include "data/assets.h"
#include "data/properties.h"
#include "world/weapons.h"

Walker::Walker()
{
    size = {1.0, 2.0};
    pivot = {0.5, 0.0};  // position is the point between the feet
}

void Walker::load(const JsonMembers& members)
{
    Movable::load(members);
    loadProperty(members, "walkAnimation", walkAnimation);
    loadProperty(members, "health", health);
    loadProperty(members, "invulnerableTimer", invulnerableTimer);
}

JsonValue Walker::save() const
{
    JsonValue value = Movable::save();
    saveProperty(value, "walkAnimation", walkAnimation);
    saveProperty(value, "health", health);
    saveProperty(value, "invulnerableTimer", invulnerableTimer);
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
