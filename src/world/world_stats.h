// Counters of what happened in the current game, for tools and tests (the lab's closing summary,
// the end-to-end harness). The simulation only ever adds to them and never reads them, so they
// cannot change how a game plays.
#pragma once
#include <cstdint>

struct WorldStats {
    std::int64_t playerHits = 0;         // times the player lost health
    std::int64_t arenasActivated = 0;    // arenas the player walked into
    std::int64_t arenasFinished = 0;     // arenas whose wave ended
    std::int64_t zombiesSpawned = 0;     // zombies an arena queued (a skipped spawn queues none)
    std::int64_t zombiesKilled = 0;      // corpses created
    std::int64_t weaponsPicked = 0;      // weapons the player took from the ground
    std::int64_t weaponsDropped = 0;     // weapons the player put back on the ground
    std::int64_t weaponsBroken = 0;      // weapons used up (durability reached 0)
    std::int64_t projectilesThrown = 0;  // projectiles queued by a throw
    std::int64_t projectilesHit = 0;     // projectiles that hurt at least one zombie
};

// The counters of the game in progress; the game screen resets them when it enters.
extern WorldStats worldStats;

inline void resetWorldStats() { worldStats = WorldStats{}; }
