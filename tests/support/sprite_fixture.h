// Sprite-test helpers: a fixture that builds the sprite renderer from content/ in a real GL
// context and draws into an offscreen target, textures made from generated DDS files, and the
// two projections the game uses (an orthographic interface space and the perspective camera).
#pragma once
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "render/gpu_handles.h"
#include "render/sprite_renderer.h"
#include "support/dds_fixture.h"
#include "support/gl_context.h"

// x and y from -4 to 4 fill the target: 16 pixels per unit on a 128 × 128 target.
inline std::array<float, 16> orthoViewProjection()
{
    return {0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The game's camera: eye 10 units in front of the sprite plane, an 18-unit wide field at the
// plane, near 0.1, far 1000, as a column-major P × V.
inline std::array<float, 16> cameraViewProjection(float eyeX, float eyeY, double aspect)
{
    const float t = float(std::tan(0.5 * std::atan(18.0 / aspect / 10.0))) * 0.1f;
    const float r = float(aspect) * t;
    const float n = 0.1f, f = 1000.0f;
    // glFrustum(-r, r, -t, t, n, f) times a translation by -eye.
    const float a = n / r, b = n / t, c = -(f + n) / (f - n), d = -2 * f * n / (f - n);
    const float ex = -eyeX, ey = -eyeY, ez = -10.0f;
    return {a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, -1,
            a * ex, b * ey, c * ez + d, -ez};
}

// A texture from BC1 blocks given top row first, as a DDS file stores them; one level.
// Each entry is an RGB565 colour, or -1 for a transparent block.
inline Texture2D blockTexture(const std::string& name, uint32_t blocksX, uint32_t blocksY,
                              std::initializer_list<int> blocks)
{
    auto bytes = ddsfixture::header(blocksX * 4, blocksY * 4, 1);
    for (int block : blocks) ddsfixture::appendBlock(bytes, uint16_t(block < 0 ? 0 : block), block < 0);
    const auto path = std::filesystem::temp_directory_path() /
                      ("korvantide_gl_textures_" + std::to_string(::getpid())) / (name + ".dds");
    return Texture2D(ddsfixture::writeFile(path, bytes));
}

class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_GL_CONTEXT();
        // The renderer loads its shaders from the working directory, as the game does.
        ASSERT_EQ(chdir(KORVANTIDE_SOURCE_DIR "/content"), 0);
        setupSpriteRenderer();
        target = std::make_unique<OffscreenTarget>(128, 128);
        ASSERT_TRUE(target->complete());
        white = blockTexture("white", 1, 1, {ddsfixture::kWhite});
        red = blockTexture("red", 1, 1, {ddsfixture::kRed});
        green = blockTexture("green", 1, 1, {ddsfixture::kGreen});
        // Upright on screen when drawn with mirrorY: red top-left, green top-right, blue
        // bottom-left, transparent bottom-right.
        quadrants = blockTexture("quadrants", 2, 2,
                                 {ddsfixture::kRed, ddsfixture::kGreen, ddsfixture::kBlue, -1});
        useOrtho();
    }
    void TearDown() override
    {
        if (!glContextProblem().empty()) return;
        target.reset();
        for (Texture2D* t : {&white, &red, &green, &quadrants}) t->release();
        releaseSpriteRenderer();
    }
    void useOrtho() { setUniform("uViewProjection", UniformValue::ofMat4(orthoViewProjection())); }
    void useCamera() { setUniform("uViewProjection", UniformValue::ofMat4(cameraViewProjection(0, 0, 1.0))); }

    // A plain sprite: neutral colour, no mirroring unless asked. mode is the number the shader
    // sees: 0 standing, 1 flat, 2 interface, 3 the loading glass filled up to zOffset.
    struct Sprite {
        const Texture2D* texture = nullptr;
        Vec2 position{0, 0};
        Vec2 size{1, 1};
        Vec2 pivot{0.5, 0.5};
        uint32_t mode = 2;
        double zOffset = 0;
        bool mirrorX = false;
        bool mirrorY = true;
        double angle = 0;
        Vec2 scale{1, 1};
    };
    void draw(const Sprite& s)
    {
        SpriteDraw sprite{.texture = s.texture,
                          .mirrorX = s.mirrorX,
                          .mirrorY = s.mirrorY,
                          .position = s.position,
                          .size = s.size,
                          .pivot = s.pivot,
                          .scale = s.scale,
                          .angleDegrees = s.angle,
                          .zOffset = s.zOffset};
        if (s.mode == 3) sprite.glassFill = s.zOffset;
        else sprite.spriteMode = SpriteMode(s.mode);
        drawSprite(sprite);
    }
public:
    // The target pixel under a point of the orthographic space.
    Rgba atOrtho(double x, double y) const { return target->at(int((x + 4) * 16), int((y + 4) * 16)); }

protected:

    std::unique_ptr<OffscreenTarget> target;
    Texture2D white, red, green, quadrants;
};

// The bounding box of the pixels that are not the clear colour, inclusive; all -1 when none.
struct PixelBox {
    int minX = -1, minY = -1, maxX = -1, maxY = -1;
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};
inline std::ostream& operator<<(std::ostream& out, const PixelBox& b)
{
    return out << "[" << b.minX << ".." << b.maxX << "] x [" << b.minY << ".." << b.maxY << "]";
}
inline PixelBox coveredBox(const OffscreenTarget& target)
{
    const auto pixels = target.read();
    PixelBox box;
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x) {
            const Rgba& p = pixels[size_t(y) * size_t(target.width()) + size_t(x)];
            if (p.r == 0 && p.g == 0 && p.b == 0) continue;
            if (box.minX < 0) box = {x, y, x, y};
            box.minX = std::min(box.minX, x);
            box.maxX = std::max(box.maxX, x);
            box.minY = std::min(box.minY, y);
            box.maxY = std::max(box.maxY, y);
        }
    return box;
}
inline std::ostream& operator<<(std::ostream& out, const Rgba& p)
{
    return out << "(" << int(p.r) << "," << int(p.g) << "," << int(p.b) << ")";
}
