// render_letters: draws the capital letters A to Z of an outline font into 26 PNG files, one
// per letter, for the letter textures that text drawing sets words from.
//   render_letters FONT_FILE OUT_DIR HEIGHT [LETTERS]
// LETTERS (default: all 26) picks which ones to write, so a build can draw them side by side.
// Every image is HEIGHT pixels tall with the letters on one shared baseline, so a word lines
// up when its letters are placed side by side; each is as wide as its letter (advance width
// plus room for the outline), since text drawing adds no gap of its own. A letter is a light
// sunny fill inside a thick dark outline with a drop shadow below, so it reads on the bright
// beach art and on dark backgrounds alike. The fill is set a little bolder than the font.
#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Colour {
    float r, g, b;
};

// Sizes in pixels, as fractions of the image height so the look holds at any HEIGHT.
constexpr double emboldenShare = 0.014;  // fill grows out of the font's outline by this much
constexpr double outlineShare = 0.048;   // dark outline around the fill
constexpr double shadowShare = 0.035;    // drop shadow, straight down
constexpr double marginShare = 0.012;    // clear border kept around everything
constexpr Colour fillTop{1.00f, 0.99f, 0.93f};
constexpr Colour fillBottom{1.00f, 0.84f, 0.45f};
constexpr Colour outlineColour{0.17f, 0.09f, 0.19f};

