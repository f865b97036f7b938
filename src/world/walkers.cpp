// Walkers and the player: health and invulnerability, the walk animation, and the player's
// movement, weapon handling and drawing.
#include "world/walkers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/effects.h"
#include "base/keys.h"
#include "base/portable_math.h"
#include "base/timing.h"
#include "render/assets.h"
#include "render/sprite_renderer.h"
#include "world/camera.h"
#include "world/weapons.h"
#include "world/world_registry.h"
#include "world/world_stats.h"

namespace {

constexpr double kPi = 3.14159265359;
constexpr double kTwoPi = 6.28318530718;
constexpr double kDegreesToRadians = 0.017453292519944444;

// The walkable strip: never left of the level's start, never off the beach or into the sea.
constexpr double kMinX = -11.0;
constexpr double kMinY = -1.5;
constexpr double kMaxY = 1.5;
// How close the player may come to the edges of the view while an arena holds the camera.
constexpr double kArenaMarginLeft = 3.0;
constexpr double kArenaMarginRight = 3.5;

// 1 when the sprite faces left (mirrored), 0 when it faces right.
double mirrorFactor(bool mirrorX) { return mirrorX ? 1.0 : 0.0; }

bool overlapsStrictly(const Rect& a, const Rect& b)
{
    return a.maxX > b.minX && b.maxX > a.minX && a.maxY > b.minY && b.maxY > a.minY;
}

} // namespace

bool blinkHidden(const Timer& invulnerableTimer)
{
    if (!invulnerableTimer.running) return false;
    // elapsed stays below the duration, so the product fits easily.
    return (static_cast<long long>(invulnerableTimer.elapsed * 7.0) & 1) != 0;
}

Vec2 walkScale(double walkAnimation, double a)
{
    return {std::abs(pmSin(walkAnimation)) * a * 0.1 + 0.95,
            std::abs(pmCos(walkAnimation)) * (0.1 - 0.05 * a) + 0.025000000000000022 * a + 0.95};
}

Walker::Walker()
{
    size = {1.0, 2.0};
    pivot = {0.5, 0.0};  // position is the point between the feet
}

void Walker::update()
{
    invulnerableTimer.tick(frameDelta);
    Movable::update();
}

void Walker::draw()
{
    // While blinked out the walk does not advance either, so it resumes where it stopped.
    if (blinkHidden(invulnerableTimer)) return;
    double a = std::clamp((std::abs(velocity.y) + std::abs(velocity.x)) * 0.5, 0.0, 1.0);
    walkAnimation += (7.0 * a + 1.0) * frameDelta;
    drawWith(walkScale(walkAnimation, a), 0.0);
}

