// The sprite shaders in a real context, read back from the target: placement with pivot and
// scale, mirroring, rotation direction, discard, the depth rule's orderings and its size
// invariance under the camera, the loading glass fill, the colour parameters, and the two ways
// of drawing that skip hidden pixels (sprites kept and drawn last first, the backdrop) giving the
// same picture as drawing in order, and the cheaper shader builds and samplers giving the full
// one's picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "support/sprite_fixture.h"

namespace {

using SpriteDrawing = SpriteTest;

// The folder for pictures, resolved before the tests change the working directory.
const std::string snapshotDir = [] {
    const char* dir = std::getenv("KORVANTIDE_RENDER_SNAPSHOTS");
    return dir ? std::filesystem::absolute(dir).string() : std::string();
}();

// Writes the target as a PNG (top row first) when KORVANTIDE_RENDER_SNAPSHOTS names a folder.
void saveSnapshot(const OffscreenTarget& target, const char* name)
{
    if (snapshotDir.empty()) return;
    const std::string& dir = snapshotDir;
    auto pixels = target.read();
    std::vector<Rgba> flipped(pixels.size());
    for (int y = 0; y < target.height(); ++y)
        std::copy_n(&pixels[size_t(target.height() - 1 - y) * size_t(target.width())],
                    target.width(), &flipped[size_t(y) * size_t(target.width())]);
    const std::string path = std::string(dir) + "/" + name;
    stbi_write_png(path.c_str(), target.width(), target.height(), 4, flipped.data(),
                   target.width() * 4);
}

// Pixel box of an orthographic-space rectangle: 16 pixels per unit, origin at pixel 64.
PixelBox orthoBox(double minX, double minY, double maxX, double maxY)
{
    return {int((minX + 4) * 16), int((minY + 4) * 16), int((maxX + 4) * 16) - 1,
            int((maxY + 4) * 16) - 1};
}

TEST_F(SpriteDrawing, PlacementFromPivotSizeAndScale)
{
    struct Case {
        const char* what;
        Vec2 position, size, pivot, scale;
        bool mirrorX;
        PixelBox expected;
    };
    const std::vector<Case> cases = {
        {"pivot (0.25, 0.5)", {0, 0}, {2, 1}, {0.25, 0.5}, {1, 1}, false, orthoBox(-0.5, -0.5, 1.5, 0.5)},
        {"mirrored pivot", {0, 0}, {2, 1}, {0.25, 0.5}, {1, 1}, true, orthoBox(-1.5, -0.5, 0.5, 0.5)},
        {"scale 3", {0, 0}, {1.5, 1}, {0.5, 0.5}, {3, 3}, false, orthoBox(-2.25, -1.5, 2.25, 1.5)},
        {"feet pivot, moved", {1, -1}, {1, 2}, {0.5, 0}, {1, 1}, false, orthoBox(0.5, -1, 1.5, 1)},
    };
    for (const Case& c : cases) {
        target->clear();
        drawSprite({.texture = &white,
                    .mirrorX = c.mirrorX,
                    .spriteMode = SpriteMode::UI,
                    .position = c.position,
                    .size = c.size,
                    .pivot = c.pivot,
                    .scale = c.scale});
        EXPECT_EQ(coveredBox(*target), c.expected) << c.what;
    }
}

// The four quarter centres of a 4 × 4 sprite at the origin, in reading order.
struct Quarters {
    Rgba topLeft, topRight, bottomLeft, bottomRight;
};
void expectQuarters(const SpriteTest& test, const Quarters& want, const std::string& what)
{
    EXPECT_EQ(test.atOrtho(-1, 1), want.topLeft) << what;
    EXPECT_EQ(test.atOrtho(1, 1), want.topRight) << what;
    EXPECT_EQ(test.atOrtho(-1, -1), want.bottomLeft) << what;
    EXPECT_EQ(test.atOrtho(1, -1), want.bottomRight) << what;
}

TEST_F(SpriteDrawing, MirroringFlipsTheImageNotTheWinding)
{
    const Rgba r{255, 0, 0, 255}, g{0, 255, 0, 255}, b{0, 0, 255, 255}, none{0, 0, 0, 255};
    struct Case {
        bool mirrorX, mirrorY;
        Quarters seen;
    };
    const Case cases[] = {
        {false, true, {r, g, b, none}},
        {true, true, {g, r, none, b}},
        {false, false, {b, none, r, g}},
        {true, false, {none, b, g, r}},
    };
    for (const Case& c : cases) {
        target->clear();
        draw({.texture = &quadrants, .size = {4, 4}, .mirrorX = c.mirrorX, .mirrorY = c.mirrorY});
        expectQuarters(*this, c.seen, "mirrorX " + std::to_string(c.mirrorX) + " mirrorY " +
                                          std::to_string(c.mirrorY));
    }
}

TEST_F(SpriteDrawing, PositiveAnglesTurnClockwise)
{
    const Rgba r{255, 0, 0, 255}, g{0, 255, 0, 255}, b{0, 0, 255, 255}, none{0, 0, 0, 255};
    struct Case {
        double angle;
        Quarters seen;
    };
    const Case cases[] = {{90, {b, r, none, g}}, {-90, {g, none, r, b}}, {180, {none, b, g, r}}};
    for (const Case& c : cases) {
        target->clear();
        draw({.texture = &quadrants, .size = {4, 4}, .angle = c.angle});
        expectQuarters(*this, c.seen, "angle " + std::to_string(c.angle));
    }
    // A bar pointing right from its pivot points down after +90 degrees.
    target->clear();
    draw({.texture = &white, .size = {2, 1}, .pivot = {0, 0.5}, .angle = 90});
    EXPECT_EQ(coveredBox(*target), orthoBox(-0.5, -2, 0.5, 0));
}

TEST_F(SpriteDrawing, TransparentTexelsAreDiscardedWithoutDepth)
{
    // The interface sprite lies in front, but its transparent quarter writes no depth, so the
    // standing sprite drawn later shows through it.
    draw({.texture = &quadrants, .size = {4, 4}, .mode = 2});
    draw({.texture = &white, .size = {6, 6}, .mode = 0});
    EXPECT_EQ(atOrtho(1, -1), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(atOrtho(-1, 1), (Rgba{255, 0, 0, 255}));
}

struct Placed {
    uint32_t mode;
    double feetY;
    double zOffset;
};

TEST_F(SpriteDrawing, DepthRuleOrdersSpritesWhateverThePaintingOrder)
{
    struct Case {
        const char* what;
        Placed back, front;
    };
    const std::vector<Case> cases = {
        {"lower feet stand in front", {0, 0.0, 0}, {0, -0.5, 0}},
        {"feet 0.02 lower are enough", {0, 1.0, 0}, {0, 0.98, 0}},
        {"a held weapon 0.01 before its holder", {0, 0.0, 0}, {0, 0.0, 0.01}},
        {"thrown fruit 3 before a sprite 2 lower", {0, -2.0, 0}, {0, 0.0, 3}},
        {"a sinking corpse behind what stands on it", {0, 0.0, -0.875}, {0, 0.5, 0}},
        {"far up the beach still ordered", {0, 40.0, 0}, {0, 39.99, 0}},
        {"flat behind standing, even lower and nearer", {1, -1.0, 2}, {0, 2.0, 0}},
        {"flat sprites by zOffset", {1, 0.0, 0}, {1, 0.0, 0.5}},
        {"flat sprites by feet", {1, 0.5, 0}, {1, 0.0, 0}},
        {"interface in front of the world", {0, -1.5, 3}, {2, 0.0, -0.99}},
        {"interface logo 0.1 before the background -0.99", {2, 0.0, -0.99}, {2, 0.0, 0.1}},
    };
    for (const Case& c : cases) {
        // The camera looks at the middle of the overlap: x = 0, halfway up the shared height.
        const double lo = std::max(c.back.feetY, c.front.feetY);
        const double hi = std::min(c.back.feetY, c.front.feetY) + 4;
        ASSERT_LT(lo, hi) << c.what;
        setUniform("uViewProjection",
                   UniformValue::ofMat4(cameraViewProjection(0, float((lo + hi) / 2), 1.0)));
        for (bool backFirst : {true, false}) {
            target->clear();
            // Tall sprites side by side that overlap around x = 0.
            auto put = [&](const Texture2D& t, const Placed& p, double x) {
                draw({.texture = &t, .position = {x, p.feetY}, .size = {2, 4}, .pivot = {0.5, 0},
                      .mode = p.mode, .zOffset = p.zOffset});
            };
            if (backFirst) {
                put(red, c.back, -0.5);
                put(green, c.front, 0.5);
            } else {
                put(green, c.front, 0.5);
                put(red, c.back, -0.5);
            }
            const Rgba p = target->at(64, 64);
            EXPECT_EQ(p, (Rgba{0, 255, 0, 255})) << c.what << (backFirst ? ", back drawn first" : ", front drawn first");
        }
    }
}

TEST_F(SpriteDrawing, KeptSpritesAndTheBackdropGiveThePictureOfDrawingInOrder)
{
    // Overlapping sprites: two of equal depth (the first drawn must win), one nearer across
    // both, and a flat one behind them all.
    auto drawOverlappingScene = [&] {
        draw({.texture = &quadrants, .position = {0, 0}, .size = {6, 6}, .mode = 1});
        draw({.texture = &red, .position = {-0.5, 0}, .size = {2, 2}, .mode = 0});
        draw({.texture = &green, .position = {0.5, 0}, .size = {2, 2}, .mode = 0});
        draw({.texture = &white, .position = {0, -0.5}, .size = {1, 1}, .mode = 0, .zOffset = 0.5});
    };
    useOrtho();
    drawOverlappingScene();
    const auto inOrder = target->read();
    EXPECT_EQ(atOrtho(0.2, 0.7), (Rgba{255, 0, 0, 255}));  // the tie: the first drawn shows

    target->clear();
    beginReversedSprites();
    drawOverlappingScene();
    endReversedSprites();
    EXPECT_EQ(target->read(), inOrder);

    // A backdrop drawn first without depth writes, against the same drawn last as a backdrop.
    target->clear();
    setDepthWrites(false);
    draw({.texture = &green, .position = {2, 2}, .size = {8, 8}, .mode = 0});
    setDepthWrites(true);
    draw({.texture = &red, .position = {-0.5, 0}, .size = {2, 2}, .mode = 0});
    draw({.texture = &white, .position = {0, -0.5}, .size = {1, 1}, .mode = 1});
    const auto backdropFirst = target->read();
    target->clear();
    draw({.texture = &red, .position = {-0.5, 0}, .size = {2, 2}, .mode = 0});
    draw({.texture = &white, .position = {0, -0.5}, .size = {1, 1}, .mode = 1});
    beginBackdrop();
    draw({.texture = &green, .position = {2, 2}, .size = {8, 8}, .mode = 0});
    endBackdrop();
    EXPECT_EQ(target->read(), backdropFirst);
    EXPECT_EQ(atOrtho(3, 3), (Rgba{0, 255, 0, 255}));
    EXPECT_NE(atOrtho(-3.5, -3.5), (Rgba{0, 255, 0, 255}));  // outside the backdrop
}

TEST_F(SpriteDrawing, DepthNeverChangesTheSizeUnderTheCamera)
{
    useCamera();
    const Placed variants[] = {{0, 0, 0}, {0, 0, 3}, {0, 0, -0.875}, {1, 0, 0}, {2, 0, -0.99}, {2, 0, 0.1}};
    PixelBox first;
    for (const Placed& v : variants) {
        target->clear();
        draw({.texture = &white, .position = {1, v.feetY}, .size = {2, 3}, .pivot = {0.5, 0},
              .mode = v.mode, .zOffset = v.zOffset});
        const PixelBox box = coveredBox(*target);
        if (first.minX < 0) first = box;
        EXPECT_EQ(box, first) << "mode " << v.mode << " zOffset " << v.zOffset;
    }
    EXPECT_GT(first.maxX - first.minX, 10);
}

TEST_F(SpriteDrawing, GlassFillsUpToTheProgress)
{
    const Rgba full{255, 0, 0, 255};
    auto emptyChannel = [](double towards) {
        const double luma = 0.2126;  // of pure red
        return uint8_t(std::lround((luma * 0.3 + towards * 0.7) * 255));
    };
    const Rgba empty{emptyChannel(0.82), emptyChannel(0.9), emptyChannel(1.0), 255};
    struct Case {
        double progress;
        Rgba low, high;  // at a quarter and at three quarters of the height
    };
    // The fill line runs through the drink's band (0.21 to 0.69 of the height): the glass
    // above the drink stays empty even when full.
    const Case cases[] = {{0.0, empty, empty}, {0.5, full, empty}, {1.0, full, empty}};
    for (const Case& c : cases) {
        target->clear();
        draw({.texture = &red, .size = {4, 4}, .mode = 3, .zOffset = c.progress});
        const Rgba low = atOrtho(0, -1), high = atOrtho(0, 1);
        for (auto [got, want] : {std::pair{low, c.low}, std::pair{high, c.high}}) {
            EXPECT_NEAR(got.r, want.r, 2) << c.progress;
            EXPECT_NEAR(got.g, want.g, 2) << c.progress;
            EXPECT_NEAR(got.b, want.b, 2) << c.progress;
        }
    }
    // The glass is an interface image: a standing sprite drawn after it stays behind.
    target->clear();
    draw({.texture = &red, .size = {4, 4}, .mode = 3, .zOffset = 1.0});
    draw({.texture = &white, .size = {6, 6}, .mode = 0, .zOffset = 3});
    EXPECT_EQ(atOrtho(0, 0), full);
}

TEST_F(SpriteDrawing, GammaGainSaturationAndTint)
{
    // A mid colour: 565 (20, 40, 10).
    Texture2D mid = blockTexture("mid", 1, 1, {(20 << 11) | (40 << 5) | 10});
    auto drawWith = [&](double gamma, double gain, double saturation, double tr, double tg, double tb) {
        target->clear();
        drawSprite({.texture = &mid,
                    .spriteMode = SpriteMode::UI,
                    .gamma = gamma,
                    .gain = gain,
                    .saturation = saturation,
                    .tintR = tr,
                    .tintG = tg,
                    .tintB = tb,
                    .size = {4, 4}});
        return atOrtho(0, 0);
    };
    const Rgba base = drawWith(1, 1, 1, 1, 1, 1);
    const double c[3] = {base.r / 255.0, base.g / 255.0, base.b / 255.0};
    struct Case {
        const char* what;
        double gamma, gain, saturation, tint[3];
    };
    const Case cases[] = {
        {"gamma 2 lightens", 2, 1, 1, {1, 1, 1}},
        {"gamma 0.5 darkens", 0.5, 1, 1, {1, 1, 1}},
        {"gain 0.5", 1, 0.5, 1, {1, 1, 1}},
        {"saturation 0 is grey", 1, 1, 0, {1, 1, 1}},
        {"saturation 1.5", 1, 1, 1.5, {1, 1, 1}},
        {"tint", 1, 1, 1, {1, 0.5, 0}},
        {"all together", 1.5, 0.8, 0.5, {0.9, 1, 0.7}},
    };
    for (const Case& k : cases) {
        double v[3];
        for (int i = 0; i < 3; ++i) v[i] = std::pow(c[i], 1 / k.gamma) * k.gain;
        const double luma = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
        for (int i = 0; i < 3; ++i)
            v[i] = std::clamp((luma + (v[i] - luma) * k.saturation) * k.tint[i], 0.0, 1.0) * 255;
        const Rgba got = drawWith(k.gamma, k.gain, k.saturation, k.tint[0], k.tint[1], k.tint[2]);
        EXPECT_NEAR(got.r, v[0], 2) << k.what;
        EXPECT_NEAR(got.g, v[1], 2) << k.what;
        EXPECT_NEAR(got.b, v[2], 2) << k.what;
    }
    mid.release();
}

// Sprites whose values leave the gamma curve, the saturation or the alpha test without effect
// are drawn by cheaper builds of the shader; a gamma a hair away from 1 forces the full one.
// Both must give the same picture, edges filtered across transparent texels included.
TEST_F(SpriteDrawing, CheaperShaderBuildsDrawWhatTheFullOneDraws)
{
    struct Case {
        const char* what;
        const Texture2D* texture;
        double gain, saturation;
        std::array<double, 3> tint;
    };
    const Case cases[] = {
        {"transparent corner, neutral", &quadrants, 1, 1, {1, 1, 1}},
        {"transparent corner, gain and tint", &quadrants, 0.6, 1, {0.9, 0.5, 1}},
        {"opaque, neutral", &green, 1, 1, {1, 1, 1}},
        {"opaque, gain and tint", &red, 0.8, 1, {1, 0.7, 0.2}},
    };
    auto picture = [&](const Case& c, double gamma) {
        target->clear();
        // Turned and scaled so that texels are filtered across their edges, minified and not.
        for (double size : {1.3, 5.5})
            drawSprite({.texture = c.texture,
                        .spriteMode = SpriteMode::UI,
                        .gamma = gamma,
                        .gain = c.gain,
                        .saturation = c.saturation,
                        .tintR = c.tint[0],
                        .tintG = c.tint[1],
                        .tintB = c.tint[2],
                        .position = {size > 2 ? 1.0 : -2.5, 0.3},
                        .size = {size, size},
                        .angleDegrees = 17,
                        .zOffset = size});
        return target->read();
    };
    for (const Case& c : cases) {
        const std::vector<Rgba> cheap = picture(c, 1.0);
        const std::vector<Rgba> full = picture(c, 1.000001);
        int worst = 0;
        size_t drawn = 0;
        for (size_t i = 0; i < cheap.size(); ++i) {
            worst = std::max({worst, std::abs(cheap[i].r - full[i].r), std::abs(cheap[i].g - full[i].g),
                              std::abs(cheap[i].b - full[i].b)});
            drawn += cheap[i] != Rgba{0, 0, 0, 255};
        }
        EXPECT_LE(worst, 1) << c.what;
        EXPECT_GT(drawn, 1000u) << c.what;
    }
}

// Sprites drawn one texel per pixel on pixel centres, or magnified everywhere, are bound with
// plainer samplers than the mipmapped one; the picture must be the mipmapped one's to the byte.
// The reference is drawn under the same projection with a w term far too small to move any
// pixel, which the renderer does not take as the plane's affine map and so samples as usual.
TEST_F(SpriteDrawing, PlainerSamplersDrawWhatTheMipmappedOneDraws)
{
    struct Case {
        const char* what;
        Vec2 position, size;
        double angle;
        bool mirrorX;
        bool plainer;  // bound with a sampler other than spriteSampler
    };
    // 16 pixels per unit: the 8 × 8 texel quadrants texture at 0.5 units is one texel a pixel.
    const Case cases[] = {
        {"one texel per pixel, on pixel edges", {0.25, 0.25}, {0.5, 0.5}, 0, false, true},
        {"one texel per pixel, mirrored", {-1.75, 2.25}, {0.5, 0.5}, 0, true, true},
        {"one texel per pixel, half a pixel off", {0.25 + 1.0 / 32, 0.25}, {0.5, 0.5}, 0, false, false},
        {"magnified", {0.4, -0.3}, {5.5, 5.5}, 0, false, true},
        {"magnified and turned", {0.4, -0.3}, {5.5, 3.0}, 17, true, true},
        {"minified", {0.4, -0.3}, {0.3, 0.3}, 0, false, false},
        {"barely magnified, turned", {0.4, -0.3}, {0.55, 0.55}, 40, false, false},
    };
    std::array<float, 16> reference = orthoViewProjection();
    reference[7] = 1e-30f;
    auto picture = [&](const Case& c, const std::array<float, 16>& viewProjection, GLint& sampler) {
        target->clear();
        setUniform("uViewProjection", UniformValue::ofMat4(viewProjection));
        draw({.texture = &quadrants, .position = c.position, .size = c.size, .mirrorX = c.mirrorX, .angle = c.angle});
        glGetIntegeri_v(GL_SAMPLER_BINDING, 0, &sampler);
        return target->read();
    };
    for (const Case& c : cases) {
        GLint plain = 0, mipmapped = 0;
        const std::vector<Rgba> drawn = picture(c, orthoViewProjection(), plain);
        const std::vector<Rgba> want = picture(c, reference, mipmapped);
        EXPECT_EQ(mipmapped, GLint(spriteSampler.id)) << c.what;
        EXPECT_EQ(plain != GLint(spriteSampler.id), c.plainer) << c.what;
        size_t differing = 0, covered = 0;
        for (size_t i = 0; i < drawn.size(); ++i) {
            differing += drawn[i] != want[i];
            covered += want[i] != Rgba{0, 0, 0, 255};
        }
        EXPECT_EQ(differing, 0u) << c.what;
        EXPECT_GT(covered, 10u) << c.what;
    }
}

// A picture of several rules at once, for people to look at (saved only on request).
TEST_F(SpriteDrawing, Showcase)
{
    target->clear();
    draw({.texture = &quadrants, .position = {-2, 2}, .size = {3, 3}});
    draw({.texture = &quadrants, .position = {2, 2}, .size = {3, 3}, .mirrorX = true});
    draw({.texture = &quadrants, .position = {-2, -2}, .size = {3, 3}, .angle = 30});
    draw({.texture = &red, .position = {2, -2}, .size = {3, 3}, .mode = 3, .zOffset = 0.4});
    EXPECT_EQ(atOrtho(-3, 3), (Rgba{255, 0, 0, 255}));
    saveSnapshot(*target, "sprites.png");

    // A small beach under the camera, painted in the worst order (front to back): the depth
    // rule alone puts the interface bar on top, then lower feet before higher ones, the held
    // stick before its holder, the corpse behind, and the flat sand behind every standing one.
    OffscreenTarget scene(384, 216);
    ASSERT_TRUE(scene.complete());
    setUniform("uViewProjection", UniformValue::ofMat4(cameraViewProjection(0, 1.5f, 384.0 / 216.0)));
    Texture2D blue = blockTexture("blue", 1, 1, {ddsfixture::kBlue});
    Texture2D sand = blockTexture("sand", 1, 1, {(30 << 11) | (52 << 5) | 12});
    draw({.texture = &quadrants, .position = {0, 5}, .size = {3, 1.5}, .mode = 2, .zOffset = 0.1});
    draw({.texture = &green, .position = {-0.8, -0.5}, .size = {1.5, 3}, .pivot = {0.5, 0}, .mode = 0});
    draw({.texture = &white, .position = {0.6, 1.2}, .size = {2.5, 0.3}, .pivot = {0, 0.5}, .mode = 0,
          .zOffset = 1.2 + 0.01, .angle = -20});
    draw({.texture = &red, .position = {0, 0}, .size = {1.5, 3}, .pivot = {0.5, 0}, .mode = 0});
    draw({.texture = &blue, .position = {-2.5, -0.3}, .size = {2.5, 1}, .pivot = {0.5, 0}, .mode = 0,
          .zOffset = -0.875});
    draw({.texture = &green, .position = {-2.5, 0.2}, .size = {1.2, 2.5}, .pivot = {0.5, 0}, .mode = 0});
    draw({.texture = &sand, .position = {0, -1}, .size = {20, 5}, .pivot = {0.5, 0.5}, .mode = 1});
    EXPECT_EQ(scene.at(198, 100), (Rgba{255, 0, 0, 255})) << "red stands in front of the sand";
    saveSnapshot(scene, "depth_scene.png");
    blue.release();
    sand.release();
}

} // namespace
