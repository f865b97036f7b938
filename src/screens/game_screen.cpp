// The game screen. The level is assembled from "scene.json5" when the screen is created and
// again on every enter, so each game starts from scratch. The world's own behaviour (the
// objects' update and the game's picture) is not built yet: update and draw do nothing, and a
// replayed game ends on the game-over screen when its recording ends.
#include "screens/game_screen.h"

#include "world/scene.h"
#include "world/world_registry.h"

GameScreen::GameScreen() { loadScene(); }

void GameScreen::enter()
{
    clearWorld(worldRegistry);
    loadScene();
}

void GameScreen::update() {}
void GameScreen::draw() {}
