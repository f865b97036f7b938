// Zombies and corpses: the hunt, the bite rhythm, the swell after a bite, death into a corpse,
// and the corpse's four-frame fall.
#include "world/zombies.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/effects.h"
#include "base/timing.h"
#include "render/assets.h"
#include "render/sprite_renderer.h"
#include "world/world_registry.h"
#include "world/world_stats.h"

namespace {

double signOf(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

} // namespace

Zombie::Zombie()
{
    setDefaultSprite(*this, "zombie", size.y);
    autoMirror = true;
    acceleration = {10.0, 10.0};
    invulnerableTimer = Timer(0.5);
}

void Zombie::update()
{
    const double d = frameDelta;
    invulnerableTimer.tick(d);
    moveStep(*this, d);
    attackRateTimer.tick(d);

    Player* player = firstOf<Player>(worldRegistry);
    if (!player) return;

    const double dx = player->position.x - position.x;
    const double dy = player->position.y - position.y;
    // Out of range the zombie only slides on and slows down by friction.
    if (std::abs(dx) > searchRadius) return;

    if (dx > 0.0) mirrorX = inverseMirror;
    else if (dx < 0.0) mirrorX = !inverseMirror;

    // The gap to the biting position: beside the player, on the side the zombie comes from,
    // with a dead zone of a tenth of the zombie's size on each axis.
    const double s = dx < 0.0 ? -1.0 : 1.0;
    double gx = dx - (0.5 * player->size.x + 0.45 * size.x) * s;
    if (0.1 * size.x > std::abs(gx)) gx = 0.0;
    double gy = dy;
    if (0.1 * size.y > std::abs(gy)) gy = 0.0;

    if (std::abs(gx) + std::abs(gy) == 0.0) {
        if (attackRateTimer.running) return;
        if (!attackPrimed) {
            // Arrival: the timer is set to run out attackDelay from now, which times the first
            // bite.
            attackPrimed = true;
            attackRateTimer.start();
            attackRateTimer.elapsed = attackRateTimer.duration - attackDelay;
            return;
        }
        player->takeDamage(1);
        attackRateTimer.start();
        return;
    }

    // Stepping away cancels the priming; the steering moves the zombie from the next step on.
    attackPrimed = false;
    velocity.x += signOf(gx) * acceleration.x * d;
    velocity.y += signOf(gy) * acceleration.y * d;
}

void Zombie::draw()
{
    if (blinkHidden(invulnerableTimer)) return;
    if (attackRateTimer.running) {
        const double k = biteSwell(attackRateTimer);
        drawWith({k, k}, 0.0);
        return;
    }
    Walker::draw();
}

double biteSwell(const Timer& attackRateTimer)
{
    // A zero duration would divide by zero; such a timer never shows a cooldown anyway.
    if (attackRateTimer.duration <= 0.0) return 1.0;
    // The priming wait starts near the timer's end, so it shows no swell.
    const double p = attackRateTimer.elapsed / attackRateTimer.duration * 10.0;
    const double a = std::clamp(p, 0.0, 1.0);
    const double b = std::clamp(2.0 - p, 0.0, 1.0);
    return 1.0 + 0.2 * a * b;
}

void Zombie::takeDamage(int32_t amount)
{
    if (!invulnerableTimer.running) {
        health -= amount;
        invulnerableTimer.start();
        if (health >= 0 && amount > 0) playEffect(SoundEffect::ZombieHurt);
    }
    if (health >= 0) return;

    // Dies once: a zombie already queued for deletion this step has its corpse already.
    std::vector<Object*>& doomed = worldRegistry.pendingDelete;
    if (std::find(doomed.begin(), doomed.end(), this) != doomed.end()) return;
    queueDelete(worldRegistry, this);

    auto corpse = std::make_unique<ZombieDead>();
    corpse->position = position;
    corpse->mirrorX = mirrorX;
    corpse->pivot = pivot;
    corpse->size.y = size.y;
    // The corpse keeps the variant's colours, and its own fall when its picture has one.
    corpse->gamma = gamma;
    corpse->gain = gain;
    corpse->saturation = saturation;
    corpse->tintR = tintR;
    corpse->tintG = tintG;
    corpse->tintB = tintB;
    if (!imageKey.empty()) corpse->useFramesOf(imageKey);
    queueAdd(worldRegistry, std::move(corpse));
    ++worldStats.zombiesKilled;
    playEffect(SoundEffect::ZombieFalls);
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

void ZombieDead::useFramesOf(std::string_view zombieImageKey)
{
    std::array<Texture2D, 4> frames{};
    for (int i = 0; i < 4; ++i) {
        const Texture2D* image = findImage(std::string(zombieImageKey) + "Death" + std::to_string(i));
        if (!image) return;
        frames[i] = *image;
    }
    deathFrames = frames;
    texture = deathFrames[frame()];
    size.x = size.y * aspectOf(texture);
}

int ZombieDead::frame() const
{
    // frameTime stays within 0 to 3; the clamp keeps the frame tables' index safe regardless.
    return std::clamp(static_cast<int>(frameTime), 0, 3);
}

void ZombieDead::update()
{
    if (frameTime >= 3.0) return;
    frameTime = std::min(3.0, frameTime + frameDelta * frameRate);
    const int i = frame();
    texture = deathFrames[i];
    zOffset = -0.25 * i - 0.125;
    size.x = size.y * aspectOf(texture);
}

Vec2 ZombieDead::framePosition() const
{
    const Vec2 offset = deathFrameOffsets[frame()];
    const double f = mirrorX ? -1.0 : 1.0;
    return {position.x - f * offset.x * size.x, position.y - offset.y * size.y};
}

void ZombieDead::drawWith(Vec2 scale, double angle)
{
    if (texture.id == 0) return;
    // The plain sprite, but flat or standing only (a corpse is never part of the interface
    // layer) and moved by the current frame's offset.
    SpriteDraw sprite = spriteWith(scale, angle);
    sprite.spriteMode = isFlat ? SpriteMode::Flat : SpriteMode::Normal;
    sprite.position = framePosition();
    drawSprite(sprite);
}
