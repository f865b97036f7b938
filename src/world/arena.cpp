// Arenas and spawn points: activation when the player walks past, the camera lock, the wave's
// spawning rhythm (timer and simultaneous limit), scripted and random placements, and the end
// of the wave.
#include "world/arena.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "audio/effects.h"
#include "base/random.h"
#include "base/timing.h"
#include "data/content_tables.h"
#include "platform/platform.h"
#include "world/camera.h"
#include "world/scene.h"
#include "world/walkers.h"
#include "world/world_registry.h"
#include "world/world_stats.h"
#include "world/zombies.h"

namespace {

// Every zombie an arena sends hunts the player wherever it is.
constexpr double arenaSearchRadius = 100.0;

// Placements of a wave script: the edges of the rectangle; 0 and above index spawnPoints.
constexpr int32_t leftEdge = -2;
constexpr int32_t rightEdge = -1;

} // namespace

const char* zombieRecipeName(int32_t variant)
{
    switch (variant) {
    case 1: return "weakZombie";
    case 2: return "zombie2HpFast";
    case 3: return "zombieBanana";
    default: return "zombie";
    }
}

Rect Arena::waveRect(const Camera* camera) const
{
    if (camera) return camera->gameplayRect();
    // A level without a camera still gets its wave: the rectangle a default camera (offset
    // (0, 2)) would have when centred on the arena.
    Camera stand;
    Rect box = bounds();
    stand.position = {(box.minX + box.maxX) * 0.5, position.y};
    return stand.gameplayRect();
}

void Arena::lateUpdate()
{
    Camera* camera = firstOf<Camera>(worldRegistry);
    const Rect rect = waveRect(camera);

    if (!active) {
        const Player* player = firstOf<Player>(worldRegistry);
        if (player && player->position.x > position.x) activate(camera, rect);
        // Nothing spawns in the step of activation.
        return;
    }

    // The zombies killed in this step's updates are still valid here (they leave the world at
    // the commit), so they can be told apart by their health.
    std::erase_if(zombies, [](const Zombie* zombie) { return zombie->health < 0; });
    zombieTimer.tick(frameDelta);

    if (spawnsRemaining != 0) {
        if (zombieTimer.running || std::ssize(zombies) >= maxSimultaneousZombies) return;
        spawnZombie(rect);
        --spawnsRemaining;
        if (spawnsRemaining != 0) return;
    }

    if (zombies.empty()) {
        if (camera) camera->target = nullptr;
        queueDelete(worldRegistry, this);
        ++worldStats.arenasFinished;
    }
}

void Arena::activate(Camera* camera, const Rect& rect)
{
    active = true;
    ++worldStats.arenasActivated;

    if (enemyVariant >= 4) {
        const size_t script = size_t(enemyVariant) - 4;
        if (script < std::size(waveScripts)) {
            waveScript = waveScripts[script];
            spawnsRemaining = int32_t(waveScript.size());
        }
        // Without the script spawnsRemaining stays as loaded and every spawn is reported and
        // skipped (spawnZombie), so the wave still ends.
    }

    if (camera) camera->target = this;
    forEachOfKind(worldRegistry, TypeId::SpawnPoint, [&](Object& point) {
        const Vec2 at = point.position;
        if (rect.minX <= at.x && at.x <= rect.maxX && rect.minY <= at.y && at.y <= rect.maxY) {
            spawnPoints.push_back(static_cast<SpawnPoint*>(&point));
        }
    });
}

void Arena::spawnZombie(const Rect& rect)
{
    auto report = [this](ArenaProblem problem, const std::string& what) {
        if (reportedProblems & problem) return;
        reportedProblems |= problem;
        debugLine("arena at (%g, %g): %s; such spawns are skipped\n", position.x, position.y,
                  what.c_str());
    };

    zombieTimer.start();

    int32_t variant = 0;
    int32_t placement = 0;
    size_t pointIndex = 0;
    if (!waveScript.empty()) {
        const WaveScriptEntry& entry = waveScript[waveScript.size() - size_t(spawnsRemaining)];
        variant = entry.variant;
        placement = entry.placement;
        pointIndex = size_t(std::max(placement, 0));
    } else if (enemyVariant >= 4) {
        report(NoSuchScript, "enemyVariant " + std::to_string(enemyVariant) + " names no wave script");
        return;
    } else {
        // Two draws, edge-or-point first, then which point; with no point in view, one.
        variant = enemyVariant;
        const size_t n = spawnPoints.size();
        const uint64_t choices = n == 0 ? 2 : (n == 1 ? 3 : 4);
        placement = int32_t(nextRandom() % choices) - 2;
        pointIndex = n > 0 ? size_t(nextRandom() % n) : 0;
    }

    Vec2 at;
    if (placement == leftEdge) {
        at = {rect.minX, randomHeight()};
    } else if (placement == rightEdge) {
        at = {rect.maxX, randomHeight()};
    } else if (placement >= 0 && pointIndex < spawnPoints.size()) {
        at = spawnPoints[pointIndex]->position;
    } else {
        report(PlacementOutOfView, "its wave script places a zombie at spawn point " + std::to_string(placement) +
                                       " but " + std::to_string(spawnPoints.size()) + " are in view");
        return;
    }

    const char* recipeName = zombieRecipeName(variant);
    auto recipe = recipeTable.find(std::string_view(recipeName));
    if (recipe == recipeTable.end()) {
        report(MissingRecipe, std::string("no recipe \"") + recipeName + "\" for zombie variant " +
                                  std::to_string(variant));
        return;
    }
    std::unique_ptr<Object> object = createObjectFromJson(recipe->second);
    if (!object || object->typeId() != TypeId::Zombie) {
        report(RecipeNotAZombie, std::string("recipe \"") + recipeName + "\" (zombie variant " +
                                     std::to_string(variant) + ") creates no Zombie");
        return;
    }

    auto* zombie = static_cast<Zombie*>(object.get());
    zombie->position = at;
    zombie->searchRadius = arenaSearchRadius;
    queueAdd(worldRegistry, std::move(object));
    zombies.push_back(zombie);
    ++worldStats.zombiesSpawned;
    playEffect(SoundEffect::ZombieGroan);
}
