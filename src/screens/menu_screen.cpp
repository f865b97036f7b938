// The menu: the title picture with the controls explained for eight seconds; it reads no key,
// and the game begins one step after its timer has run out.
#include <cmath>

#include "audio/music.h"
#include "base/timing.h"
#include "screens/front_end_screens.h"
#include "screens/screen_drawing.h"

bool timerExpired(Timer& timer)
{
    if (timer.running) {
        timer.tick(frameDelta);
        return false;
    }
    return true;
}

MenuScreen::MenuScreen() : decor(makeTitleDecor()) {}

void MenuScreen::enter()
{
    musicSelection = MusicSelection::Game;
    timer = Timer(8.0);
    timer.start();
}

void MenuScreen::update()
{
    if (timerExpired(timer)) switchToScreen(Game);
}

void MenuScreen::draw()
{
    const double t = timeSinceStart;
    const double wobble = 4 * std::cos(5 * t) + 2 * std::cos(13 * t);
    setScreenProjection();
    drawBackground();
    drawTitleDecor(decor);
    drawCentredText("TO MOVE", 0.5, {-4.0, -1.4});
    drawImage("btnArrow", {-4.0, -0.25}, 1.25, wobble, 0.0);
    drawCentredText("EQUIP WEAPON", 0.5, {5.5, -0.9});
    drawImage("btnZ", {5.5, -0.2}, 0.7, wobble, 0.0);
    drawCentredText("ATTACK", 0.5, {4.5, -3.15});
    drawImage("btnX", {4.5, -2.45}, 0.7, wobble, 0.0);
    // Two spaces between PRESS and TO: the X button sits in the gap.
    drawCentredText("PRESS  TO START", 0.45, {-1.5, -3.5});
    drawImage("btnX", {-2.05, -3.55}, 0.7, wobble, 0.0);
}
