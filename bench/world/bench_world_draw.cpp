// The frame time of the game screen's picture at the level's busiest points, in the full-screen
// window at 1920 x 1080 (llvmpipe under Xvfb here). Each arena is staged at the height of its
// wave: the camera locked on it, the player beside it holding a pineapple, as many of the wave's
// zombies alive around the player as the arena allows at once, the rest of the wave lying as
// corpses, and two thrown pineapples in the air. BM_Frame/N times one picture of arena N (left
// to right) as the loop makes it; the slowest is the level's busiest point. Needs a display.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include <epoxy/gl.h>

#include "base/timing.h"
#include "platform/linux.h"
#include "platform/platform.h"
#include "render/assets.h"
#include "render/frame.h"
#include "render/sprite_renderer.h"
#include "screens/game_screen.h"
#include "world/arena.h"
#include "world/camera.h"
#include "world/scene.h"
#include "world/walkers.h"
#include "world/weapons.h"
#include "world/world_registry.h"
#include "world/zombies.h"

namespace {

GameScreen* screen = nullptr;

bool overlaps(const Rect& a, const Rect& b)
{
    return a.maxX > b.minX && b.maxX > a.minX && a.maxY > b.minY && b.maxY > a.minY;
}

template <class T>
T* addFromRecipe(const char* name)
{
    auto found = recipeTable.find(std::string_view(name));
    std::unique_ptr<Object> object = found != recipeTable.end() ? createObjectFromJson(found->second) : nullptr;
    if (!object || object->typeId() != T::staticTypeId) object = std::make_unique<T>();
    return static_cast<T*>(queueAdd(worldRegistry, std::move(object)));
}

// The level's arenas, left to right.
std::vector<const Arena*> levelArenas()
{
    std::vector<const Arena*> arenas;
    forEachOfKind(worldRegistry, TypeId::Arena, [&](const Object& o) { arenas.push_back(static_cast<const Arena*>(&o)); });
    std::sort(arenas.begin(), arenas.end(), [](const Arena* a, const Arena* b) { return a->position.x < b->position.x; });
    return arenas;
}

// Rebuilds the level and stages the height of arena `index`'s wave; returns a line describing
// it, or "" when there is no such arena.
std::string stageWave(size_t index)
{
    screen->enter();
    Camera* camera = firstOf<Camera>(worldRegistry);
    Player* player = firstOf<Player>(worldRegistry);
    const std::vector<const Arena*> arenas = levelArenas();
    if (!camera || !player || index >= arenas.size()) return "";
    const Arena& arena = *arenas[index];
    const Vec2 at = arena.position;
    const int alive = std::max(0, arena.maxSimultaneousZombies);
    const int waveSize = arena.enemyVariant >= 4 ? int(waveScripts[0].size()) : arena.spawnsRemaining;
    const int dead = std::max(0, waveSize - alive);
    const char* recipe = zombieRecipeName(arena.enemyVariant >= 4 ? 0 : arena.enemyVariant);

    player->position = {at.x + 1.0, 0.0};
    camera->position = {at.x + 0.5 * arena.size.x, 0.0};
    camera->target = const_cast<Arena*>(&arena);
    player->heldWeapon = std::make_unique<Pineapple>();
    player->texture = player->armedTexture;
    player->holdPose();
    for (int i = 0; i < alive; ++i) {
        Zombie* z = addFromRecipe<Zombie>(recipe);
        z->position = {at.x + 1.0 + (i % 2 ? 1.6 : -1.6) * (1 + i / 2), -1.0 + 0.8 * i};
        z->searchRadius = 100.0;
    }
    for (int i = 0; i < dead; ++i) {
        auto* corpse = static_cast<ZombieDead*>(queueAdd(worldRegistry, std::make_unique<ZombieDead>()));
        corpse->position = {at.x - 5.0 + 2.3 * i, -1.2 + 0.5 * (i % 3)};
        corpse->frameTime = 2.99;
        corpse->update();  // falls onto its last frame
    }
    for (int i = 0; i < 2; ++i) {
        Player& p = *player;
        p.heldWeapon->attack(p.position, {p.weaponPoint.x + 1.5 * i, p.weaponPoint.y + 0.6 * i}, false);
    }
    commitPending(worldRegistry);
    const Rect view = camera->gameplayRect();
    int inView = 0;
    forEachOfKind(worldRegistry, TypeId::Drawable, [&](const Object& d) { inView += overlaps(d.bounds(), view); });
    return "arena " + std::to_string(index) + " (x " + std::to_string(int(at.x)) + "): " + std::to_string(alive) +
           " " + recipe + ", " + std::to_string(dead) + " corpses, " + std::to_string(inView) + " in view";
}

// With KORVANTIDE_SCREENSHOT_DIR set, each staged picture is written there as
// world_arenaN.ppm, to see what is measured.
void writeScreenshot(const std::string& name, uint32_t width, uint32_t height)
{
    const char* dir = std::getenv("KORVANTIDE_SCREENSHOT_DIR");
    if (!dir) return;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screen->draw();
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    const std::string path = std::string(dir) + "/" + name + ".ppm";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fprintf(out, "P6\n%u %u\n255\n", width, height);
        for (uint32_t y = height; y-- > 0;) std::fwrite(&rgb[size_t(y) * width * 3], 1, size_t(width) * 3, out);
        std::fclose(out);
    }
}

// One picture as the loop makes it: clear, the game screen's draw, the buffer swap, and a
// glFinish so that the time includes llvmpipe's rendering.
void BM_Frame(benchmark::State& state)
{
    const std::string staged = stageWave(size_t(state.range(0)));
    if (staged.empty()) {
        state.SkipWithError("no such arena");
        return;
    }
    state.SetLabel(staged);
    for (auto _ : state) {
        timeSinceStart += fixedStep;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        screen->draw();
        platform.present();
        glFinish();
    }
}

} // namespace

int main(int argc, char** argv)
{
    installLinuxPlatform();
    std::string error;
    if (!platform.openDisplay(error)) {
        std::fprintf(stderr, "bench_world_draw: %s\n", error.c_str());
        return 1;
    }
    if (chdir(KORVANTIDE_DATA_DIR) != 0) {
        std::fprintf(stderr, "bench_world_draw: no data folder %s\n", KORVANTIDE_DATA_DIR);
        return 1;
    }
    displayOpen = true;  // the game screen draws only with a display
    setupSpriteRenderer();
    loadAssets();
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    uint32_t width = 0, height = 0;
    platform.clientSize(width, height);
    glViewport(0, 0, GLsizei(width), GLsizei(height));
    aspectRatio = 16.0 / 9.0;
    frameDelta = fixedStep;
    screen = new GameScreen();  // assembles the level, as at start-up
    const size_t arenas = levelArenas().size();
    for (size_t i = 0; i < arenas; ++i) {
        std::fprintf(stderr, "bench_world_draw: %ux%u, %s\n", width, height, stageWave(i).c_str());
        writeScreenshot("world_arena" + std::to_string(i), width, height);
    }
    benchmark::RegisterBenchmark("BM_Frame", BM_Frame)
        ->DenseRange(0, std::max<int>(0, int(arenas) - 1))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(3.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
