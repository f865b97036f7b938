// The world step shared by the game screen and the headless lab.
#include "world/world_step.h"

#include "world/camera.h"
#include "world/walkers.h"

void stepWorld(WorldRegistry& registry)
{
    // Groups never change size during the two passes (additions wait in pendingAdd), but
    // indexing rather than iterating keeps the loop safe should an object misbehave.
    for (auto& group : registry.objectsByType) {
        for (size_t i = 0; i < group.size(); ++i) group[i]->update();
    }
    for (auto& group : registry.objectsByType) {
        for (size_t i = 0; i < group.size(); ++i) group[i]->lateUpdate();
    }
    commitPending(registry);
}

bool playerHasDied(const WorldRegistry& registry)
{
    const Player* player = firstOf<Player>(registry);
    return player != nullptr && player->health < 0;
}

std::string missingEssentials(const WorldRegistry& registry)
{
    bool noPlayer = firstOf<Player>(registry) == nullptr;
    bool noCamera = firstOf<Camera>(registry) == nullptr;
    if (noPlayer && noCamera) return "the level has no Player and no Camera";
    if (noPlayer) return "the level has no Player";
    if (noCamera) return "the level has no Camera";
    return "";
}
