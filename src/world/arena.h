// Arenas, the invisible triggers along the beach that lock the camera and send one wave of
// zombies each, and SpawnPoints, the places where they may appear.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "base/timer.h"
#include "world/object.h"

class Zombie;

class SpawnPoint : public WorldClass<SpawnPoint, Object> {};

// One entry of a built-in wave script. placement: -2 the left edge of the gameplay rectangle,
// -1 its right edge, 0 or more an index into the arena's spawn points.
struct WaveScriptEntry {
    int32_t placement;
    int32_t variant;
};

// The built-in scripts; enemyVariant 4 selects script 0.
inline constexpr WaveScriptEntry waveScript0[] = {{0, 1}, {0, 1}, {-2, 1}, {-1, 1}, {0, 0}};
inline constexpr std::span<const WaveScriptEntry> waveScripts[] = {waveScript0};

class Arena : public WorldClass<Arena, Object> {
public:
    // Not saved: the state of a running wave.
    std::span<const WaveScriptEntry> waveScript;  // empty: no script
    bool active = false;
    std::vector<SpawnPoint*> spawnPoints;

    int32_t spawnsRemaining = 5;
    int32_t maxSimultaneousZombies = 2;
    Timer zombieTimer{1.0};   // minimum time between two spawns
    int32_t enemyVariant = 0; // 0..3: variant of every zombie; 4 and above: a wave script

    std::vector<Zombie*> zombies;  // the arena's living zombies; not saved

    template <class Self, class Visit>
    static void properties(Self& self, Visit&& visit)
    {
        visit("spawnsRemaining", self.spawnsRemaining);
        visit("maxSimultaneousZombies", self.maxSimultaneousZombies);
        visit("zombieTimer", self.zombieTimer);
        visit("enemyVariant", self.enemyVariant);
    }
};
