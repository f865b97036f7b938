// Drawing operations shared by the front-end screens. They draw in one screen space centred on
// the window: x from -9 to +9 across the width, y upwards from -9/aspectRatio to +9/aspectRatio.
#pragma once
#include <cstdint>
#include <string_view>

#include "base/geometry.h"

// Sets "uViewProjection" to the screen space; the first call of every front-end draw.
void setScreenProjection();

// The image of `imageKey` in the interface layer, centred on `position`, `height` high at the
// image's aspect, turned by `rotation` degrees. A key missing from the image table draws
// nothing (it was reported at start-up).
void drawImage(std::string_view imageKey, Vec2 position, double height, double rotation, double zOffset);

// The same, unturned, drawn as the loading glass filled up to `fill` (0 empty to 1 full).
void drawGlassImage(std::string_view imageKey, Vec2 position, double height, double fill);

// "menuBackground", covering the whole window at every window shape.
void drawBackground();

// Text centred on `centre` with the given letter height, no wrapping.
void drawCentredText(std::string_view text, double letterHeight, Vec2 centre);

// Text centred in the box from `boxMin` to `boxMax`.
void drawTextInBox(std::string_view text, double letterHeight, Vec2 boxMin, Vec2 boxMax);

// The image of `imageKey` drawn directly at `size` (its aspect not applied), pivot at its
// centre, interface mode, no rotation.
void drawImageSized(std::string_view imageKey, Vec2 position, Vec2 size, double zOffset);
