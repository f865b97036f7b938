// drawSprite against a lean hand-written GL loop for the same sprites, in the full-screen window.
// The hand-written loop binds what stays the same (program, vertex array, sampler) once per
// frame and sends per sprite only what changes: four uniforms that vary, the texture, the draw.
// Whole frames are timed, wall clock, from the clear to the drawing finished (glFinish), so
// llvmpipe's rasterising threads are inside the figure for both. BM_SideBySide times both in
// every iteration for the ratio. Run under a display (Xvfb + llvmpipe); compare.py prints the
// ratio per sprite count.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <epoxy/gl.h>

#include "platform/linux.h"
#include "platform/platform.h"
#include "render/dds.h"
#include "render/sprite_renderer.h"

namespace {

struct SpriteParams {
    size_t texture;
    bool mirrorX;
    Vec2 position, size, pivot;
    double angle, zOffset;
};

std::vector<Texture2D> textures;
std::vector<SpriteParams> sprites;
uint32_t windowWidth = 0, windowHeight = 0;

// A 256 × 256 BC1 texture with its full chain, written to a temporary file and loaded the
// way the game loads its images.
Texture2D makeTexture(int seed)
{
    std::vector<uint8_t> bytes(128, 0);
    auto put = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i)); };
    bytes[0] = 'D'; bytes[1] = 'D'; bytes[2] = 'S'; bytes[3] = ' ';
    put(4, 124); put(12, 256); put(16, 256); put(28, 9);
    bytes[84] = 'D'; bytes[85] = 'X'; bytes[86] = 'T'; bytes[87] = '1';
    for (uint32_t s = 256, level = 0; level < 9; s = std::max(1u, s / 2), ++level)
        for (uint64_t b = 0; b < bc1LevelSize(s, s) / 8; ++b) {
            const uint16_t c = uint16_t(0x1234 * (seed + 1) + b * 77) | 0x8000;
            const uint8_t block[8] = {uint8_t(c), uint8_t(c >> 8), 0, 0, 0x50, 0x05, 0xA0, 0x0A};
            bytes.insert(bytes.end(), block, block + 8);
        }
    const std::string path = "/tmp/korvantide_bench_sprite_" + std::to_string(getpid()) + "_" +
                             std::to_string(seed) + ".dds";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    Texture2D t(path);
    std::remove(path.c_str());
    return t;
}

bool setUp(std::string& error)
{
    installLinuxPlatform();
    if (!platform.openDisplay(error)) return false;
    if (chdir(KORVANTIDE_SOURCE_DIR "/content") != 0) {
        error = "no content folder";
        return false;
    }
    setupSpriteRenderer();
    platform.clientSize(windowWidth, windowHeight);
    glViewport(0, 0, GLsizei(windowWidth), GLsizei(windowHeight));
    glClearColor(0.2f, 0.3f, 0.4f, 1);
    for (int i = 0; i < 4; ++i) textures.push_back(makeTexture(i));
    // Sprites spread over an 18 × 10 field like the game's, about a unit big.
    uint32_t rng = 12345;
    auto next = [&] { rng = rng * 1664525u + 1013904223u; return double(rng >> 8) / double(1u << 24); };
    for (int i = 0; i < 1000; ++i)
        sprites.push_back({size_t(i % 4), next() < 0.5, {next() * 18 - 9, next() * 10 - 5},
                           {0.6 + next(), 0.8 + next()}, {0.5, 0.0}, next() * 40 - 20, next()});
    const float aspect = float(windowWidth) / float(std::max(1u, windowHeight));
    setUniform("uViewProjection", UniformValue::ofMat4({1 / 9.0f, 0, 0, 0, 0, aspect / 9.0f, 0, 0,
                                                        0, 0, -0.01f, 0, 0, 0, 0, 1}));
    return true;
}

bool ready()
{
    static std::string error;
    static const bool ok = setUp(error);
    if (!ok) std::fprintf(stderr, "bench_sprites: %s\n", error.c_str());
    return ok;
}

// The frame's end: the drawing finished, as a present would need it.
void endFrame() { glFinish(); }

void drawSpritesOurWay(size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const SpriteParams& s = sprites[i];
        drawSprite({.texture = &textures[s.texture],
                    .mirrorX = s.mirrorX,
                    .gain = 0.9,
                    .saturation = 1.1,
                    .tintG = 0.95,
                    .tintB = 0.9,
                    .position = s.position,
                    .size = s.size,
                    .pivot = s.pivot,
                    .angleDegrees = s.angle,
                    .zOffset = s.zOffset});
    }
}

