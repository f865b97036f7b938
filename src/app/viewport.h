// The picture's frame on screen: every screen draws into the largest centred 16:9 rectangle of
// the drawable, whatever the display's shape, and the game computes with exactly 16:9. The
// gameplay rectangle's height (and with it which spawn points an arena sees) follows the aspect
// ratio, so a fixed ratio is what lets a recorded game replay the same on any screen.
#pragma once
#include <cstdint>

// The aspect ratio every screen and the simulation use.
inline constexpr double gameAspectRatio = 16.0 / 9.0;

// A rectangle of pixels, from the drawable's bottom-left corner as GL counts them.
struct ViewportRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The largest 16:9 rectangle (in whole pixels, rounded down) centred in a drawable of
// width × height; the bars left at the sides or at the top and bottom are at most one pixel
// apart in size. Empty for an empty drawable.
ViewportRect letterboxViewport(uint32_t width, uint32_t height);