// Squared Euclidean distance transform (Felzenszwalb and Huttenlocher) of one row or column:
// f holds 0 at feature pixels and a large value elsewhere; afterwards each entry is the
// squared distance to the nearest feature pixel along this line of the earlier pass.
void distanceTransform1d(std::vector<float>& f, int n, std::vector<float>& d, std::vector<int>& v,
                         std::vector<float>& z)
{
    int k = 0;
    v[0] = 0;
    z[0] = -1e20f;
    z[1] = 1e20f;
    for (int q = 1; q < n; ++q) {
        float s;
        while (true) {
            s = ((f[q] + float(q) * q) - (f[v[k]] + float(v[k]) * v[k])) / (2.0f * q - 2.0f * v[k]);
            if (s > z[k]) break;
            --k;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = 1e20f;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        d[q] = float(q - v[k]) * float(q - v[k]) + f[v[k]];
    }
    for (int q = 0; q < n; ++q) f[q] = d[q];
}

// Distance in pixels from every pixel to the nearest pixel of `inside`.
std::vector<float> distanceToInside(const std::vector<unsigned char>& inside, int width, int height)
{
    const float far = 1e12f;
    std::vector<float> grid(inside.size());
    for (size_t i = 0; i < inside.size(); ++i) grid[i] = inside[i] ? 0.0f : far;
    int n = std::max(width, height);
    std::vector<float> line(n), d(n), z(n + 1);
    std::vector<int> v(n);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) line[y] = grid[size_t(y) * width + x];
        distanceTransform1d(line, height, d, v, z);
        for (int y = 0; y < height; ++y) grid[size_t(y) * width + x] = line[y];
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) line[x] = grid[size_t(y) * width + x];
        distanceTransform1d(line, width, d, v, z);
        for (int x = 0; x < width; ++x) grid[size_t(y) * width + x] = std::sqrt(line[x]);
    }
    return grid;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: render_letters FONT_FILE OUT_DIR HEIGHT [LETTERS]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<unsigned char> font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    if (font.empty() || !stbtt_InitFont(&info, font.data(), stbtt_GetFontOffsetForIndex(font.data(), 0))) {
        std::fprintf(stderr, "render_letters: cannot read the font %s\n", argv[1]);
        return 1;
    }
    const std::string outDir = argv[2];
    const int height = std::atoi(argv[3]);
    if (height < 16 || height > 4096) {
        std::fprintf(stderr, "render_letters: HEIGHT must be 16 to 4096 pixels\n");
        return 2;
    }
    const std::string wanted = argc == 5 ? argv[4] : "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (char c : wanted)
        if (c < 'A' || c > 'Z') {
            std::fprintf(stderr, "render_letters: LETTERS are capitals A to Z\n");
            return 2;
        }

    const double embolden = emboldenShare * height, outline = outlineShare * height;
    const double shadow = std::round(shadowShare * height), margin = marginShare * height;
    const double reach = embolden + outline;  // how far the drawing extends past the glyph

    // One scale for all letters, chosen so the tallest and deepest capitals fit the height.
    int top = 0, bottom = 0;
    for (int c = 'A'; c <= 'Z'; ++c) {
        int x0, y0, x1, y1;
        stbtt_GetCodepointBox(&info, c, &x0, &y0, &x1, &y1);
        top = std::max(top, y1);
        bottom = std::min(bottom, y0);
    }
    const double scale = (height - 2 * (reach + margin) - shadow) / double(top - bottom);
    const double baseline = margin + reach + top * scale;  // from the image's top row

    // Shapes are worked out on a grid four times finer than the image and averaged down, which
    // antialiases every edge, the outline's and the shadow's as well as the fill's.
    constexpr int fine = 4;

    for (char c : wanted) {
        int advance, bearing, x0, y0, x1, y1;
        stbtt_GetCodepointHMetrics(&info, c, &advance, &bearing);
        stbtt_GetCodepointBox(&info, c, &x0, &y0, &x1, &y1);
        const double left = std::min(0, x0) * scale, right = std::max(advance, x1) * scale;
        const int width = int(std::ceil(right - left + 2 * (reach + margin)));
        const double originX = margin + reach - left;  // pen position in the image

        // The glyph's coverage on the fine grid, pen at (originX, baseline); inside where it
        // covers at least half a fine pixel.
        const int fw = width * fine, fh = height * fine;
        int bw = 0, bh = 0, bx = 0, by = 0;
        unsigned char* glyph = stbtt_GetCodepointBitmap(&info, float(scale * fine), float(scale * fine), c,
                                                        &bw, &bh, &bx, &by);
        std::vector<unsigned char> inside(size_t(fw) * fh, 0);
        const int penX = int(std::lround(originX * fine)), penY = int(std::lround(baseline * fine));
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x) {
                int ix = x + bx + penX, iy = y + by + penY;
                if (ix >= 0 && iy >= 0 && ix < fw && iy < fh && glyph[y * bw + x] >= 128)
                    inside[size_t(iy) * fw + ix] = 1;
            }
        stbtt_FreeBitmap(glyph, nullptr);
        const std::vector<float> distance = distanceToInside(inside, fw, fh);
        auto within = [&](int x, int y, double reachPixels) {
            return y >= 0 && y < fh && distance[size_t(y) * fw + x] <= reachPixels * fine;
        };

        std::vector<unsigned char> rgba(size_t(width) * height * 4);
        const int shadowFine = int(shadow) * fine;
        for (int y = 0; y < height; ++y) {
            const float t = float(std::clamp((y - (baseline - top * scale)) / (top * scale), 0.0, 1.0));
            const Colour fill{fillTop.r + (fillBottom.r - fillTop.r) * t, fillTop.g + (fillBottom.g - fillTop.g) * t,
                              fillTop.b + (fillBottom.b - fillTop.b) * t};
            for (int x = 0; x < width; ++x) {
                int filled = 0, covered = 0;
                for (int sy = y * fine; sy < (y + 1) * fine; ++sy)
                    for (int sx = x * fine; sx < (x + 1) * fine; ++sx) {
                        filled += within(sx, sy, embolden);
                        covered += within(sx, sy, reach) || within(sx, sy - shadowFine, reach);
                    }
                const float fillCover = filled / float(fine * fine);
                const float alpha = covered / float(fine * fine);
                unsigned char* px = &rgba[(size_t(y) * width + x) * 4];
                auto mix = [&](float a, float b) { return (unsigned char)((a + (b - a) * fillCover) * 255.0f + 0.5f); };
                px[0] = mix(outlineColour.r, fill.r);
                px[1] = mix(outlineColour.g, fill.g);
                px[2] = mix(outlineColour.b, fill.b);
                px[3] = (unsigned char)(alpha * 255.0f + 0.5f);
            }
        }
        const std::string path = outDir + "/" + char(c) + ".png";
        if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
            std::fprintf(stderr, "render_letters: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
