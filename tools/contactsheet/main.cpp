// contactsheet: one PNG showing every image of the image table as BC1 gives it back, each over
// a checkerboard (so the 1-bit alpha mask shows) with its key, size and level count under it,
// and the letters A to Z set as text the way the game lays them out.
//   contactsheet DATA_DIR OUTPUT.png LABEL_FONT.ttf
#include <squish.h>
#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "data/json5_reader.h"
#include "render/dds.h"
#include "render/text.h"

namespace {

// Composes the whole sheet as one RGB canvas in memory and writes it as a PNG at the end. An image
// goes from its DDS file through decodeLevel, which unpacks a mip level close to the drawn size,
// to drawPicture, which averages it down and blends it over what is already there, so backgrounds
// must be painted first. The letters take the same path, but layoutText places them, working from
// textures that carry only sizes. The canvas is sized from the number of table entries before any
// drawing. An image that cannot be decoded does not stop the run; its cell gets a red bar instead.
struct Rgb {
    uint8_t r, g, b;
};

// Rows run top to bottom, three bytes a pixel without padding. The rgb buffer must hold width *
// height * 3 bytes before fill or blend is called; both clip to the canvas, so callers may pass
// places outside it.
struct Canvas {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    void fill(int x0, int y0, int w, int h, Rgb c)
    {
        for (int y = std::max(0, y0); y < std::min(height, y0 + h); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x0 + w); ++x) {
                uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
                p[0] = c.r, p[1] = c.g, p[2] = c.b;
            }
    }
    // Moves each channel towards c by alpha, which must not exceed 1. The 0.5 rounds to the
    // nearest value: from 100 to 201 at alpha 0.5 gives 150.5, stored as 151 where plain
    // truncation would store 150.
    void blend(int x, int y, Rgb c, float alpha)
    {
        if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0) return;
        uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        p[0] = uint8_t(p[0] + (c.r - p[0]) * alpha + 0.5f);
        p[1] = uint8_t(p[1] + (c.g - p[1]) * alpha + 0.5f);
        p[2] = uint8_t(p[2] + (c.b - p[2]) * alpha + 0.5f);
    }
};

// An image decoded to straight RGBA.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// The level of `file` that is the smallest still at least `fitW` x `fitH` (or level 0), decoded
// from its BC1 blocks. None when the file holds no complete level.
std::optional<Picture> decodeLevel(const DdsFile& file, int fitW, int fitH)
{
    std::vector<DdsLevel> levels = planDdsLevels(ddsHeaderInfo(file));
    if (levels.empty()) return std::nullopt;
    size_t pick = 0;
    // Goes down the chain while the next level still covers the wanted size both ways, so drawing
    // has fewer texels to average and need not enlarge. For 1024 x 512 wanted at 232 x 116 it
    // passes 512 x 256, takes 256 x 128 and stops, as 128 is narrower than 232.
    while (pick + 1 < levels.size() && int(levels[pick + 1].width) >= fitW && int(levels[pick + 1].height) >= fitH)
        ++pick;
    const DdsLevel& level = levels[pick];
    Picture picture{int(level.width), int(level.height), {}};
    picture.rgba.resize(size_t(picture.width) * picture.height * 4);
    squish::DecompressImage(picture.rgba.data(), picture.width, picture.height, file.data.data() + level.offset,
                            squish::kDxt1);
    return picture;
}

// Draws `picture` scaled to w x h at (x0, y0), averaging the source area under each pixel and
// blending by its alpha.
void drawPicture(Canvas& canvas, const Picture& picture, int x0, int y0, int w, int h)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The spans of neighbouring pixels meet without gaps: 10 source columns over 4 pixels
            // give 0-2, 2-5, 5-7 and 7-10, the end excluded. The max keeps at least one column
            // when the picture is enlarged and the span would be empty.
            const int sx0 = x * picture.width / w, sx1 = std::max(sx0 + 1, (x + 1) * picture.width / w);
            const int sy0 = y * picture.height / h, sy1 = std::max(sy0 + 1, (y + 1) * picture.height / h);
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx) {
                    const uint8_t* p = &picture.rgba[(size_t(sy) * picture.width + sx) * 4];
                    const float pa = p[3] / 255.0f;
                    // Colour is weighted by alpha, so the colour stored in transparent texels does
                    // not bleed into the edges.
                    r += p[0] * pa, g += p[1] * pa, b += p[2] * pa, a += pa;
                }
            // A fully transparent area leaves the background as it is, and the divisions by a
            // below never meet zero.
            if (a <= 0) continue;
            // Dividing colour by a undoes the weighting, while a / n is the share covered: one
            // opaque red texel among four clear ones blends pure red at 0.2.
            const float n = float((sx1 - sx0) * (sy1 - sy0));
            canvas.blend(x0 + x, y0 + y, Rgb{uint8_t(r / a), uint8_t(g / a), uint8_t(b / a)}, a / n);
        }
}

