// The frame's own GL state, for the loop: the clear colour, clearing colour and depth at the
// start of each step, and the viewport that follows the window's drawable size.
#pragma once
#include <cstdint>

// Whether a GL context is current (the display opened). Without one nothing may reach GL:
// the loop skips clearing and the screens draw nothing (tests step them headless).
extern bool displayOpen;

void setClearColour(float red, float green, float blue, float alpha);
// Clears colour and depth.
void clearFrame();
// The rectangle the frame draws into, in pixels from the drawable's bottom-left corner.
void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);
