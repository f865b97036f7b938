// The front-end screens' shared drawing: the screen projection, images by key, the background
// and centred text, all through the sprite renderer. Without a display (tests stepping the
// screens headless) nothing is drawn.
#include "screens/screen_drawing.h"

#include <algorithm>
#include <optional>

#include "base/timing.h"
#include "render/assets.h"
#include "render/frame.h"
#include "render/sprite_renderer.h"
#include "render/text.h"

void setScreenProjection()
{
    if (!displayOpen) return;
    // x spans -9..9; y spans the height that keeps the window's aspect. The half-height and
    // its reciprocal are single-precision operations on s.
    const float s = float(18.0 / aspectRatio);
    std::array<float, 16> m{};
    m[0] = 1.0f / 9.0f;
    m[5] = 1.0f / (0.5f * s);
    m[10] = -1.0f;
    m[15] = 1.0f;
    setUniform("uViewProjection", UniformValue::ofMat4(m));
}

namespace {

// An interface image at the image's aspect, centred on `position`, scaled to `height`.
void drawScaledImage(std::string_view imageKey, Vec2 position, double height, double rotation,
                     double zOffset, std::optional<double> glassFill)
{
    if (!displayOpen) return;
    const Texture2D* texture = findImage(imageKey);
    if (!texture) return;  // reported at start-up
    const double w = texture->width ? double(texture->width) : 1.0;
    const double h = texture->height ? double(texture->height) : 1.0;
    drawSprite({.texture = texture,
                .spriteMode = SpriteMode::UI,
                .position = position,
                .size = {w / h, 1.0},
                .scale = {height, height},
                .angleDegrees = rotation,
                .zOffset = zOffset,
                .glassFill = glassFill});
}

} // namespace

void drawImage(std::string_view imageKey, Vec2 position, double height, double rotation, double zOffset)
{
    drawScaledImage(imageKey, position, height, rotation, zOffset, std::nullopt);
}

void drawGlassImage(std::string_view imageKey, Vec2 position, double height, double fill)
{
    drawScaledImage(imageKey, position, height, 0.0, 0.0, fill);
}

void drawImageSized(std::string_view imageKey, Vec2 position, Vec2 size, double zOffset)
{
    if (!displayOpen) return;
    const Texture2D* texture = findImage(imageKey);
    if (!texture) return;
    drawSprite({.texture = texture, .spriteMode = SpriteMode::UI, .position = position, .size = size, .zOffset = zOffset});
}

void drawBackground()
{
    // 1481:1004 is the picture's aspect: it covers the window, cropped at the sides or at the
    // top and bottom.
    drawImage("menuBackground", {0.0, 0.0}, 18.0 / std::min(aspectRatio, 1481.0 / 1004.0), 0.0, -0.99);
}

void drawTextInBox(std::string_view text, double letterHeight, Vec2 boxMin, Vec2 boxMax)
{
    if (!displayOpen) return;
    drawText(text, letterHeight, 0.0, Rect{boxMin.x, boxMin.y, boxMax.x, boxMax.y}, {0.5, 0.5});
}

void drawCentredText(std::string_view text, double letterHeight, Vec2 centre)
{
    drawTextInBox(text, letterHeight, centre, centre);
}
