// The camera's glide and limits, the gameplay rectangle, the scenery's motion, the world step's
// order, the game screen's rules (game over, a level without player or camera), the hearts'
// row and the matrices, and the 16:9 viewport.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "app/viewport.h"
#include "base/timing.h"
#include "screens/game_screen.h"
#include "screens/screen.h"
#include "support/world_fixture.h"
#include "world/arena.h"
#include "world/camera.h"
#include "world/scenery.h"
#include "world/walkers.h"
#include "world/world_registry.h"
#include "world/world_step.h"

namespace {

// Fixture for tests that need the shared worldRegistry. The step length and picture shape are
// globals too, so they are set again before each test, whatever an earlier one left in them.
// CameraFollow and WorldStep are aliases of it that only give their tests another suite name.
class World : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearWorld(worldRegistry);
        frameDelta = fixedStep;
        aspectRatio = gameAspectRatio;
    }
    void TearDown() override
    {
        emptyWorld();
        aspectRatio = 1.0;
    }
};

using CameraFollow = World;

// A step multiplies the remaining distance by k = exp(-1/15), so it covers 1 - k, about 6.45 %,
// however far away the player is. The camera starts at 0, which makes position.x / playerCentreX
// the fraction covered so far.
TEST_F(CameraFollow, CoversTheSameFractionEveryStep)
{
    Camera& camera = addToWorld<Camera>({0, 0});
    Player& player = addToWorld<Player>({100, -3});
    const double playerCentreX = (player.bounds().minX + player.bounds().maxX) * 0.5;

    camera.lateUpdate();
    const double k = std::exp(-1.0 / 15.0);
    EXPECT_NEAR(camera.position.x / playerCentreX, 1 - k, 1e-12);
    EXPECT_NEAR(1 - k, 0.0645, 0.00005);
    EXPECT_NEAR(camera.position.y, -3 * (1 - k), 1e-12);  // the goal is the feet, not the centre

    // Starts at 1 because one step is already done. Sixty steps leave k^60 = exp(-4) of the way,
    // about 1.8 %.
    for (int step = 1; step < 60; ++step) camera.lateUpdate();
    EXPECT_NEAR(camera.position.x / playerCentreX, 1 - std::exp(-4.0), 1e-9);  // 98.2 % after 1 s
}

TEST_F(CameraFollow, LeftLimitAndArenaTarget)
{
    Camera& camera = addToWorld<Camera>({-4, 0});
    Player& player = addToWorld<Player>({-8, 0});
    for (int step = 0; step < 120; ++step) {
        camera.lateUpdate();
        ASSERT_GE(camera.position.x, -5.0);
    }
    // Exact equality works here because the limit sets the value; a glide alone would only come
    // ever closer to its goal.
    EXPECT_EQ(camera.position.x, -5.0);

    // An arena holds it: horizontally its bounds' centre (x + 0.5), vertically still the player.
    Arena& arena = addToWorld<Arena>({20, 7});
    camera.target = &arena;
    // Starting on the arena's centre leaves no horizontal distance to glide, so a pull towards the
    // player's x of -8 would show at once.
    camera.position = {20.5, 0};
    player.position = {-8, 4};
    camera.lateUpdate();
    EXPECT_EQ(camera.position.x, 20.5);
    EXPECT_NEAR(camera.position.y, 4 * (1 - std::exp(-1.0 / 15.0)), 1e-12);
}

TEST_F(CameraFollow, WithoutPlayerOnlyTheLimitApplies)
{
    Camera& camera = addToWorld<Camera>({-7, 3});
    camera.lateUpdate();
    EXPECT_EQ(camera.position, (Vec2{-5, 3}));
    // A target but no player: horizontal glide, the height stays.
    Arena& arena = addToWorld<Arena>({9.5, 50});
    camera.target = &arena;
    camera.position = {0, 3};
    camera.lateUpdate();
    EXPECT_NEAR(camera.position.x, 10 * (1 - std::exp(-1.0 / 15.0)), 1e-12);
    EXPECT_EQ(camera.position.y, 3);
}

