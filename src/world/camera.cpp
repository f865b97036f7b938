// The camera: the gliding follow and the gameplay rectangle.
#include "world/camera.h"

#include <algorithm>

#include "base/portable_math.h"
#include "base/timing.h"
#include "world/walkers.h"
#include "world/world_registry.h"

void Camera::lateUpdate()
{
    const Player* player = firstOf<Player>(worldRegistry);
    const Object* follow = target ? target : player;
    if (follow) {
        Rect b = follow->bounds();
        double gx = (b.minX + b.maxX) * 0.5;
        // The vertical goal is always the player's feet, also while an arena holds the camera;
        // with a target but no player there is none, and the camera keeps its height.
        double gy = player ? player->position.y : position.y;
        // The remaining distance shrinks by the same factor per second whatever the step
        // length, so the glide looks alike at any frame rate.
        double k = pmExp(-4.0 * frameDelta);
        position.x = (position.x - gx) * k + gx;
        position.y = (position.y - gy) * k + gy;
    }
    position.x = std::max(position.x, -5.0);
}

Rect Camera::gameplayRect() const
{
    Vec2 c = position + offset;
    double h = (1.0 / aspectRatio) * 18.0 * 0.5;
    return {c.x - 9.0, c.y - h, c.x + 9.0, c.y + h};
}
