// The camera: the gameplay rectangle.
#include "world/camera.h"

#include "base/timing.h"

Rect Camera::gameplayRect() const
{
    Vec2 c = position + offset;
    double h = (1.0 / aspectRatio) * 18.0 * 0.5;
    return {c.x - 9.0, c.y - h, c.x + 9.0, c.y + h};
}
