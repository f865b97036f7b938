// Movable: the drawable that moves. It integrates its velocity once per step, damps it by
// friction and can turn its sprite towards the direction of travel. The acceleration is applied
// by the subclasses that steer (player, zombie, projectile), not here.
#pragma once
#include "world/object.h"

class Movable : public WorldClass<Movable, Drawable> {
public:
    bool autoMirror = false;
    bool inverseMirror = false;  // mirrorX while moving right; its negation while moving left
    Vec2 friction{8.0, 8.0};     // damping per second, per axis
    Vec2 acceleration{20.0, 20.0};
    Vec2 velocity{0.0, 0.0};

    // The movement step: facing, integration by frameDelta, damping.
    void update() override;

    template <class Self, class Visit>
    static void properties(Self& self, Visit&& visit)
    {
        visit("autoMirror", self.autoMirror);
        visit("inverseMirror", self.inverseMirror);
        visit("friction", self.friction);
        visit("acceleration", self.acceleration);
        visit("velocity", self.velocity);
    }
};

// The movement step with an explicit step length d.
void moveStep(Movable& movable, double d);
