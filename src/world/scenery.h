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
};

class Wave : public WorldClass<Wave, Drawable> {};

class Hint : public WorldClass<Hint, Drawable> {};
