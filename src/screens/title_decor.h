// The animated title picture shared by the intro, menu and credits screens: the logo, the
// words THE GAME and five floating sprites that swing and bob with timeSinceStart.
#pragma once
#include <array>
#include <string>

struct FloatingSprite {
    std::string imageKey;
    double x = 0.0, y = 0.0;  // rest position
    double height = 0.0;
    double angle = 0.0;       // rest rotation in degrees, also the direction of the bobbing
    double zOffset = 0.0;
    double rotationAmplitude = 0.0, rotationFrequency = 0.0, rotationPhase = 0.0;
    double bobAmplitude = 0.0, bobFrequency = 0.0, bobPhase = 0.0;
};

struct TitleDecor {
    std::array<FloatingSprite, 5> sprites;
    double logoX = 0.0, logoY = 0.0;
};

// The decoration with its fixed values.
TitleDecor makeTitleDecor();

// Where a floating sprite stands and how it is turned at time t (seconds).
struct FloatingPose {
    double x, y, rotation;
};
FloatingPose floatingPose(const FloatingSprite& sprite, double t);

void drawFloatingSprite(const FloatingSprite& sprite);
void drawTitleDecor(const TitleDecor& decor);