void Walker::takeDamage(int32_t amount)
{
    if (invulnerableTimer.running) return;
    health -= amount;
    invulnerableTimer.start();
    if (typeId() == TypeId::Player && amount > 0) {
        ++worldStats.playerHits;
        playEffect(SoundEffect::PlayerHurt);
    }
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

void Player::holdPose()
{
    Weapon& w = *heldWeapon;
    const double m = mirrorFactor(mirrorX);
    // A weapon that turns with its holder faces where the player faces. Done here rather than
    // when drawing, so that a weapon dropped in this step lies the same way whether or not
    // anything was drawn (a headless run must match the game).
    if (w.autoMirror) w.mirrorX = mirrorX;

    // The swing plays over the first part of the cooldown, then the weapon rests. An arc with
    // no positive half swings through the negative half only (a throw), one with no negative
    // half through the positive half only; otherwise both halves in turn.
    // A cooldown or animation share of 0 from the data makes the idle ratio 0 / 0; such a
    // weapon rests rather than vanishing into a NaN angle that could never hit anything.
    double t = w.attackTimeout.elapsed / w.attackTimeout.duration / w.timeoutAnimationPercentage;
    t = t > 0.0 ? std::min(t, 1.0) : 0.0;
    double p;
    if (w.attackArc.x == 0.0) p = kPi * t + kPi;
    else if (w.attackArc.y == 0.0) p = kPi * t;
    else p = kTwoPi * t;
    double s = pmSin(p);
    w.animationAngle = (s > 0.0 ? w.attackArc.x : w.attackArc.y) * s;

    w.attackTimeout.tick(frameDelta);

    // k is +0.5 facing right and -0.5 facing left: it mirrors the hand and the angle.
    const double k = 0.5 - m;
    handPosition = {position.x + k * 0.75 * size.x, position.y + 0.45 * size.y};
    weaponAngle = (w.animationAngle - 90.0) * k;

    const double f = k < 0.0 ? -1.0 : 1.0;
    Vec2 c{(w.collisionPivot.x - w.handPivot.x) * w.size.x * f,
           (w.collisionPivot.y - w.handPivot.y) * w.size.y};
    double r = weaponAngle * kDegreesToRadians;
    double cr = pmCos(r);
    double sr = pmSin(r);
    weaponPoint = handPosition + Vec2{cr * c.x - sr * c.y, sr * c.x + cr * c.y};
}

void Player::update()
{
    // Walking: each axis from its pair of keys; both keys of a pair together cancel out.
    const int sx = horizontalInput();
    const int sy = verticalInput();
    velocity += Vec2{sx * acceleration.x * frameDelta, sy * acceleration.y * frameDelta};
    Walker::update();

    // While an arena holds the camera the player stays inside its view, away from the edges.
    if (Camera* camera = firstOf<Camera>(worldRegistry); camera && camera->target) {
        Rect view = camera->gameplayRect();
        double lo = view.minX + kArenaMarginLeft;
        double hi = view.maxX - kArenaMarginRight;
        if (lo > position.x) position.x = lo;
        else position.x = std::min(hi, position.x);
    }
    position.y = position.y < kMinY ? kMinY : std::min(kMaxY, position.y);
    position.x = std::max(position.x, kMinX);

    // The reach point: the body's centre line when facing right, one body width to the left of
    // it when facing left; half-way up the body.
    const Rect body = bounds();
    const double m = mirrorFactor(mirrorX);
    const double rx = body.minX + (0.5 - m) * size.x;
    const double ry = body.minY + 0.5 * size.y;

    const bool attack = attackPressed();
    const bool pick = equipPressed();

    if (heldWeapon) {
        holdPose();
        if (attack) {
            Weapon& w = *heldWeapon;
            // During the cooldown an attack press does nothing, and nothing else happens.
            if (w.attackTimeout.running) return;
            w.attackTimeout.start();
            // A weapon with no uses left from its data gets one last use rather than turning
            // into one that never wears out.
            if (w.durability > 0) --w.durability;
            w.attack(position, weaponPoint, mirrorX);
            if (w.durability == 0) {
                heldWeapon.reset();
                texture = unarmedTexture;
                ++worldStats.weaponsBroken;
                playEffect(SoundEffect::WeaponBreaks);
            }
            return;
        }
        if (pick) {
            // Back on the ground at the reach point; it enters the world at this step's commit,
            // so the search below cannot pick it up again at once.
            heldWeapon->position = {rx, ry - 0.5};
            queueAdd(worldRegistry, std::unique_ptr<Object>(heldWeapon.release()));
            texture = unarmedTexture;
            ++worldStats.weaponsDropped;
            playEffect(SoundEffect::WeaponDropped);
        }
    }

    // The nearest weapon whose box overlaps the body, by distance from the reach point; on a
    // tie the first one found stays. Other Interactables are not weapons and cannot be held,
    // so they are not candidates at all.
    Weapon* nearest = nullptr;
    double nearestDistance = 0.0;
    forEachOfKind(worldRegistry, TypeId::Interactable, [&](Object& object) {
        if (!isKindOf(object.typeId(), TypeId::Weapon)) return;
        if (!overlapsStrictly(object.bounds(), body)) return;
        double distance = std::abs(object.position.x - rx) + std::abs(object.position.y - ry);
        if (!nearest || distance < nearestDistance) {
            nearest = static_cast<Weapon*>(&object);
            nearestDistance = distance;
        }
    });
    if (!nearest) return;

    if (pick) {
        // From the moment it is queued to leave the world the weapon is the player's.
        queueDetach(worldRegistry, nearest);
        heldWeapon.reset(nearest);
        texture = armedTexture;
        holdPose();
        ++worldStats.weaponsPicked;
        playEffect(SoundEffect::WeaponPickedUp);
    } else {
        nearest->highlighted = true;
    }
}

void Player::draw()
{
    Walker::draw();
    if (!heldWeapon) return;
    const Weapon& w = *heldWeapon;
    // holdPose has turned it with the player already. Like any sprite, a weapon without an
    // image is not drawn.
    if (w.texture.id == 0) return;
    // Just in front of the body at the height of the hand.
    double z = zOffset + (handPosition.y - position.y) + 0.01;
    // weaponAngle turns counter-clockwise, as holdPose places the collision point, and
    // drawSprite's angle turns clockwise: negated, the weapon is drawn where it hits.
    drawSprite({.texture = &w.texture,
                .mirrorX = w.mirrorX,
                .mirrorY = w.mirrorY,
                .spriteMode = w.isFlat ? SpriteMode::Flat : SpriteMode::Normal,
                .gamma = w.gamma,
                .gain = w.gain,
                .saturation = w.saturation,
                .tintR = w.tintR,
                .tintG = w.tintG,
                .tintB = w.tintB,
                .position = handPosition,
                .size = w.size,
                .pivot = w.handPivot,
                .angleDegrees = -weaponAngle,
                .zOffset = z});
}
