// ScreenId: the ids of the seven screens, the keys of the screen table. The numbers are fixed.
#pragma once
#include <cstdint>

enum ScreenId : int32_t {
    Menu = 0,
    Game = 1,
    GameOver = 2,
    Pause = 3,
    Loading = 4,
    Intro = 5,
    Credits = 6,
};
