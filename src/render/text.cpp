// Text layout and drawing: the letters' boxes from their image sizes, alignment of the text's
// extent in a box, and one interface sprite per letter.
#include "render/text.h"

#include <algorithm>

#include "render/sprite_renderer.h"

// Turns a string into letter sprites in two passes: layoutText first measures every letter,
// because the alignment needs the whole extent, then drawText shifts the boxes by one common
// origin and draws them. Both passes share the character index.
std::array<Texture2D, 26> letterTextures;

namespace {

int letterIndex(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' : -1; }

} // namespace

TextLayout layoutText(std::string_view text, double letterHeight, double wrapWidth,
                      const std::array<Texture2D, 26>& letters)
{
    TextLayout layout;
    layout.boxes.resize(text.size());
    // One scale for all letters keeps their proportions: with A 50 pixels tall and letterHeight
    // 0.5, k is 0.01 and a 40-pixel-wide letter gets 0.4. The minimum of 1 prevents division by
    // zero.
    const double k = letterHeight / double(std::max(1u, letters[0].height));
    Vec2 pen;
    Vec2 minimum;
    Vec2 maximum;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            // Only the pen moves, so a trailing blank does not widen the extent, and a blank alone
            // never breaks the line.
            pen.x += letterHeight;
            continue;
        }
        const int index = letterIndex(text[i]);
        if (index < 0) continue;  // no image for it: skipped
        const Texture2D& t = letters[size_t(index)];
        const double w = double(std::max(1u, t.width)) * k;
        const double h = double(std::max(1u, t.height)) * k;
        layout.boxes[i] = {pen.x, pen.y, w, h};
        minimum = {std::min(minimum.x, pen.x), std::min(minimum.y, pen.y)};
        maximum = {std::max(maximum.x, pen.x + w), std::max(maximum.y, pen.y + h)};
        pen.x += w;
        if (wrapWidth != 0.0 && pen.x > wrapWidth) {
            pen.x = 0.0;
            pen.y += h;
        }
    }
    layout.size = maximum - minimum;
    return layout;
}

Vec2 alignedTextOrigin(Vec2 size, const Rect& box, Vec2 align)
{
    // The free space is shared out by align: box width 10, text width 4 and align 0.5 give minX +
    // 3. Text wider than the box makes it negative, so centred text overhangs both sides equally.
    return {(box.maxX - box.minX - size.x) * align.x + box.minX,
            (box.maxY - box.minY - size.y) * align.y + box.minY};
}

void drawText(std::string_view text, double letterHeight, double wrapWidth, const Rect& box,
              Vec2 align)
{
    const TextLayout layout = layoutText(text, letterHeight, wrapWidth, letterTextures);
    const Vec2 origin = alignedTextOrigin(layout.size, box, align);
    for (size_t i = 0; i < text.size(); ++i) {
        const int index = letterIndex(text[i]);
        if (index < 0) continue;
        const LetterBox& b = layout.boxes[i];
        // The zero pivot matches boxes measured from their lower-left corner; the default centre
        // pivot would shift each letter by half its size.
        drawSprite({.texture = &letterTextures[size_t(index)],
                    .spriteMode = SpriteMode::UI,
                    .position = origin + Vec2{b.x, b.y},
                    .size = {b.w, b.h},
                    .pivot = {0.0, 0.0}});
    }
}
