// Zombies and corpses: their defaults.
#include "world/zombies.h"

#include "render/assets.h"

Zombie::Zombie()
{
    setDefaultSprite(*this, "zombie", size.y);
    autoMirror = true;
    acceleration = {10.0, 10.0};
    invulnerableTimer = Timer(0.5);
}

ZombieDead::ZombieDead()
{
    static constexpr std::string_view frameKeys[4] = {"zombieDeath0", "zombieDeath1", "zombieDeath2",
                                                      "zombieDeath3"};
    for (int i = 0; i < 4; ++i) {
        if (const Texture2D* image = findImage(frameKeys[i])) deathFrames[i] = *image;
    }
    texture = deathFrames[0];
    pivot = {0.5, 0.0};
    size = {2.0 * aspectOf(texture), 2.0};
}
