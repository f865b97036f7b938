// Text drawing from the 26 capital-letter textures: one interface sprite per letter.
#pragma once
#include <array>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "render/gpu_handles.h"

// The letter images A to Z, indexed by letter - 'A'. The asset loader fills and releases them.
extern std::array<Texture2D, 26> letterTextures;

// One letter's box relative to the text's origin (lower-left corner and size); all zero for a
// blank or any other character without a letter image.
struct LetterBox {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
};

struct TextLayout {
    std::vector<LetterBox> boxes;  // one per character of the text
    Vec2 size;                     // extent of the placed letters
};

// Lays the text out from the given letter images, without drawing. Capital letters get their
// image's size scaled so that A is `letterHeight` tall; a blank advances one letter height;
// other characters are skipped. With a non-zero wrapWidth a line breaks after the letter that
// takes the pen past it.
TextLayout layoutText(std::string_view text, double letterHeight, double wrapWidth,
                      const std::array<Texture2D, 26>& letters);

// Where the text's lower-left corner lies when its extent `size` is aligned in `box`:
// align (0, 0) lower-left, (1, 1) upper-right, (0.5, 0.5) centred.
Vec2 alignedTextOrigin(Vec2 size, const Rect& box, Vec2 align);

// Lays the text out from letterTextures and draws every letter as an interface sprite.
void drawText(std::string_view text, double letterHeight, double wrapWidth, const Rect& box,
              Vec2 align);
