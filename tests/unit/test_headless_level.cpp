// The shipped beach as the camera sees it, assembled with the data folder's image proportions:
// wherever the view can be (the camera never left of x -5, the player's feet from y -1.5 to
// 1.5, and no limit to the right), there is sand below the sea and sea below the sky, and the
// scenery stands on the sand rather than in the surf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

#include "headless_assets.h"
#include "headless_game.h"
#include "world/camera.h"
#include "world/object.h"
#include "world/world_registry.h"

namespace {

struct Box {
    double minX, minY, maxX, maxY;
};

Box spriteBox(const Drawable& d)
{
    const double minX = d.position.x - d.pivot.x * d.size.x;
    const double minY = d.position.y - d.pivot.y * d.size.y;
    return {minX, minY, minX + d.size.x, minY + d.size.y};
}

class ShippedLevel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::error_code error;
        std::filesystem::current_path(KORVANTIDE_DATA_DIR, error);
        ASSERT_FALSE(error) << KORVANTIDE_DATA_DIR << ": " << error.message();
        loadHeadlessAssets("test_headless_level");
        ASSERT_TRUE(startHeadlessGame("test_headless_level"));
    }
    static void TearDownTestSuite() { clearWorld(worldRegistry); }

    // The view at the sprite plane, as the game's perspective gives it at 16:9.
    static double halfHeight() { return 10.0 * std::tan(0.5 * std::atan(18.0 / (16.0 / 9.0) / 10.0)); }
    static double halfWidth() { return 16.0 / 9.0 * halfHeight(); }

    // The sand tiles, left to right.
    static std::vector<Box> sand()
    {
        std::vector<Box> tiles;
        forEachOfKind(worldRegistry, TypeId::Drawable, [&](Object& o) {
            const auto& d = static_cast<Drawable&>(o);
            if (d.imageKey == "sand") tiles.push_back(spriteBox(d));
        });
        std::sort(tiles.begin(), tiles.end(), [](const Box& a, const Box& b) { return a.minX < b.minX; });
        return tiles;
    }
};

TEST_F(ShippedLevel, SandLiesInOneRowWithoutSeamsUnderEveryView)
{
    const std::vector<Box> tiles = sand();
    ASSERT_FALSE(tiles.empty());
    for (size_t i = 1; i < tiles.size(); ++i) {
        // A gap shows the sky through the beach; an overlap shows the tile's edge twice.
        EXPECT_NEAR(tiles[i].minX, tiles[i - 1].maxX, 1e-9) << "between sand tiles " << i - 1 << " and " << i;
        EXPECT_EQ(tiles[i].minY, tiles[0].minY) << "sand tile " << i;
        EXPECT_EQ(tiles[i].maxY, tiles[0].maxY) << "sand tile " << i;
    }
    const Camera* camera = firstOf<Camera>(worldRegistry);
    ASSERT_NE(camera, nullptr);
    EXPECT_LE(tiles.front().minX, -5.0 - halfWidth()) << "the view at the camera's left limit";
    // The lowest view: the player's feet at -1.5, the view's centre the camera's offset above.
    EXPECT_LE(tiles.front().minY, -1.5 + camera->offset.y - halfHeight()) << "a band below the sand";

    // The beach reaches at least a view beyond the farthest object of the level.
    double farthest = -1e9;
    for (const auto& group : worldRegistry.objectsByType) {
        for (const auto& o : group) {
            const bool ground = o->typeId() == TypeId::Wave ||
                                (o->typeId() == TypeId::Drawable && static_cast<Drawable&>(*o).imageKey == "sand");
            if (!ground) farthest = std::max(farthest, o->position.x);
        }
    }
    EXPECT_GE(tiles.back().maxX, farthest + halfWidth());
}

TEST_F(ShippedLevel, EveryRowOfTheSeaRunsOnWithoutGapsOverTheWholeBeach)
{
    const std::vector<Box> tiles = sand();
    ASSERT_FALSE(tiles.empty());
    // Each Wave draws 100 copies from 35 units left of it; a row is every Wave at one height.
    std::map<double, std::vector<std::pair<double, double>>> rows;
    forEachOfKind(worldRegistry, TypeId::Wave, [&](Object& o) {
        const double start = o.position.x - 35.0;
        rows[o.position.y].push_back({start, start + 100.0 * o.size.x});
    });
    ASSERT_GE(rows.size(), 1u);
    for (auto& [y, strips] : rows) {
        std::sort(strips.begin(), strips.end());
        for (size_t i = 1; i < strips.size(); ++i)
            EXPECT_NEAR(strips[i].first, strips[i - 1].second, 1e-6) << "the sea row at y " << y << ", strip " << i;
        // The row wobbles 0.25 units either way and must still cover the sand's ends.
        EXPECT_LE(strips.front().first, tiles.front().minX - 0.25) << "the sea row at y " << y;
        EXPECT_GE(strips.back().second, tiles.back().maxX + 0.25) << "the sea row at y " << y;
    }
}

TEST_F(ShippedLevel, SceneryStandsOnTheSandBelowTheReachOfTheSea)
{
    // The front row's lower edge bobs down to 0.25 below its position; anything standing
    // higher up has its feet in the water.
    double lowestSea = 1e9;
    forEachOfKind(worldRegistry, TypeId::Wave, [&](Object& o) { lowestSea = std::min(lowestSea, o.position.y - 0.25); });
    ASSERT_LT(lowestSea, 1e9);
    int standing = 0;
    forEachOfKind(worldRegistry, TypeId::Drawable, [&](Object& o) {
        const auto& d = static_cast<Drawable&>(o);
        const TypeId t = o.typeId();
        if (d.isFlat || (t != TypeId::Drawable && t != TypeId::ResortSign && t != TypeId::Hint)) return;
        ++standing;
        EXPECT_LT(spriteBox(d).minY, lowestSea) << d.imageKey << " at x " << d.position.x << ", y " << d.position.y;
    });
    EXPECT_GT(standing, 0);
}

} // namespace
