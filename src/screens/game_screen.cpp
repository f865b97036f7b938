// The game screen. The level is assembled from "scene.json5" when the screen is created and
// again on every enter, so each game starts from scratch. A step updates and late-updates the
// world and commits it (stepWorld), then ends the game once the player's health is below 0.
// The picture: every Drawable in kind order through the camera, the sunset behind them all,
// then the hearts in the display's own space.
#include "screens/game_screen.h"

#include <cstdio>

#include "base/portable_math.h"
#include "base/timing.h"
#include "platform/platform.h"
#include "render/assets.h"
#include "render/frame.h"
#include "render/sprite_renderer.h"
#include "world/camera.h"
#include "world/scene.h"
#include "world/walkers.h"
#include "world/world_registry.h"
#include "world/world_stats.h"
#include "world/world_step.h"

namespace {

constexpr std::array<float, 16> identityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Column-major a × b.
std::array<float, 16> multiply(const std::array<float, 16>& a, const std::array<float, 16>& b)
{
    std::array<float, 16> m{};
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[size_t(k * 4 + row)] * b[size_t(col * 4 + k)];
            m[size_t(col * 4 + row)] = sum;
        }
    }
    return m;
}

void setViewProjection(const std::array<float, 16>& m)
{
    setUniform("uViewProjection", UniformValue::ofMat4(m));
}

}  // namespace

std::array<float, 16> worldViewProjection(Vec2 eye, double aspect)
{
    const float ex = float(eye.x), ey = float(eye.y), ez = 10.0f;
    // The camera's transform is a translation to the eye without rotation; its inverse moves
    // the eye to the origin, looking along -z.
    std::array<float, 16> view = identityMatrix;
    view[12] = -ex;
    view[13] = -ey;
    view[14] = -ez;

    const float halfAngle = 0.5f * float(pmAtan(18.0 / aspect / 10.0));
    const float t = float(pmTan(double(halfAngle))) * 0.1f;
    const float r = float(aspect) * t;
    const float l = -r, b = -t, n = 0.1f, f = 1000.0f;
    std::array<float, 16> projection{};
    projection[0] = 2.0f * n / (r - l);
    projection[5] = 2.0f * n / (t - b);
    projection[8] = (r + l) / (r - l);
    projection[9] = (t + b) / (t - b);
    projection[10] = -(f + n) / (f - n);
    projection[11] = -1.0f;
    projection[14] = -2.0f * f * n / (f - n);
    return multiply(projection, view);
}

std::array<float, 16> hudViewProjection(double aspect)
{
    std::array<float, 16> m{};
    m[0] = float(1.0 / 9.0);
    m[5] = float(1.0 / (0.5 * (18.0 / aspect)));
    m[10] = -0.01f;
    m[15] = 1.0f;
    return m;
}

std::vector<HeartPlacement> heartRow(int32_t health, double heartWidth, double aspect, double time)
{
    std::vector<HeartPlacement> row;
    Vec2 p{0.5 * heartWidth - 9.0 + 0.4, (1.0 / aspect) * 18.0 * 0.5 - 0.25 - 0.2};
    for (int32_t i = 0; i < health; ++i) {
        row.push_back({p, pmSin(8.0 * time - 0.4 * i) * 15.0});
        p.x += heartWidth + 0.2;
    }
    return row;
}

GameScreen::GameScreen()
{
    if (const Texture2D* sunset = findImage("sunset")) background.texture = *sunset;
    background.position = {0.0, 0.3};
    background.size = {2.0, 2.0};
    loadScene();
}

void GameScreen::enter()
{
    clearWorld(worldRegistry);
    resetWorldStats();
    loadScene();
    // The game runs on without them (no camera: the world is drawn unprojected; no player: no
    // hearts and no game over), but a level that lacks them is broken, so say so once.
    const std::string missing = missingEssentials(worldRegistry);
    if (!missing.empty()) debugLine("korvantide: %s\n", missing.c_str());
}

void GameScreen::update()
{
    stepWorld(worldRegistry);
    if (playerHasDied(worldRegistry)) switchToScreen(GameOver);
}

void GameScreen::draw()
{
    if (!displayOpen) return;

    applyMaterialState(spriteMaterial);
    bindMaterial(spriteMaterial);
    if (const Camera* camera = firstOf<Camera>(worldRegistry)) {
        setViewProjection(worldViewProjection(camera->position + camera->offset, aspectRatio));
    } else {
        setViewProjection(identityMatrix);
    }
    // Drawn last first, the nearer sprites (the walkers and the scenery, made after the sand
    // and the sea) hide what lies behind them before it is shaded; the picture is the same.
    beginReversedSprites();
    forEachOfKind(worldRegistry, TypeId::Drawable,
                  [](Object& object) { static_cast<Drawable&>(object).draw(); });
    endReversedSprites();

    // The sunset lies behind the whole world: drawn after it as a backdrop, it fills only what
    // the sand, the sea and the scenery leave uncovered instead of being painted over.
    setViewProjection(identityMatrix);
    beginBackdrop();
    background.draw();
    endBackdrop();

    setViewProjection(hudViewProjection(aspectRatio));
    const Player* player = firstOf<Player>(worldRegistry);
    if (!player || player->health <= 0) return;
    Drawable heart;
    if (const Texture2D* image = findImage("pineappleHeart")) heart.texture = *image;
    heart.pivot = {0.5, 0.5};
    // In the interface's depth band, in front of the whole world: as a standing sprite its
    // depth would follow its height on screen, and tall scenery at the top-left (palm fronds,
    // the lifeguard tower) would hide the player's health.
    heart.isUI = true;
    heart.size = {0.5 * aspectOf(heart.texture), 0.5};
    for (const HeartPlacement& h : heartRow(player->health, heart.size.x, aspectRatio, timeSinceStart)) {
        heart.position = h.position;
        heart.drawWith({1.0, 1.0}, h.angle);
    }
}
