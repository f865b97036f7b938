// The loading screen: the cocktail glass fills in half-second steps above "LOADING"; the intro
// follows 5.5 s after the loop began (measured from the loop's start, not from enter).
#include <cmath>

#include "base/timing.h"
#include "screens/front_end_screens.h"
#include "screens/screen_drawing.h"

void LoadingScreen::enter() {}

void LoadingScreen::update()
{
    progress = std::pow(std::floor(2 * timeSinceStart) * 0.1, 2.0);
    if (progress > 1.1) switchToScreen(Intro);
}

void LoadingScreen::draw()
{
    setScreenProjection();
    drawBackground();
    drawGlassImage("cocktailFull", {0.0, 0.35}, 4.0, progress);
    drawCentredText("LOADING", 0.4, {0.0, -3.0});
}
