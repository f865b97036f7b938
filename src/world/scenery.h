// Scenery with a little life of its own: the resort sign that tips over, the sea drawn as a
// long strip of bobbing waves, and hints that bounce on the spot.
#pragma once
#include "world/object.h"

class ResortSign : public WorldClass<ResortSign, Drawable> {
public:
    // None of these is saved.
    double signTime = 0.0;  // seconds updated
    double tiltFrom = 0.0;  // degrees
    double tiltTo = 15.0;
    double tipStart = 0.8;  // seconds
    double tipEnd = 0.9;

    // Advances signTime and sets the tilt between tiltFrom and tiltTo as the tip progresses.
    void update() override;
};

class Wave : public WorldClass<Wave, Drawable> {
public:
    // 100 copies side by side from 35 units left of the object, all on a small circling wobble.
    void draw() override;
};

class Hint : public WorldClass<Hint, Drawable> {
public:
    // Drawn raised by up to 0.1 units, hopping every pi/4 seconds.
    void draw() override;
};
