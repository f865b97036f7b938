// The loading screen: the cocktail glass fills in half-second steps above "LOADING"; the intro
// follows 5.5 s after the loop began (measured from the loop's start, not from enter).
#include <cmath>

#include "app/timing.h"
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
    // spriteMode 3 draws the glass filled up to the progress handed in zOffset.
    drawImage("cocktailFull", {0.0, 0.35}, 4.0, 0, progress, 3);
    drawCentredText("LOADING", 0.4, {0.0, -3.0});
}
