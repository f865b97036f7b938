// Movable: the movement step.
#include "world/movable.h"

#include "base/timing.h"

void moveStep(Movable& movable, double d)
{
    // Facing follows the sign of the horizontal velocity; standing still keeps the last facing.
    if (movable.autoMirror) {
        if (movable.velocity.x > 0.0) movable.mirrorX = movable.inverseMirror;
        else if (movable.velocity.x < 0.0) movable.mirrorX = !movable.inverseMirror;
    }

    // Integrate with the velocity before damping.
    movable.position += d * movable.velocity;

    // Damping that would reverse the velocity (a long step or a high friction) stops it instead.
    double kx = 1.0 - d * movable.friction.x;
    double ky = 1.0 - d * movable.friction.y;
    movable.velocity.x = kx > 0.0 ? movable.velocity.x * kx : 0.0;
    movable.velocity.y = ky > 0.0 ? movable.velocity.y * ky : 0.0;
}

void Movable::update()
{
    moveStep(*this, frameDelta);
}
