// The game screen's picture in a real context, read back: the sunset's band and its missing
// depth writes, a sprite at the eye's centre through the camera, and the hearts for the
// player's health.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

#include "base/timing.h"
#include "render/assets.h"
#include "render/frame.h"
#include "screens/game_screen.h"
#include "support/sprite_fixture.h"
#include "support/world_fixture.h"
#include "world/camera.h"
#include "world/walkers.h"
#include "world/world_registry.h"

namespace {

constexpr Rgba kRedPixel{255, 0, 0, 255}, kGreenPixel{0, 255, 0, 255}, kBlack{0, 0, 0, 255};

class GameScreenDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_GL_CONTEXT();
        ASSERT_EQ(chdir(KORVANTIDE_SOURCE_DIR "/content"), 0);
        setupSpriteRenderer();
        target = std::make_unique<OffscreenTarget>(640, 360);  // 16:9
        ASSERT_TRUE(target->complete());
        sunset = blockTexture("sunset", 1, 1, {ddsfixture::kGreen});
        heart = blockTexture("heart", 1, 1, {ddsfixture::kRed});
        red = blockTexture("red", 1, 1, {ddsfixture::kRed});
        imageTable.emplace("sunset", sunset);
        imageTable.emplace("pineappleHeart", heart);

        // Built in a folder without a scene file: the level starts empty, and each test places
        // what it needs.
        const auto empty = std::filesystem::temp_directory_path() /
                           ("korvantide_game_screen_" + std::to_string(::getpid()));
        std::filesystem::create_directories(empty);
        ASSERT_EQ(chdir(empty.c_str()), 0);
        screen = std::make_unique<GameScreen>();
        clearWorld(worldRegistry);

        displayOpen = true;
        aspectRatio = 16.0 / 9.0;
        timeSinceStart = 0.0;
    }
    void TearDown() override
    {
        if (!glContextProblem().empty()) return;
        clearWorld(worldRegistry);
        screen.reset();
        imageTable.erase("sunset");
        imageTable.erase("pineappleHeart");
        target.reset();
        for (Texture2D* t : {&sunset, &heart, &red}) t->release();
        releaseSpriteRenderer();
        displayOpen = false;
        aspectRatio = 1.0;
    }

    Drawable& addSprite(Vec2 position, Vec2 size)
    {
        Drawable& d = addToWorld<Drawable>(position);
        d.texture = red;
        d.size = size;
        return d;
    }

    void drawFrame()
    {
        target->clear();
        screen->draw();
    }
    // Runs of red pixels along a row.
    int redRunsInRow(int y) const
    {
        const auto pixels = target->read();
        int runs = 0;
        bool inside = false;
        for (int x = 0; x < target->width(); ++x) {
            bool isRed = pixels[size_t(y) * size_t(target->width()) + size_t(x)] == kRedPixel;
            if (isRed && !inside) ++runs;
            inside = isRed;
        }
        return runs;
    }

    std::unique_ptr<OffscreenTarget> target;
    std::unique_ptr<GameScreen> screen;
    Texture2D sunset, heart, red;
};

TEST_F(GameScreenDrawing, SunsetLeavesTheBottomStripAndWritesNoDepth)
{
    drawFrame();
    // The sunset covers clip y -0.7 to 1.3: the bottom 15 % (54 of 360 rows) stays clear.
    for (int x : {0, 320, 639}) {
        EXPECT_EQ(target->at(x, 52), kBlack) << x;
        EXPECT_EQ(target->at(x, 55), kGreenPixel) << x;
        EXPECT_EQ(target->at(x, 359), kGreenPixel) << x;
    }
    // A flat sprite lies deepest of all; it still shows over the sunset, which wrote no depth.
    Drawable& flat = addSprite({0, 0}, {0.5, 0.5});
    flat.isFlat = true;
    drawFrame();
    EXPECT_EQ(target->at(320, 180), kRedPixel);
}

TEST_F(GameScreenDrawing, SpriteAtTheEyeIsAtTheCentre)
{
    addToWorld<Camera>({3, 1});  // eye at (3, 3)
    addSprite({3, 3}, {1, 1});
    drawFrame();
    EXPECT_EQ(target->at(320, 180), kRedPixel);
    // One unit of the 8.37-unit high view at the sprite plane: about 43 of 360 rows.
    int top = 180, bottom = 180;
    while (target->at(320, top + 1) == kRedPixel) ++top;
    while (target->at(320, bottom - 1) == kRedPixel) --bottom;
    EXPECT_NEAR(top - bottom + 1, 360 / 8.37, 1.5);
    EXPECT_NEAR((top + bottom) * 0.5, 180, 1.0);

    // Without a camera the identity stays: the same sprite lies off screen, x 3 and y 3 in clip
    // space, and a sprite at (0, 0) of size 1 spans half the picture.
    clearWorld(worldRegistry);
    addSprite({3, 3}, {1, 1});
    addSprite({0, 0}, {1, 1});
    drawFrame();
    EXPECT_EQ(target->at(320, 180), kRedPixel);
    EXPECT_EQ(target->at(165, 180), kRedPixel);
    EXPECT_EQ(target->at(155, 180), kGreenPixel);
}

TEST_F(GameScreenDrawing, OneHeartPerHealthPoint)
{
    Player& player = addToWorld<Player>({-100, 0});  // far from the (absent) camera's view
    // The row's centre: y = 9 / aspect - 0.45 = 4.6125 of the 5.0625 half-height.
    const int rowY = int(180 + 180 * 4.6125 / 5.0625);
    for (int health : {5, 1, 0, -1}) {
        player.health = health;
        drawFrame();
        EXPECT_EQ(redRunsInRow(rowY), std::max(health, 0)) << "health " << health;
    }
    // The first heart starts 0.4 units from the left edge.
    player.health = 1;
    drawFrame();
    EXPECT_EQ(target->at(int(0.3 * 640 / 18), rowY), kGreenPixel);
    EXPECT_EQ(target->at(int(0.5 * 640 / 18), rowY), kRedPixel);
}

TEST_F(GameScreenDrawing, HeartsStayInFrontOfTheWorld)
{
    addToWorld<Player>({-100, 0}).health = 3;
    // Scenery standing lower than the hearts' height covers the top-left corner (without a
    // camera this sprite fills the picture); the hearts still show in front of it.
    Drawable& scenery = addSprite({0, 0}, {2, 2});
    scenery.texture = sunset;
    drawFrame();
    EXPECT_EQ(redRunsInRow(int(180 + 180 * 4.6125 / 5.0625)), 3);
}

}  // namespace
