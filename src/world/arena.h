// Arenas, the invisible triggers along the beach that lock the camera and send one wave of
// zombies each, and SpawnPoints, the places where they may appear.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "base/timer.h"
#include "world/object.h"

class Camera;
class Zombie;

class SpawnPoint : public WorldClass<SpawnPoint, Object> {};

// One entry of a built-in wave script. placement: -2 the left edge of the gameplay rectangle,
// -1 its right edge, 0 or more an index into the arena's spawn points.
struct WaveScriptEntry {
    int32_t placement;
    int32_t variant;
};

// The built-in scripts; enemyVariant 4 selects script 0, 5 would select script 1 and so on.
inline constexpr WaveScriptEntry waveScript0[] = {{0, 1}, {0, 1}, {-2, 1}, {-1, 1}, {0, 0}};
inline constexpr std::span<const WaveScriptEntry> waveScripts[] = {waveScript0};

// What can keep an arena from spawning a zombie; each is reported once per arena.
enum ArenaProblem : uint32_t {
    NoSuchScript = 1u << 0,       // enemyVariant names a script that does not exist
    PlacementOutOfView = 1u << 1, // a script places a zombie at a spawn point not in view
    MissingRecipe = 1u << 2,      // the variant's recipe is not in the recipe table
    RecipeNotAZombie = 1u << 3,   // the recipe creates nothing or something else
};

// The recipe of each zombie variant: 1 "weakZombie", 2 "zombie2HpFast", 3 "zombieBanana",
// any other value "zombie".
const char* zombieRecipeName(int32_t variant);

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

    // Problems already reported on the debug output (bits of ArenaProblem), so each is told once per
    // arena; no part of the game reads it.
    uint32_t reportedProblems = 0;

    // Idle: activates once the player is past the arena. Active: spawns the wave one zombie at
    // a time and, when the last one is dead, releases the camera and removes itself.
    void lateUpdate() override;

    // The rectangle the wave works in: the camera's gameplay rectangle, or without a camera
    // the one a camera centred on the arena would have.
    Rect waveRect(const Camera* camera) const;
    // Starts the wave: picks the script, locks the camera, finds the spawn points in view.
    void activate(Camera* camera, const Rect& rect);
    // Uses one spawn of the wave: starts zombieTimer and queues a zombie, unless the script,
    // the placement or the recipe cannot give one (then the spawn is used up all the same and
    // the problem is reported).
    void spawnZombie(const Rect& rect);

    template <class Self, class Visit>
    static void properties(Self& self, Visit&& visit)
    {
        visit("spawnsRemaining", self.spawnsRemaining);
        visit("maxSimultaneousZombies", self.maxSimultaneousZombies);
        visit("zombieTimer", self.zombieTimer);
        visit("enemyVariant", self.enemyVariant);
    }
};
