// Scenery behaviour: the sign's one-off tip, the sea strip and the hopping hint. The sea and
// the hint move with the wall clock (timeSinceStart) and only while drawing: their motion is
// decoration and never reaches the simulation, and each draw puts the position back.
#include "world/scenery.h"

#include <algorithm>
#include <cmath>

#include "audio/effects.h"
#include "base/portable_math.h"
#include "base/timing.h"
#include "render/sprite_renderer.h"

void ResortSign::update()
{
    const double before = signTime;
    signTime += frameDelta;
    // The creak starts in the step whose time span takes in the start of the tip, the first
    // step in which the sign leans (a tip that starts at 0 sounds in the first step).
    if (before <= tipStart && tipStart < signTime) playEffect(SoundEffect::SignTips);
    double f = std::clamp((signTime - tipStart) / (tipEnd - tipStart), 0.0, 1.0);
    tilt = tiltFrom + (tiltTo - tiltFrom) * f;
}

void Wave::draw()
{
    const Vec2 origin = position;
    // Waves at different heights circle out of step, 1.5 radians per unit of height.
    double phase = 1.5 * origin.y + 2.0 * timeSinceStart;
    position.y = origin.y - std::abs(pmCos(phase)) * 0.25;
    position.x = origin.x + pmSin(phase) * 0.25 - 35.0;
    // Most of the strip lies out of sight at any time; only the copies that may show are drawn.
    for (int i = 0; i < 100; ++i) {
        if (spriteMayBeVisible(spriteWith({1.0, 1.0}, tilt))) drawWith({1.0, 1.0}, tilt);
        position.x += size.x;
    }
    position = origin;
}

void Hint::draw()
{
    const double y = position.y;
    position.y = y + std::abs(pmSin(4.0 * timeSinceStart)) * 0.1;
    drawWith({1.0, 1.0}, tilt);
    position.y = y;
}
