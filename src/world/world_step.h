// One simulation step of the whole world, without a window: the game screen's update and the
// headless lab both run it, so a game played on screen and the same keys replayed by a tool
// unfold identically.
#pragma once
#include <string>

#include "world/world_registry.h"

// Calls update() on every object, then lateUpdate() on every object, then commits the queues.
// Both passes go group by group in ascending TypeId, each group first to last (the order of
// forEachObject); objects queued during the passes enter or leave the world only at the
// commit, so the dump and digest order after the step is forEachObject's order too.
void stepWorld(WorldRegistry& registry);

// Whether the level's player exists and has health below 0 (health 0 is still alive). A level
// without a player never dies.
bool playerHasDied(const WorldRegistry& registry);

// "" when the level has a player and a camera; otherwise one line without a newline naming
// what is missing, for the caller to report once per level.
std::string missingEssentials(const WorldRegistry& registry);
