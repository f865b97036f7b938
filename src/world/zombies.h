// Zombies, the walkers that hunt and bite the player, and ZombieDead, the corpse that falls
// over in four frames where a zombie died.
#pragma once
#include <array>
#include <string_view>

#include "base/timer.h"
#include "world/walkers.h"

class Zombie : public WorldClass<Zombie, Walker> {
public:
    Timer attackRateTimer{3.0};  // time between bites
    double searchRadius = 6.0;   // horizontal distance within which it goes for the player
    bool attackPrimed = false;   // not saved
    double attackDelay = 0.3;    // from reaching the player to the first bite

    Zombie();
    // Hunts the player within searchRadius: walks to the biting position beside it, waits
    // attackDelay and then bites once per attackRateTimer.
    void update() override;
    // Blinks while invulnerable, swells after a bite, walks otherwise.
    void draw() override;
    // Loses health outside the short invulnerability; below 0 it leaves the world and a corpse
    // takes its place, once however many blows land in the same step.
    void takeDamage(int32_t amount) override;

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

    // The frame shown: the integer part of frameTime, 0 to 3.
    int frame() const;
    // Where the current frame is drawn: position moved by the frame's offset, 0.02 of the
    // width towards the corpse's back and down by the offset's fraction of the height.
    Vec2 framePosition() const;

    ZombieDead();
    // Falls in the frames "<key>Death0" to "<key>Death3" of a zombie picture, when all four
    // exist; otherwise keeps the plain zombie's frames.
    void useFramesOf(std::string_view zombieImageKey);
    // Advances the fall by frameRate frames per second until frame 3, sinking each frame
    // deeper in the depth order.
    void update() override;
    // The current frame, shifted by its offset: lower and towards the corpse's back.
    void drawWith(Vec2 scale, double angle) override;
};

// Where each death frame is drawn, as fractions of the corpse's size.
inline constexpr std::array<Vec2, 4> deathFrameOffsets = {
    Vec2{-0.02, 0.0}, Vec2{-0.02, 0.15}, Vec2{-0.02, 0.3}, Vec2{-0.02, 0.45}};

// The scale a zombie is drawn at while attackRateTimer runs: up to 1.2 over the first tenth of
// the cooldown after a bite, back to 1 over the second tenth, 1 afterwards.
double biteSwell(const Timer& attackRateTimer);
