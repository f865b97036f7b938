// The game screen: the level is rebuilt from "scene.json5" on enter; each step runs the world
// step and tests for game over, then draws the sunset, the world through the perspective
// camera and the row of hearts.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "screens/screen.h"
#include "world/object.h"

class GameScreen : public GameScreenBase {
public:
    // Held by value: the sunset behind everything, spanning clip x -1..1 and y -0.7..1.3.
    Drawable background;

    GameScreen();
    void enter() override;
    void update() override;
    void draw() override;
};

// The camera's view-projection, column-major: an eye 10 units in front of the sprite plane at
// `eye`, a glFrustum from near 0.1 to far 1000 whose half-height at the near plane is
// tan(0.5 × atan(18 / aspect / 10)) × 0.1, times the view translation.
std::array<float, 16> worldViewProjection(Vec2 eye, double aspect);

// The heads-up display's projection: x from -9 to 9 spans the width, y from -9/aspect to
// 9/aspect the height.
std::array<float, 16> hudViewProjection(double aspect);

// One heart of the health row: where it is drawn (its centre) and its angle in degrees.
struct HeartPlacement {
    Vec2 position;
    double angle;
};

// The hearts for `health` (none for 0 or less) of width heartWidth, in the display's space,
// from the top-left corner rightwards, each rocking a little behind the previous one.
std::vector<HeartPlacement> heartRow(int32_t health, double heartWidth, double aspect, double time);
