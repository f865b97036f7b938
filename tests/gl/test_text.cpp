// Text: the layout of letter boxes from the letter images' sizes (blanks, wrapping,
// alignment), and drawText putting the letters on screen as interface sprites.
#include <gtest/gtest.h>

#include "render/text.h"
#include "support/sprite_fixture.h"

namespace {

// Letter images that exist only as sizes: A 100 × 100, B 80 × 100, the rest 50 × 100.
std::array<Texture2D, 26> sizedLetters(uint32_t widthOfA = 100)
{
    std::array<Texture2D, 26> letters;
    for (size_t i = 0; i < 26; ++i) letters[i] = Texture2D(0, kFormatBc1Rgba, 50, 100, 1);
    letters[0].width = widthOfA;
    letters[1].width = 80;
    return letters;
}

void expectBox(const LetterBox& got, LetterBox want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-12) << what;
    EXPECT_NEAR(got.y, want.y, 1e-12) << what;
    EXPECT_NEAR(got.w, want.w, 1e-12) << what;
    EXPECT_NEAR(got.h, want.h, 1e-12) << what;
}

TEST(TextLayout, LettersBlanksAndCentring)
{
    const auto letters = sizedLetters();
    const TextLayout ab = layoutText("AB", 0.5, 0, letters);
    expectBox(ab.boxes[0], {0, 0, 0.5, 0.5}, "A");
    expectBox(ab.boxes[1], {0.5, 0, 0.4, 0.5}, "B");
    EXPECT_NEAR(ab.size.x, 0.9, 1e-12);
    EXPECT_NEAR(ab.size.y, 0.5, 1e-12);
    const Vec2 origin = alignedTextOrigin(ab.size, {2, 1, 2, 1}, {0.5, 0.5});
    EXPECT_NEAR(origin.x + ab.boxes[0].x, 1.55, 1e-12);
    EXPECT_NEAR(origin.x + ab.boxes[1].x, 2.05, 1e-12);
    EXPECT_NEAR(origin.y, 0.75, 1e-12);

    const TextLayout spaced = layoutText("A B", 0.5, 0, letters);
    expectBox(spaced.boxes[1], {0, 0, 0, 0}, "blank");
    EXPECT_NEAR(spaced.boxes[2].x, 1.0, 1e-12) << "a blank is one letter height wide";

    // Trailing blanks leave the size alone; leading ones push the letters right.
    EXPECT_EQ(layoutText("AB  ", 0.5, 0, letters).size, ab.size);
    const TextLayout leading = layoutText("  AB", 0.5, 0, letters);
    EXPECT_NEAR(leading.size.x, 1.9, 1e-12);
    EXPECT_NEAR(leading.boxes[2].x, 1.0, 1e-12);

    // Letters without an image take no room; an empty text has no size.
    EXPECT_EQ(layoutText("A-b!B", 0.5, 0, letters).size, ab.size);
    EXPECT_EQ(layoutText("", 0.5, 0, letters).size, (Vec2{0, 0}));
}

TEST(TextLayout, WrapsAfterTheLetterThatCrossesTheWidth)
{
    const auto letters = sizedLetters(80);
    const TextLayout t = layoutText("AAAA", 0.5, 1.0, letters);
    expectBox(t.boxes[0], {0, 0, 0.4, 0.5}, "first");
    expectBox(t.boxes[2], {0.8, 0, 0.4, 0.5}, "third ends at 1.2, on the first line");
    expectBox(t.boxes[3], {0, 0.5, 0.4, 0.5}, "fourth starts the next line");
    EXPECT_NEAR(t.size.x, 1.2, 1e-12);
    EXPECT_NEAR(t.size.y, 1.0, 1e-12);
    // Without a wrap width the line never breaks.
    EXPECT_NEAR(layoutText("AAAA", 0.5, 0, letters).size.x, 1.6, 1e-12);
}

TEST(TextLayout, AlignmentInABox)
{
    const Rect box{-2, -1, 2, 1};
    const Vec2 size{0.9, 0.5};
    EXPECT_EQ(alignedTextOrigin(size, box, {0, 0}), (Vec2{-2, -1}));
    const Vec2 upperRight = alignedTextOrigin(size, box, {1, 1}) + size;
    EXPECT_NEAR(upperRight.x, 2, 1e-12);
    EXPECT_NEAR(upperRight.y, 1, 1e-12);
    // Letter sizes are relative to A; a missing A (height 0) counts as 1 texel high.
    std::array<Texture2D, 26> none;
    const TextLayout t = layoutText("AB", 0.5, 0, none);
    EXPECT_NEAR(t.boxes[0].h, 0.5, 1e-12);
}

using TextDrawing = SpriteTest;

TEST_F(TextDrawing, LettersAreDrawnUprightSideBySide)
{
    // A: red over blue (upright only when drawn with mirrorY), 8 × 8 texels; B: green 4 × 8.
    letterTextures[0] = blockTexture("A", 2, 2, {ddsfixture::kRed, ddsfixture::kRed,
                                                 ddsfixture::kBlue, ddsfixture::kBlue});
    letterTextures[1] = blockTexture("B", 1, 2, {ddsfixture::kGreen, ddsfixture::kGreen});
    drawText("AB A", 2.0, 0, {0, 0, 0, 0}, {0.5, 0.5});
    // Size: A 2 + B 1 + blank 2 + A 2 = 7 wide, 2 high, centred on the origin.
    EXPECT_EQ(atOrtho(-3.25, 0.5), (Rgba{255, 0, 0, 255})) << "first A, top half";
    EXPECT_EQ(atOrtho(-3.25, -0.5), (Rgba{0, 0, 255, 255})) << "first A, bottom half";
    EXPECT_EQ(atOrtho(-1.0, 0), (Rgba{0, 255, 0, 255})) << "B";
    EXPECT_EQ(atOrtho(0.5, 0), (Rgba{0, 0, 0, 255})) << "the blank";
    EXPECT_EQ(atOrtho(2.75, 0.5), (Rgba{255, 0, 0, 255})) << "last A";
    EXPECT_EQ(atOrtho(0, 1.25), (Rgba{0, 0, 0, 255})) << "above the line";
    for (Texture2D& t : letterTextures) t.release();
}

} // namespace
