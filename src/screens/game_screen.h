// The game screen: the level is rebuilt from "scene.json5" on enter; each step updates every
// world object, commits the registry and tests for game over, then draws the world.
#pragma once
#include "screens/screen.h"

class GameScreen : public GameScreenBase {
public:
    GameScreen();
    void enter() override;
    void update() override;
    void draw() override;
};
