// Walkers and the player: their defaults.
#include "world/walkers.h"

#include "render/assets.h"
#include "world/weapons.h"

Walker::Walker()
{
    size = {1.0, 2.0};
    pivot = {0.5, 0.0};  // position is the point between the feet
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
