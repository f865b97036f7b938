// The screens around the end of a game: game over (ten seconds), the credits (ten seconds, then
// the program ends) and the pause screen, which nothing switches to but which keeps its choices.
#include <cmath>

#include "base/keys.h"
#include "base/timing.h"
#include "screens/front_end_screens.h"
#include "screens/screen_drawing.h"

const std::array<const char*, 6> creditLines = {
    "CODE THE KORVANTIDE CREW",
    "GRAPHICS THE KORVANTIDE CREW",
    "MUSIC THE KORVANTIDE CREW",
    "BASED ON",
    "KORVANTIDE",
    "BY THE KORVANTIDE CREW",
};
// Their letter heights, the same on both screens.
constexpr double creditHeights[6] = {0.4, 0.4, 0.4, 0.2, 0.3, 0.3};

void GameOverScreen::enter()
{
    timer = Timer(10.0);
    timer.start();
}

void GameOverScreen::update()
{
    // No key is read: the screen lasts its timer plus one step.
    if (timerExpired(timer)) switchToScreen(Credits);
}

void GameOverScreen::draw()
{
    setScreenProjection();
    drawBackground();
    drawCentredText("GAME OVER", 1.0, {0.0, 3.3});
    drawImage("cocktailSpill", {0.0, 0.35}, 4.0, 0, 0.1);
    drawCentredText("RETRY", 0.5, {-0.5, -2.45});
    drawImage("btnX", {0.95, -2.5}, 0.7, 0, 0.0);
    drawCentredText("QUIT", 0.5, {-0.5, -3.6});
    drawImage("btnEsc", {0.75, -3.65}, 0.7, 0, 0.0);
    drawImageSized("cocktailSpill", {0.0, 0.0}, {1.0, 1.0}, 0.0);
}

CreditsScreen::CreditsScreen() : decor(makeTitleDecor()) {}

void CreditsScreen::enter()
{
    timer = Timer(10.0);
    timer.start();
}

void CreditsScreen::update()
{
    // The shell saves a recording (when recording) and ends the program after this update.
    if (timerExpired(timer)) endScreens();
}

void CreditsScreen::draw()
{
    setScreenProjection();
    drawBackground();
    drawTitleDecor(decor);
    for (int i = 0; i < 6; ++i) drawCentredText(creditLines[size_t(i)], creditHeights[i], {0.0, -1.5 - 0.5 * i});
}

void PauseScreen::enter() {}

void PauseScreen::update()
{
    if ((getKeyState(Key::X, Up) | getKeyState(Key::Space, Up)) == Pressed) switchToScreen(Game);
    // Escape is looked up without creating an entry; both switches may happen, the second wins.
    if (peekKeyState(Key::Escape) == Pressed) switchToScreen(Menu);
}

void PauseScreen::draw()
{
    setScreenProjection();
    drawBackground();
    drawCentredText("PAUSED", 0.5 + 0.1 * std::sin(timeSinceStart), {0.0, 0.0});
    for (int i = 0; i < 6; ++i) drawCentredText(creditLines[size_t(i)], creditHeights[i], {0.0, 3.5 - 0.5 * i});
    drawCentredText("CONTINUE", 0.5, {-0.5, -1.25});
    drawImage("btnX", {1.5, -1.3}, 0.7, 0, 0.0);
    drawCentredText("EXIT TO MENU", 0.5, {-0.5, -2.5});
    drawImage("btnEsc", {2.5, -2.55}, 0.7, 0, 0.0);
}