// Uses no fixture, so it sets aspectRatio itself and puts it back to 1 at the end. The width stays
// 18 and the height follows from the shape: 18 / (16/9) = 10.125.
TEST(CameraRect, GameplayRectangle)
{
    Camera camera;
    camera.position = {3, 1};
    aspectRatio = 16.0 / 9.0;
    Rect r = camera.gameplayRect();
    EXPECT_EQ(r.maxX - r.minX, 18.0);
    EXPECT_DOUBLE_EQ(r.maxY - r.minY, 10.125);
    EXPECT_EQ((r.minX + r.maxX) * 0.5, 3.0);
    EXPECT_DOUBLE_EQ((r.minY + r.maxY) * 0.5, 3.0);  // offset (0, 2)
    aspectRatio = 1.0;
}

// The tilt is 0 up to 0.8 s, then rises evenly to 15 at 0.9 s and stays there: at 0.85 s it is
// (0.85 - 0.8) / 0.1 * 15 = 7.5.
TEST(Scenery, SignTipsBetweenItsTimes)
{
    struct Case {
        double after;
        double tilt;
    } cases[] = {{0.5, 0.0}, {0.8, 0.0}, {0.85, 7.5}, {0.9, 15.0}, {5.0, 15.0}};
    for (const Case& c : cases) {
        // A new sign for each case, because a sign adds up the time of its updates; one update
        // with a long frameDelta takes it straight to the wanted time.
        ResortSign s;
        frameDelta = c.after;
        s.update();
        EXPECT_NEAR(s.tilt, c.tilt, 1e-9) << c.after;
    }
    // Step by step the time accumulates.
    ResortSign sign;
    frameDelta = 0.05;
    for (int i = 0; i < 17; ++i) sign.update();  // 0.85 s
    EXPECT_NEAR(sign.tilt, 7.5, 1e-9);
    // frameDelta is global and this test has no fixture to reset it.
    frameDelta = fixedStep;
}

// Records where each copy would be drawn.
template <class Base>
class Recorded : public Base {
public:
    std::vector<Vec2> drawnAt;
    // Takes the place of the real drawing and notes the position at the moment of the call, since
    // draw() shifts the object for a copy and moves it back afterwards. The this-> is required
    // because Base is a template parameter.
    void drawWith(Vec2, double) override { drawnAt.push_back(this->position); }
};

TEST(Scenery, WaveStripOfHundredCopies)
{
    Recorded<Wave> wave;
    wave.position = {2, 1};
    wave.size = {1, 0.5};
    for (double t : {0.0, 0.7}) {
        timeSinceStart = t;
        wave.drawnAt.clear();
        wave.draw();
        // One phase serves the whole strip, so the copies sway together. At t = 0 it is 1.5: copy
        // 0 lies at 2 - 35 + sin(1.5) * 0.25 = -32.75, and the strip is lowered by cos(1.5) *
        // 0.25, about 0.018.
        const double phase = 1.5 * 1 + 2.0 * t;
        ASSERT_EQ(wave.drawnAt.size(), 100u);
        for (int i = 0; i < 100; ++i) {
            EXPECT_NEAR(wave.drawnAt[size_t(i)].x, 2 - 35 + i + std::sin(phase) * 0.25, 1e-9);
            EXPECT_NEAR(wave.drawnAt[size_t(i)].y, 1 - std::abs(std::cos(phase)) * 0.25, 1e-12);
        }
        // Drawing must leave the object where it was, or the strip would drift from frame to
        // frame.
        EXPECT_EQ(wave.position, (Vec2{2, 1}));
    }
    timeSinceStart = 0;
}

// The hop is |sin(4t)| * 0.1: highest at t = pi/8, where the sine is 1, and back on the ground at
// pi/4. The absolute value keeps the hint from sinking below its place.
TEST(Scenery, HintHops)
{
    Recorded<Hint> hint;
    hint.position = {1, 2};
    struct Case {
        double t, raise;
    } cases[] = {{0.0, 0.0}, {std::acos(-1.0) / 8, 0.1}, {std::acos(-1.0) / 4, 0.0}, {0.3, std::abs(std::sin(1.2)) * 0.1}};
    for (const Case& c : cases) {
        timeSinceStart = c.t;
        hint.drawnAt.clear();
        hint.draw();
        ASSERT_EQ(hint.drawnAt.size(), 1u);
        EXPECT_NEAR(hint.drawnAt[0].y - 2, c.raise, 1e-12) << c.t;
        EXPECT_EQ(hint.position, (Vec2{1, 2}));
    }
    timeSinceStart = 0;
}

// Notes every call into a shared log.
std::vector<std::string> callLog;

