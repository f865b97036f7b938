// One simulation step (every object's update and late update, then the commit: stepWorld, as
// the game screen runs it) of the shipped level crowded with Z hunting zombies and P projectiles
// in flight (BM_WorldStep/Z/P). The zombies stand 15 to 60 units left and right of the player
// with the arenas' search radius of 100, so every one of them hunts in every step; the
// projectiles fly level above the zombies' heads, so each step tests every projectile against
// every zombie and none ends. The world is rebuilt (untimed) every 600 steps, before any zombie
// has reached the player. Target: under 1 ms per step for Z 1000, P 100 on one core (run it
// under `taskset -c N`); the rows for other Z show how the cost grows with the zombies.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "base/random.h"
#include "base/timing.h"
#include "headless_assets.h"
#include "render/assets.h"
#include "world/scene.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/world_registry.h"
#include "world/world_step.h"
#include "world/zombies.h"

namespace {

constexpr int stepsPerWorld = 600;

void buildWorld(int zombies, int projectiles)
{
    clearWorld(worldRegistry);
    randomState = 0;
    loadScene();
    const Player* player = firstOf<Player>(worldRegistry);
    const Vec2 centre = player ? player->position : Vec2{0.0, 0.0};
    uint64_t seed = 0x9e3779b97f4a7c15ull;
    auto next = [&] {  // a private generator, so building never moves the game's random state
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return double(seed >> 11) * 0x1p-53;
    };
    auto found = recipeTable.find(std::string_view("zombie"));
    const JsonValue recipe = found != recipeTable.end() ? found->second : JsonValue(JsonNull);
    for (int i = 0; i < zombies; ++i) {
        std::unique_ptr<Object> object = createObjectFromJson(recipe);
        if (!object || object->typeId() != TypeId::Zombie) object = std::make_unique<Zombie>();
        auto* zombie = static_cast<Zombie*>(object.get());
        const double side = i % 2 ? 1.0 : -1.0;
        zombie->position = {centre.x + side * (15.0 + 45.0 * next()), next() * 3.0 - 1.5};
        zombie->searchRadius = 100.0;
        queueAdd(worldRegistry, std::move(object));
    }
    const Texture2D* pineapple = findImage("pineapple");
    for (int i = 0; i < projectiles; ++i) {
        auto projectile = std::make_unique<Projectile>();
        if (pineapple) projectile->texture = *pineapple;
        projectile->size = {0.5, 0.8};
        projectile->damage = 1;
        projectile->acceleration = {0.0, 0.0};
        projectile->groundY = -1e9;
        projectile->position = {centre.x - 40.0 + 80.0 * next(), 6.0 + 2.0 * next()};
        projectile->velocity = {next() < 0.5 ? -3.0 : 3.0, 0.0};
        queueAdd(worldRegistry, std::move(projectile));
    }
    commitPending(worldRegistry);
}

void BM_WorldStep(benchmark::State& state)
{
    const int zombies = int(state.range(0));
    const int projectiles = int(state.range(1));
    buildWorld(zombies, projectiles);
    int steps = 0;
    for (auto _ : state) {
        if (steps == stepsPerWorld) {
            state.PauseTiming();
            buildWorld(zombies, projectiles);
            steps = 0;
            state.ResumeTiming();
        }
        stepWorld(worldRegistry);
        ++steps;
    }
    size_t live = 0;
    forEachObject(worldRegistry, [&](const Object&) { ++live; });
    state.counters["zombies"] = zombies;
    state.counters["projectiles"] = projectiles;
    state.counters["objects"] = double(live);
}
// The target case is {1000, 100}; the rows around it show the growth with the zombies, and the
// rows without projectiles how much of a step is the projectiles' test against every zombie.
BENCHMARK(BM_WorldStep)
    ->ArgsProduct({{0, 125, 250, 500, 1000, 2000, 4000}, {100}})
    ->Args({1000, 0})
    ->Args({4000, 0})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (chdir(KORVANTIDE_DATA_DIR) != 0) {
        std::fprintf(stderr, "bench_world_step: no data folder %s\n", KORVANTIDE_DATA_DIR);
        return 1;
    }
    loadHeadlessAssets("bench_world_step");
    aspectRatio = 16.0 / 9.0;
    frameDelta = fixedStep;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    clearWorld(worldRegistry);
    return 0;
}