// The locations and unit a hand-written loop would have looked up once, in advance.
struct HandLocations {
    GLint dest, posCosSin, flags, zOffset, colour, tint;
    GLuint unit;
};

HandLocations handLocations()
{
    // The same material state and program, made current once, as drawSprite leaves them.
    drawSprite({.texture = &textures[0], .pivot = {0.5, 0}});
    auto location = [](const char* name) {
        return spriteProgram.uniforms[size_t(spriteProgram.findUniform(name))].location;
    };
    return {location("uDestMinAndSize"), location("uPosCosSin"), location("uMirrorFlags"),
            location("zOffset"), location("uGammaGainSaturation"), location("uTint"),
            GLuint(spriteProgram.uniforms[size_t(spriteProgram.findUniform("uTexture"))].unit)};
}

void drawSpritesByHand(const HandLocations& l, size_t count)
{
    // Once per frame: the values every sprite shares, the vertex array and the sampler.
    const GLuint f = 2u;
    const GLfloat c[3] = {1, 0.9f, 1.1f};
    const GLfloat t[3] = {1, 0.95f, 0.9f};
    glUniform3fv(l.colour, 1, c);
    glUniform3fv(l.tint, 1, t);
    glBindSampler(l.unit, spriteSampler.id);
    glBindVertexArray(quadMesh.id);
    for (size_t i = 0; i < count; ++i) {
        const SpriteParams& s = sprites[i];
        const double w = s.size.x, h = s.size.y;
        const double px = s.mirrorX ? 1.0 - s.pivot.x : s.pivot.x;
        const double a = s.angle * 3.14159265359 / -180.0;
        const GLfloat d[4] = {float(-(px * w)), float(-(s.pivot.y * h)), float(w), float(h)};
        const GLfloat p[4] = {float(s.position.x), float(s.position.y), float(std::cos(a)),
                              float(std::sin(a))};
        const GLuint flags = f + uint32_t(s.mirrorX);
        const GLfloat z = float(s.zOffset);
        glUniform4fv(l.dest, 1, d);
        glUniform4fv(l.posCosSin, 1, p);
        glUniform1uiv(l.flags, 1, &flags);
        glUniform1fv(l.zOffset, 1, &z);
        glBindTextureUnit(l.unit, textures[s.texture].id);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

void BM_DrawSprite(benchmark::State& state)
{
    if (!ready()) { state.SkipWithError("no display"); return; }
    const size_t count = size_t(state.range(0));
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawSpritesOurWay(count);
        endFrame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

void BM_HandWrittenGL(benchmark::State& state)
{
    if (!ready()) { state.SkipWithError("no display"); return; }
    const HandLocations l = handLocations();
    const size_t count = size_t(state.range(0));
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawSpritesByHand(l, count);
        endFrame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

double wallMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Both loops in every iteration, one whole frame each (clear, sprites, glFinish), by the wall
// clock: llvmpipe draws on threads of its own. Alternating every frame, drift in the machine's
// load falls on both alike. Reports the microseconds per frame of each side and their ratio as
// counters.
void BM_SideBySide(benchmark::State& state)
{
    if (!ready()) { state.SkipWithError("no display"); return; }
    const HandLocations l = handLocations();
    const size_t count = size_t(state.range(0));
    double ours = 0, hand = 0;
    for (auto _ : state) {
        double start = wallMicroseconds();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawSpritesByHand(l, count);
        endFrame();
        hand += wallMicroseconds() - start;
        // drawSprite finds its material bound, as in a frame of the game.
        start = wallMicroseconds();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawSpritesOurWay(count);
        endFrame();
        ours += wallMicroseconds() - start;
    }
    const double frames = double(state.iterations());
    state.counters["drawSprite_us"] = ours / frames;
    state.counters["handWritten_us"] = hand / frames;
    state.counters["ratio"] = ours / hand;
}

// Alternating runs, so drift in the machine's load hits both sides alike.
BENCHMARK(BM_HandWrittenGL)->Arg(200)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_DrawSprite)->Arg(200)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_HandWrittenGL)->Arg(1000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_DrawSprite)->Arg(1000)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_SideBySide)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