// Stands in for a game object of whichever TypeId it is given, so that the order of a step can be
// read from callLog.
class Probe : public Object {
public:
    TypeId id;
    std::string name;
    bool spawnInUpdate = false;
    Probe(TypeId probeId, std::string probeName) : id(probeId), name(std::move(probeName)) {}
    TypeId typeId() const override { return id; }
    void update() override
    {
        callLog.push_back("update " + name);
        // Goes through the queue because the step is walking the registry's groups at this moment.
        // The new probe does not spawn in turn, as its own flag is false.
        if (spawnInUpdate) queueAdd(worldRegistry, std::make_unique<Probe>(TypeId::Object, "new"));
    }
    void lateUpdate() override { callLog.push_back("late " + name); }
};

using WorldStep = World;

TEST_F(WorldStep, UpdatesThenLateUpdatesThenCommits)
{
    callLog.clear();
    // Entered out of TypeId order: the step still visits the groups in ascending TypeId.
    auto put = [](TypeId id, const char* name, bool spawn = false) {
        auto p = std::make_unique<Probe>(id, name);
        p->spawnInUpdate = spawn;
        // Puts the probe straight into its group, past the queue, so that it takes part in the
        // very next step.
        worldRegistry.objectsByType[size_t(typeIndex(id))].push_back(std::move(p));
    };
    put(TypeId::Hint, "hint");
    put(TypeId::Camera, "camera");
    put(TypeId::Object, "object1", true);
    put(TypeId::Object, "object2");

    stepWorld(worldRegistry);
    const std::vector<std::string> expected = {
        "update object1", "update object2", "update camera", "update hint",
        "late object1",   "late object2",   "late camera",   "late hint",
    };
    EXPECT_EQ(callLog, expected);  // the object queued in update takes no part in its step
    // object1, object2 and the probe queued by object1, which joins its group when the step
    // commits.
    EXPECT_EQ(worldRegistry.objectsByType[size_t(typeIndex(TypeId::Object))].size(), 3u);
    EXPECT_TRUE(worldRegistry.pendingAdd.empty());
}

// Adds the game screen to the world fixture. The screens are created once for the suite, while the
// switch to the game screen is repeated before each test, because a test may end on another
// screen.
class GameRules : public World {
protected:
    static void SetUpTestSuite() { createScreens(); }
    void SetUp() override
    {
        World::SetUp();
        switchToScreen(Game);
        // Must come after the switch, since entering the game screen loads a level into the
        // registry.
        clearWorld(worldRegistry);  // the shipped level is not needed here
    }
    GameScreenBase* game() { return screenTable.at(Game); }
};

TEST_F(GameRules, GameOverOnlyBelowZeroHealth)
{
    Player& player = addToWorld<Player>({0, 0});
    addToWorld<Camera>({0, 0});
    player.health = 0;
    game()->update();
    EXPECT_EQ(currentScreen, game()) << "health 0 is still alive";
    player.health = -1;
    game()->update();
    EXPECT_EQ(currentScreen, screenTable.at(GameOver));
}

TEST_F(GameRules, LevelWithoutPlayerOrCameraRunsOn)
{
    // Entering an empty level (no scene file here) says once what it lacks, after the line
    // about the missing scene file.
    const auto empty = std::filesystem::temp_directory_path() / ("korvantide_no_scene_" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    const auto previous = std::filesystem::current_path();
    // The screen opens scene.json5 relative to the working directory, so an empty folder makes the
    // load fail. The directory belongs to the whole process and has to be restored below; the
    // check in between is an EXPECT, which lets the test go on to do so even when it fails.
    std::filesystem::current_path(empty);
    testing::internal::CaptureStderr();
    game()->enter();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "korvantide: scene.json5: cannot open it: No such file or directory\n"
              "korvantide: the level has no Player and no Camera\n");
    std::filesystem::current_path(previous);

    addToWorld<ResortSign>({0, 0});
    for (int i = 0; i < 10; ++i) game()->update();
    EXPECT_EQ(currentScreen, game());
    addToWorld<Camera>({0, 0});
    EXPECT_EQ(missingEssentials(worldRegistry), "the level has no Player");
    game()->update();
    EXPECT_EQ(currentScreen, game());
    clearWorld(worldRegistry);
    // Only presence counts: a player with health below zero is still not reported as missing.
    addToWorld<Player>({0, 0}).health = -1;
    EXPECT_EQ(missingEssentials(worldRegistry), "the level has no Camera");
    addToWorld<Camera>({0, 0});
    EXPECT_EQ(missingEssentials(worldRegistry), "");
}

