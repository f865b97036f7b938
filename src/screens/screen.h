// The screen framework: seven screens created once at start-up and kept in a table by id.
// Exactly one is current; each step updates and then draws it. A screen hands control to
// another by making it current and calling its enter; the program ends when none is current.
#pragma once
#include <array>
#include <cstdint>
#include <unordered_map>

#include "base/screen_id.h"

// The base of all screens. It holds no data, and screens are never destroyed.
class GameScreenBase {
public:
    virtual void enter() = 0;   // each time the screen becomes current
    virtual void update() = 0;  // once per step while current
    virtual void draw() = 0;    // once per step, right after the same screen's update
};

using ScreenFactory = GameScreenBase* (*)();

// The seven factories in ScreenId order.
extern const std::array<ScreenFactory, 7> screenFactories;

// Id to screen, filled once at start-up; nothing is ever removed or freed. The table itself is
// never destroyed either, so the screens stay reachable until the process ends.
extern std::unordered_map<int32_t, GameScreenBase*>& screenTable;

// The screen the shell updates and draws; none before start-up and after the credits end.
extern GameScreenBase* currentScreen;

// Calls every factory in id order and stores the screens in the table.
void createScreens();

// Makes the screen of `id` current, then calls its enter.
void switchToScreen(int32_t id);

// Leaves no screen current; the shell then ends the program after this update.
void endScreens();