// The info structure keeps a pointer into bytes, so bytes must stay alive and unchanged for as
// long as labels are drawn.
struct LabelFont {
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
};

// Writes `text` with its top-left corner at (x, y), `pixels` high, clipped at maxWidth.
void drawLabel(Canvas& canvas, const LabelFont& font, const std::string& text, int x, int y, float pixels,
               Rgb colour, int maxWidth)
{
    const float scale = stbtt_ScaleForPixelHeight(&font.info, pixels);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&font.info, &ascent, &descent, &gap);
    // The glyph offsets below count from the baseline, so the top edge y is moved down by the
    // scaled ascent.
    const int baseline = y + int(std::lround(ascent * scale));
    float pen = float(x);
    // Each byte is taken as one code point; unsigned keeps bytes above 127 from turning negative.
    for (unsigned char c : text) {
        int advance, bearing;
        stbtt_GetCodepointHMetrics(&font.info, c, &advance, &bearing);
        // Stops before a letter whose advance would cross the limit, so no letter is cut in half
        // by it.
        if (pen + advance * scale > x + maxWidth) break;
        int w, h, xoff, yoff;
        unsigned char* glyph = stbtt_GetCodepointBitmap(&font.info, scale, scale, c, &w, &h, &xoff, &yoff);
        for (int gy = 0; gy < h; ++gy)
            for (int gx = 0; gx < w; ++gx)
                canvas.blend(int(pen) + xoff + gx, baseline + yoff + gy, colour, glyph[gy * w + gx] / 255.0f);
        // stb_truetype allocates a bitmap for each call, and the caller has to free it.
        stbtt_FreeBitmap(glyph, nullptr);
        pen += advance * scale;
    }
}