// The row hangs 0.45 below the top edge, which is at 9 / aspect: 8.55 for aspect 1 and 4.6125 for
// 16:9. Neighbours are 0.7 apart. A count of zero or less gives an empty row.
TEST(Hearts, RowPlacement)
{
    // Aspect 1: the row starts at y = 9 - 0.45 = 8.55.
    auto row = heartRow(3, 0.5, 1.0, 0.0);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_DOUBLE_EQ(row[0].position.y, 8.55);
    EXPECT_DOUBLE_EQ(row[0].position.x, 0.25 - 9.0 + 0.4);
    EXPECT_DOUBLE_EQ(row[2].position.x - row[1].position.x, 0.7);
    EXPECT_DOUBLE_EQ(row[1].angle, std::sin(-0.4) * 15);
    EXPECT_DOUBLE_EQ(heartRow(1, 0.5, 16.0 / 9.0, 0.0)[0].position.y, 5.0625 - 0.45);
    EXPECT_TRUE(heartRow(0, 0.5, 1.0, 0.0).empty());
    EXPECT_TRUE(heartRow(-1, 0.5, 1.0, 0.0).empty());
}

// Column-major matrix times (x, y, 0, 1), divided by w.
Vec2 project(const std::array<float, 16>& m, double x, double y)
{
    // Element (row, column) is m[column * 4 + row]. The third column, m[8] to m[11], is left out
    // because z is 0.
    double cx = m[0] * x + m[4] * y + m[12];
    double cy = m[1] * x + m[5] * y + m[13];
    double w = m[3] * x + m[7] * y + m[15];
    return {cx / w, cy / w};
}

TEST(Matrices, CameraAndDisplay)
{
    const double aspect = 16.0 / 9.0;
    auto world = worldViewProjection({3, 5}, aspect);
    // The eye's point is the picture's centre.
    EXPECT_NEAR(project(world, 3, 5).x, 0.0, 1e-6);
    EXPECT_NEAR(project(world, 3, 5).y, 0.0, 1e-6);
    // The view at the sprite plane: 2 * 10 * tan(0.5 * atan(1.0125)) high, 16:9 wide.
    const double halfHeight = 10 * std::tan(0.5 * std::atan(18 / aspect / 10));
    EXPECT_NEAR(project(world, 3, 5 + halfHeight).y, 1.0, 1e-6);
    EXPECT_NEAR(project(world, 3 + halfHeight * aspect, 5).x, 1.0, 1e-6);
    EXPECT_NEAR(2 * halfHeight * aspect, 14.9, 0.05);
    // Makes w grow with the distance from the eye, which gives the perspective. project() takes z
    // as 0 and never reads this element, so it is checked directly.
    EXPECT_EQ(world[11], -1.0f);

    auto hud = hudViewProjection(aspect);
    // The display's upper right corner is (9, 9 / aspect), the same units in which heartRow places
    // the hearts.
    EXPECT_NEAR(project(hud, 9, 9 / aspect).x, 1.0, 1e-6);
    EXPECT_NEAR(project(hud, 9, 9 / aspect).y, 1.0, 1e-6);
    EXPECT_EQ(hud[10], -0.01f);
}

// Sizes and offsets are whole pixels, rounded down. For 1366 x 768 the width is 768 * 16 / 9 =
// 1365.33, so 1365, and half of the one spare pixel gives x = 0. A 1 x 1 window leaves a height of
// 0, and an empty window must not cause a division by zero.
TEST(Viewport, LargestCentredSixteenByNine)
{
    struct Case {
        uint32_t w, h;
        ViewportRect expected;
    } cases[] = {
        {1920, 1080, {0, 0, 1920, 1080}},
        {1920, 1200, {0, 60, 1920, 1080}},   // 16:10: bars above and below
        {2560, 1080, {320, 0, 1920, 1080}},  // 21:9: bars at the sides
        {1280, 1024, {0, 152, 1280, 720}},
        {1366, 768, {0, 0, 1365, 768}},      // not a whole 16:9: rounded down, bar of 1
        {1, 1, {0, 0, 1, 0}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ViewportRect v = letterboxViewport(c.w, c.h);
        EXPECT_EQ(v.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_EQ(v.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_EQ(v.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_EQ(v.height, c.expected.height) << c.w << "x" << c.h;
    }
    EXPECT_EQ(gameAspectRatio, 16.0 / 9.0);
}

}  // namespace
