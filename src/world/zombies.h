// Zombies, the walkers that hunt and bite the player, and ZombieDead, the corpse that falls
// over in four frames where a zombie died.
#pragma once
#include <array>

#include "base/timer.h"
#include "world/walkers.h"

class Zombie : public WorldClass<Zombie, Walker> {
public:
    Timer attackRateTimer{3.0};  // time between bites
    double searchRadius = 6.0;   // horizontal distance within which it goes for the player
    bool attackPrimed = false;   // not saved
    double attackDelay = 0.3;    // from reaching the player to the first bite

    Zombie();

    template <class Self, class Visit>
    static void properties(Self& self, Visit&& visit)
    {
        visit("attackRateTimer", self.attackRateTimer);
        visit("searchRadius", self.searchRadius);
        visit("attackDelay", self.attackDelay);
    }
};

class ZombieDead : public WorldClass<ZombieDead, Drawable> {
public:
    // None of these is saved.
    double frameRate = 3.0;  // frames per second
    double frameTime = 0.0;  // 0 to 3
    std::array<Texture2D, 4> deathFrames{};

    ZombieDead();
};

// Where each death frame is drawn, as fractions of the corpse's size.
inline constexpr std::array<Vec2, 4> deathFrameOffsets = {
    Vec2{-0.02, 0.0}, Vec2{-0.02, 0.15}, Vec2{-0.02, 0.3}, Vec2{-0.02, 0.45}};
