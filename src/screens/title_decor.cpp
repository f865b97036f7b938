// The title decoration: fixed values and the swing-and-bob animation.
#include "screens/title_decor.h"

#include <cmath>

#include "base/timing.h"
#include "screens/screen_drawing.h"

// Builds the title picture once as plain data, then turns it into motion at draw time: each
// sprite's pose is computed afresh from timeSinceStart, so nothing accumulates between frames and
// the decoration itself stays unchanged.
TitleDecor makeTitleDecor()
{
    // Rest positions are the base positions moved by (-0.5, -1.0). The bob phases are
    // 1 - pi/4 and 2 - pi/8 with pi taken as 3.14159265359.
    const double dx = -0.5, dy = -1.0;
    TitleDecor decor;
    // Values follow FloatingSprite's field order; as nearly all are doubles, reordering those
    // fields would still compile but scramble the animation. The palm trees have bob amplitude 0,
    // so they only swing.
    decor.sprites = {{
        {"pineapple", 2.0 + dx, 2.7 + dy, 1.6, -35, -0.3, 2.5, 4.0, 0.0, 0.05, 4.0, 0.0},
        {"cocktailFull", 1.3 + dx, 2.8 + dy, 2.8, -18, -0.1, 1.0, 4.0, 1.0, 0.05, 4.0,
         0.21460183660249998},
        {"flamingo", 0.5 + dx, 2.8 + dy, 3.0, -5, -0.2, 2.0, 4.0, 2.0, 0.05, 4.0, 1.60730091830125},
        {"palmTree", -0.4 + dx, 4.2 + dy, 2.5, 35, -0.4, 1.0, 4.0, 0.0, 0.0, 4.0, 0.0},
        {"palmTree", 3.0 + dx, 2.5 + dy, 2.4, -45, -0.5, 1.0, 4.0, 0.0, 0.0, 4.0, 0.0},
    }};
    decor.logoX = 0.0 + dx;
    decor.logoY = 2.0 + dy;
    return decor;
}

FloatingPose floatingPose(const FloatingSprite& s, double t)
{
    const double k = 3.14159265359 / 180.0;
    double bob = std::sin(t * s.bobFrequency + s.bobPhase) * s.bobAmplitude;
    // The bob runs along a straight line set by the rest angle, not the swinging one: 0 degrees
    // moves it vertically, 90 along x.
    double x = std::sin(s.angle * k) * bob + s.x;
    double y = std::cos(-s.angle * k) * bob + s.y;
    double rotation = std::sin(t * s.rotationFrequency + s.rotationPhase) * s.rotationAmplitude + s.angle;
    return {x, y, rotation};
}

void drawFloatingSprite(const FloatingSprite& sprite)
{
    FloatingPose pose = floatingPose(sprite, timeSinceStart);
    drawImage(sprite.imageKey, {pose.x, pose.y}, sprite.height, pose.rotation, sprite.zOffset);
}

void drawTitleDecor(const TitleDecor& decor)
{
    const double t = timeSinceStart;
    drawImage("logo", {decor.logoX, decor.logoY}, 4.0, std::sin(1.5 * t), 0.1);
    // Shares the logo's sin(1.5 t), so both tilt in step, this one between 6 and 8 degrees.
    drawImage("logoTheGame", {decor.logoX + 1.0, decor.logoY - 1.2}, 0.75 + 0.05 * std::sin(5 * t),
              7.0 + std::sin(1.5 * t), 0.2);
    for (const FloatingSprite& sprite : decor.sprites) drawFloatingSprite(sprite);
}