void checkerboard(Canvas& canvas, int x0, int y0, int w, int h)
{
    const int square = 12;
    for (int y = 0; y < h; y += square)
        for (int x = 0; x < w; x += square) {
            const bool light = ((x / square) + (y / square)) % 2 == 0;
            // The last squares are cut to fit: a 232 pixel cell holds 19 full squares, 228 pixels,
            // and a strip of 4.
            canvas.fill(x0 + x, y0 + y, std::min(square, w - x), std::min(square, h - y),
                        light ? Rgb{150, 150, 156} : Rgb{112, 112, 120});
        }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: contactsheet DATA_DIR OUTPUT.png LABEL_FONT.ttf\n");
        return 2;
    }
    const std::string dataDir = argv[1];
    LabelFont font;
    {
        std::ifstream in(argv[3], std::ios::binary);
        font.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (font.bytes.empty() || !stbtt_InitFont(&font.info, font.bytes.data(), 0)) {
            std::fprintf(stderr, "contactsheet: cannot read the label font %s\n", argv[3]);
            return 1;
        }
    }
    const JsonValue table = loadJsonFile(dataDir + "/images_compressed.json5");
    if (table.kind != JsonObject || table.members.size() == 0) {
        std::fprintf(stderr, "contactsheet: %s/images_compressed.json5 holds no images\n", dataDir.c_str());
        return 1;
    }

    // The letters, as the game loads them, and their layout as text drawing does it.
    std::array<Texture2D, 26> letters;
    std::array<std::optional<Picture>, 26> letterPictures;
    for (int i = 0; i < 26; ++i) {
        std::optional<DdsFile> file = readDds(dataDir + "/AssetsCompressed/Font/" + char('A' + i) + ".dds");
        // A missing letter keeps an empty texture and no picture; the sheet is still made and the
        // letter is not counted as failed.
        if (!file) continue;
        DdsHeaderInfo info = ddsHeaderInfo(*file);
        // Nothing is uploaded here: the texture only hands layoutText the image's proportions,
        // under a made-up id that is never 0.
        letters[size_t(i)] = Texture2D(uint32_t(i + 1), kFormatBc1Rgba, info.width, info.height, 1);
        letterPictures[size_t(i)] = decodeLevel(*file, int(info.width), int(info.height));
    }

    const int columns = 8, cell = 232, gap = 16, labelHeight = 44, margin = 32;
    const int letterHeight = 88, letterBand = letterHeight + 40;
    const int count = int(table.members.size());
    // Rounds up so that a partly filled row gets its space: 17 images give (17 + 7) / 8 = 3 rows.
    const int rows = (count + columns - 1) / columns;
    Canvas canvas;
    canvas.width = margin * 2 + columns * cell + (columns - 1) * gap;
    // The grid starts below both letter bands: 32 + 2 * 128 + 16 + 16 = 320. With 3 rows of 292
    // pixels and the bottom margin the canvas is 1228 high.
    const int gridTop = margin + 2 * letterBand + gap + 16;
    canvas.height = gridTop + rows * (cell + labelHeight + gap) + margin;
    canvas.rgb.assign(size_t(canvas.width) * canvas.height * 3, 0);
    canvas.fill(0, 0, canvas.width, canvas.height, Rgb{32, 38, 48});

    // Two lines of letters, one on sand and one on deep water: they must read on both.
    const char* lines[2] = {"ABCDEFGHIJKLM", "NOPQRSTUVWXYZ"};
    const Rgb bands[2] = {{236, 208, 150}, {22, 70, 104}};
    for (int line = 0; line < 2; ++line) {
        const int top = margin + line * letterBand;
        canvas.fill(margin, top, canvas.width - 2 * margin, letterBand, bands[line]);
        TextLayout layout = layoutText(lines[line], letterHeight, 0, letters);
        const int left = int((canvas.width - layout.size.x) / 2);
        for (size_t i = 0; i < layout.boxes.size(); ++i) {
            // Counts on the layout returning its boxes in the order of the letters; the lines hold
            // only A to Z, so the index stays within 0 to 25.
            const auto& picture = letterPictures[size_t(lines[line][i] - 'A')];
            const LetterBox& box = layout.boxes[i];
            // The 20 pixel offset is half of the 40 by which the band is taller than the letters.
            if (picture)
                drawPicture(canvas, *picture, left + int(std::lround(box.x)), top + 20, int(std::lround(box.w)),
                            int(std::lround(box.h)));
        }
    }

    int index = 0, failed = 0;
    for (const auto& [key, value] : table.members) {
        const int x = margin + (index % columns) * (cell + gap);
        const int y = gridTop + (index / columns) * (cell + labelHeight + gap);
        ++index;
        checkerboard(canvas, x, y, cell, cell);
        // The text doubles as the status: it changes only once a picture has been drawn, so an
        // entry that is not a string, an unreadable file and a file without a complete level all
        // reach the failure branch below.
        std::string detail = "no texture";
        std::optional<DdsFile> file;
        if (value.kind == JsonString) file = readDds(dataDir + "/" + value.stringValue);
        if (file) {
            DdsHeaderInfo info = ddsHeaderInfo(*file);
            // Capped at 1, so small images keep their own size. 1024 x 512 shrinks to 232 x 116;
            // for 4096 x 8 the height would truncate to 0, which the max raises to 1.
            const double fit = std::min(1.0, std::min(double(cell) / info.width, double(cell) / info.height));
            const int w = std::max(1, int(info.width * fit)), h = std::max(1, int(info.height * fit));
            if (std::optional<Picture> picture = decodeLevel(*file, w, h)) {
                drawPicture(canvas, *picture, x + (cell - w) / 2, y + (cell - h) / 2, w, h);
                detail = std::to_string(info.width) + " x " + std::to_string(info.height) + ", " +
                         std::to_string(planDdsLevels(info).size()) + " levels";
            }
        }
        if (detail == "no texture") {
            ++failed;
            canvas.fill(x, y, cell, 4, Rgb{220, 40, 40});
        }
        drawLabel(canvas, font, key, x, y + cell + 4, 20, Rgb{240, 240, 240}, cell);
        drawLabel(canvas, font, detail, x, y + cell + 26, 15, Rgb{160, 170, 185}, cell);
    }

    if (!stbi_write_png(argv[2], canvas.width, canvas.height, 3, canvas.rgb.data(), canvas.width * 3)) {
        std::fprintf(stderr, "contactsheet: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("contactsheet: %d images (%d without a texture), 26 letters -> %s\n", count, failed, argv[2]);
    return 0;
}
