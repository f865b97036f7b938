// The game screen. The world's behaviour is not built yet: entering leaves an empty level, so a
// replayed game ends at once on the game-over screen.
#include "world/game_screen.h"

void GameScreen::enter() {}
void GameScreen::update() {}
void GameScreen::draw() {}
