// The renderer's CPU side in a real context: drawSprite's uniform values, setUniform's type
// rules and deferred values, material binding and release, resource listing of programs,
// handle copies, samplers and drawMesh.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "render/shaders.h"
#include "support/sprite_fixture.h"

namespace {

using SpriteRenderer = SpriteTest;

// Reads the value kept on the CPU side, not the one in GL. The material's values run parallel to
// the program's uniforms, so the index found by name serves both. Four floats are copied whatever
// the uniform's type, so for a scalar or a vec3 callers compare just the leading ones. An unknown
// name fails the test and gives zeros.
std::array<float, 4> stored4(std::string_view name)
{
    const int32_t i = spriteProgram.findUniform(name);
    EXPECT_GE(i, 0) << name;
    if (i < 0) return {};
    const auto f = spriteMaterial.values[size_t(i)].floats();
    return {f[0], f[1], f[2], f[3]};
}
// An unknown name gives ~0u, which matches none of the expected flag values, so the caller's
// comparison fails without an extra check here.
uint32_t storedUint(std::string_view name)
{
    const int32_t i = spriteProgram.findUniform(name);
    return i < 0 ? ~0u : spriteMaterial.values[size_t(i)].uintValue();
}

TEST_F(SpriteRenderer, UniformValuesOfDrawSprite)
{
    // The rectangle in destMinAndSize is relative to the pivot. The position travels separately in
    // uPosCosSin, so it plays no part in the expected minimum.
    struct Case {
        const char* what;
        bool mirrorX, mirrorY;
        SpriteMode mode;
        Vec2 size, pivot, scale;
        double angle;
        std::array<float, 4> destMinAndSize;
        std::array<float, 2> cosSin;
        uint32_t flags;
    };
    // Minimum = -pivot * size * scale: for scale 3, 1.5 * 3 = 4.5 wide and -0.5 * 4.5 = -2.25.
    // Mirroring in x turns pivot 0.25 into 0.75, hence -1.5, while mirrorY leaves the rectangle in
    // place. The sine is stored negated, so 90 degrees gives -1. Flags hold mirrorX in bit 0,
    // mirrorY in bit 1 and the mode from bit 2 up: 1 + 2 + 4 * 2 = 11.
    const std::vector<Case> cases = {
        {"pivot (0.25, 0.5)", false, false, SpriteMode::Normal, {2, 1}, {0.25, 0.5}, {1, 1}, 0, {-0.5f, -0.5f, 2, 1}, {1, 0}, 0},
        {"pivot mirrored", true, false, SpriteMode::Normal, {2, 1}, {0.25, 0.5}, {1, 1}, 0, {-1.5f, -0.5f, 2, 1}, {1, 0}, 1},
        {"scale 3", false, false, SpriteMode::Normal, {1.5, 1}, {0.5, 0.5}, {3, 3}, 0, {-2.25f, -1.5f, 4.5f, 3}, {1, 0}, 0},
        {"90 degrees", false, false, SpriteMode::Normal, {1, 1}, {0, 0}, {1, 1}, 90, {0, 0, 1, 1}, {0, -1}, 0},
        {"both mirrors, interface", true, true, SpriteMode::UI, {1, 1}, {0, 0}, {1, 1}, 0, {-1, 0, 1, 1}, {1, 0}, 11},
        {"flat", false, false, SpriteMode::Flat, {1, 1}, {0, 0}, {1, 1}, 0, {0, 0, 1, 1}, {1, 0}, 4},
    };
    for (const Case& c : cases) {
        drawSprite({.texture = &white,
                    .mirrorX = c.mirrorX,
                    .mirrorY = c.mirrorY,
                    .spriteMode = c.mode,
                    .gamma = 0.5,
                    .gain = 0.75,
                    .saturation = 1.25,
                    .tintR = 0.1,
                    .tintG = 0.2,
                    .tintB = 0.3,
                    .position = {3, -2},
                    .size = c.size,
                    .pivot = c.pivot,
                    .scale = c.scale,
                    .angleDegrees = c.angle,
                    .zOffset = 0.01});
        const auto dest = stored4("uDestMinAndSize");
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(dest[size_t(i)], c.destMinAndSize[size_t(i)]) << c.what;
        const auto pcs = stored4("uPosCosSin");
        EXPECT_FLOAT_EQ(pcs[0], 3) << c.what;
        EXPECT_FLOAT_EQ(pcs[1], -2) << c.what;
        // A tolerance is needed because the cosine of 90 degrees computed from radians is tiny but
        // not exactly zero.
        EXPECT_NEAR(pcs[2], c.cosSin[0], 1e-6) << c.what;
        EXPECT_NEAR(pcs[3], c.cosSin[1], 1e-6) << c.what;
        EXPECT_EQ(storedUint("uMirrorFlags"), c.flags) << c.what;
    }
    // The values checked from here on are the same in every case, so looking at what the last draw
    // left behind is enough.
    EXPECT_FLOAT_EQ(stored4("zOffset")[0], 0.01f);
    const auto ggs = stored4("uGammaGainSaturation");
    EXPECT_EQ((std::array<float, 3>{ggs[0], ggs[1], ggs[2]}), (std::array<float, 3>{0.5f, 0.75f, 1.25f}));
    const auto tint = stored4("uTint");
    EXPECT_EQ((std::array<float, 3>{tint[0], tint[1], tint[2]}), (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
    const UniformValue& texture = spriteMaterial.values[size_t(spriteProgram.findUniform("uTexture"))];
    EXPECT_EQ(texture.type, kUniformTexture2D);
    EXPECT_EQ(texture.textureId(), white.id);
    EXPECT_EQ(texture.samplerId(), spriteSampler.id);

    // What was stored also reached the program that drew the sprite (a build of the sprite
    // shaders that stands in for spriteProgram, for an opaque texture).
    GLint drawing = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &drawing);
    ASSERT_NE(drawing, 0);
    GLfloat sent[4] = {};
    glGetUniformfv(GLuint(drawing), glGetUniformLocation(GLuint(drawing), "uTint"), sent);
    EXPECT_FLOAT_EQ(sent[2], 0.3f);
    GLint unit = -1, boundTexture = 0;
    glGetUniformiv(GLuint(drawing), glGetUniformLocation(GLuint(drawing), "uTexture"), &unit);
    // The value of a sampler uniform is a texture unit, which is why it can serve as the index of
    // the binding query.
    glGetIntegeri_v(GL_TEXTURE_BINDING_2D, GLuint(unit), &boundTexture);
    EXPECT_EQ(GLuint(boundTexture), white.id);

    // The loading glass goes to the shader as mode 3 with its fill where zOffset would be,
    // whatever mode and zOffset the record holds.
    drawSprite({.texture = &white, .mirrorY = true, .spriteMode = SpriteMode::Flat, .zOffset = 0.5, .glassFill = 0.25});
    // mirrorY gives 2 and mode 3 gives 12, together 14. Had the record's Flat mode been used, the
    // flags would be 2 + 4 = 6.
    EXPECT_EQ(storedUint("uMirrorFlags"), 2u + 4u * 3u);
    EXPECT_FLOAT_EQ(stored4("zOffset")[0], 0.25f);
}

TEST_F(SpriteRenderer, ValuesSetBeforeBindingArriveWithTheFirstDraw)
{
    // The fixture set "uViewProjection" before any draw: the material was not yet bound.
    ASSERT_EQ(boundMaterial, nullptr);
    std::array<float, 16> m{};
    // All sixteen elements differ, so a transposed or shifted matrix would show. Element 3 holds
    // 3.5 and is the one probed before the draw.
    for (size_t i = 0; i < 16; ++i) m[i] = float(i) + 0.5f;
    EXPECT_TRUE(setUniform("uViewProjection", UniformValue::ofMat4(m)));
    const GLint location = spriteProgram.uniforms[size_t(spriteProgram.findUniform("uViewProjection"))].location;
    GLfloat sent[16] = {};
    // GL can read back the uniforms of a program that is not in use, so this query does not itself
    // bind anything.
    glGetUniformfv(spriteProgram.id, location, sent);
    EXPECT_NE(sent[3], 3.5f) << "not sent while the material is unbound";
    drawSprite({.texture = &white, .spriteMode = SpriteMode::UI});
    EXPECT_EQ(boundMaterial, &spriteMaterial);
    // The bookkeeping names spriteProgram even when another build of the shaders does the drawing,
    // and spriteProgram's own uniforms are brought up to date as well, as the read-back below
    // shows.
    EXPECT_EQ(boundProgram, &spriteProgram);
    glGetUniformfv(spriteProgram.id, location, sent);
    for (size_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(sent[i], m[i]) << i;
    // Once bound, a value goes out at once.
    m[3] = -7;
    EXPECT_TRUE(setUniform("uViewProjection", UniformValue::ofMat4(m)));
    glGetUniformfv(spriteProgram.id, location, sent);
    EXPECT_FLOAT_EQ(sent[3], -7);
}

// Opaque and transparent textures, neutral and graded colours are drawn by different builds of
// the sprite shaders; values set in between, and the texture unit they share, must follow
// whichever build draws next.
TEST_F(SpriteRenderer, EveryShaderBuildFollowsTheValuesSetBetweenDraws)
{
    auto drawAt = [](const Texture2D& texture, Vec2 position, double gain) {
        drawSprite({.texture = &texture, .spriteMode = SpriteMode::UI, .gain = gain, .position = position});
    };
    // This first round lets several builds draw under the old projection. A build that then missed
    // the change would draw its sprite in the old place in the second round.
    target->clear();
    drawAt(green, {0, 0}, 1);      // opaque, neutral
    drawAt(quadrants, {2, 2}, 1);  // alpha test, neutral
    drawAt(red, {-2, 0}, 0.99);    // opaque, gain
    // Everything one unit to the right from here on.
    std::array<float, 16> shifted = orthoViewProjection();
    // Element 12 is the x translation of a column-major matrix, in clip space. The view is 8 units
    // wide and clip space 2, so 0.25 is one unit.
    shifted[12] = 0.25f;
    setUniform("uViewProjection", UniformValue::ofMat4(shifted));
    target->clear();
    drawAt(green, {0, 0}, 1);
    drawAt(quadrants, {-3, -3}, 1);
    drawAt(red, {-2, 2}, 1);
    drawAt(green, {-2, -2}, 0.99);
    const Rgba black{0, 0, 0, 255};
    // The unshifted green square spans -0.5 to 0.5 and would cover this point; shifted, it spans
    // 0.5 to 1.5 and leaves it black.
    EXPECT_EQ(atOrtho(-0.3, 0), black);
    EXPECT_EQ(atOrtho(1.0, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(atOrtho(-1.0, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_NEAR(atOrtho(-1.0, -2).g, 252, 1);  // gain 0.99 of 255
    EXPECT_EQ(atOrtho(-2.25, -2.75), (Rgba{255, 0, 0, 255}));  // the quadrants' red corner
}

TEST_F(SpriteRenderer, SetUniformRefusesWrongTypesAndUnknownNames)
{
    const int32_t tintIndex = spriteProgram.findUniform("uTint");
    ASSERT_GE(tintIndex, 0);
    // Gives the tint a known value, so that the check after the loop can tell a refused call from
    // one that stored something before returning false.
    setUniform("uTint", UniformValue::ofVec3(0.25f, 0.5f, 1));
    struct Case {
        const char* name;
        UniformValue value;
    };
    // Types must match exactly. The vec3 tint takes neither a single float nor a vec4, the flags
    // take no float, and a bare unsigned integer does not count as a texture.
    const Case refused[] = {
        {"uTint", UniformValue::ofFloat(1)},
        {"uTint", UniformValue::ofVec4(1, 1, 1, 1)},
        {"uMirrorFlags", UniformValue::ofFloat(1)},
        {"uViewProjection", UniformValue::ofVec4(1, 0, 0, 1)},
        {"uTexture", UniformValue::ofUint(0)},
        {"uNotThere", UniformValue::ofFloat(1)},
        {"", UniformValue::ofFloat(1)},
    };
    for (const Case& c : refused) EXPECT_FALSE(setUniform(c.name, c.value)) << c.name;
    // Had the refused float or vec4 been written, the first component would now be 1 instead of
    // 0.25.
    EXPECT_EQ(spriteMaterial.values[size_t(tintIndex)].floats()[0], 0.25f) << "unchanged";
    EXPECT_TRUE(setUniform("uTexture", UniformValue::ofTexture2D(white, spriteSampler)));
}

// A program of its own, for the resource listing and for type rules the sprite program lacks.
const char* kProbeVertex = R"(#version 450 core
layout(binding = 3) uniform sampler2D uThree;
uniform samplerCube uCube;
uniform vec4 uVector;
uniform float uArray[4];
layout(std430, binding = 5) buffer Particles { vec4 p[]; };
void main() {
    gl_Position = uVector * uArray[3] + texture(uThree, vec2(0)) + texture(uCube, vec3(1)) + p[gl_VertexID];
})";
// This stage compiles on its own, so in the failure test that pairs it with a broken vertex stage
// the errors come from the vertex stage.
const char* kProbeFragment = R"(#version 450 core
out vec4 colour;
void main() { colour = vec4(1); })";

TEST_F(SpriteRenderer, ProgramListsItsResources)
{
    ShaderSources sources;
    sources.vertex = kProbeVertex;
    sources.fragment = kProbeFragment;
    Program probe(sources);
    ASSERT_NE(probe.id, 0u);
    GLint attached = 0;
    glGetProgramiv(probe.id, GL_ATTACHED_SHADERS, &attached);
    // Both stages are expected to stay attached after linking.
    EXPECT_EQ(attached, 2);

    // A missing name yields a default record instead of indexing with -1, so the test records the
    // failure and goes on.
    auto record = [&](const char* name) {
        const int32_t i = probe.findUniform(name);
        EXPECT_GE(i, 0) << name;
        return i < 0 ? UniformRecord{} : probe.uniforms[size_t(i)];
    };
    // A sampler's unit follows its layout binding. Without one it is 0, as for uCube, and a
    // uniform that is no sampler has -1.
    EXPECT_EQ(record("uThree").unit, 3);
    EXPECT_EQ(record("uThree").type, uint32_t(GL_SAMPLER_2D));
    EXPECT_EQ(record("uCube").unit, 0);
    EXPECT_EQ(record("uVector").unit, -1);
    EXPECT_GE(record("uVector").location, 0);
    // GL reports an array uniform under the name of its first element, so the bare name is not
    // found and "uArray[0]" is.
    EXPECT_EQ(probe.findUniform("uArray"), -1);
    EXPECT_EQ(record("uArray[0]").type, uint32_t(GL_FLOAT));
    EXPECT_EQ(record("Particles").type, kUniformStorageBuffer);
    // For a storage buffer the location field carries the binding point, here 5, as a buffer block
    // has no uniform location.
    EXPECT_EQ(record("Particles").location, 5);
    // Equal sizes mean that no two records share a name; a duplicate would leave the name index
    // smaller than the list.
    EXPECT_EQ(probe.uniforms.size(), probe.uniformIndexByName.size());

    // The 2D texture rule: accepted for sampler2D, refused for samplerCube.
    Program* saved = spriteMaterial.program;
    auto savedValues = spriteMaterial.values;
    // setUniform checks names and types against the material's program, so the probe takes that
    // place for a moment. The values must be resized with it, because they are indexed like the
    // program's uniforms.
    spriteMaterial.program = &probe;
    spriteMaterial.values.assign(probe.uniforms.size(), UniformValue{});
    EXPECT_TRUE(setUniform("uThree", UniformValue::ofTexture2D(white, spriteSampler)));
    EXPECT_FALSE(setUniform("uCube", UniformValue::ofTexture2D(white, spriteSampler)));
    // Both parts go back before the probe is released: the material outlives this test's local
    // program, and a pointer left to it would dangle.
    spriteMaterial.program = saved;
    spriteMaterial.values = savedValues;
    probe.release();
}

// Shared by the tests that capture log output, so each one clears it before it starts.
std::string failures;
// Appends the text as it comes, with no separator. Messages that do not end their own line
// therefore run together here, which the line checks further down rely on.
void captureDebug(std::string_view text) { failures += text; }

TEST_F(SpriteRenderer, CompileAndLinkFailuresAreLoggedAndCarryOn)
{
    auto savedOutput = platform.debugOutput;
    platform.debugOutput = captureDebug;
    failures.clear();
    ShaderSources broken;
    broken.vertex = "#version 450 core\nvoid main() { gl_Position = undeclared; }\n";
    broken.fragment = kProbeFragment;
    Program program(broken);
    // The normal output returns before the expectations, so a failing one cannot leave the capture
    // in place for later tests.
    platform.debugOutput = savedOutput;
    EXPECT_NE(program.id, 0u) << "the program name stays in use";
    EXPECT_NE(failures.find("compile failed"), std::string::npos) << failures;
    EXPECT_NE(failures.find("undeclared"), std::string::npos) << "the driver's log is passed on";
    // Linking is still attempted after a failed compile, so a single construction reports both
    // failures.
    EXPECT_NE(failures.find("link failed"), std::string::npos) << failures;
    program.release();
}

// A compile error names the file and the line it lies in, also inside an included file (the
// driver counts lines of the expanded text), and every message is a line of its own.
TEST_F(SpriteRenderer, CompileErrorsNameTheFileAndLine)
{
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("korvantide_shader_lines_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream is destroyed at the end of its statement, so the file is flushed and
    // closed before anything loads it. Binary mode keeps the line ends as written.
    auto write = [&](const char* name, const char* text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    write("common.glsl", "// shared\nuniform float uA;\nfloat broken() { return nothing; }\n");
    const std::string top = write("top.frag", "#version 450 core\n#include \"common.glsl\"\nout vec4 c;\n"
                                              "void main() { c = vec4(alsoNothing); }\n");
    auto savedOutput = platform.debugOutput;
    platform.debugOutput = captureDebug;
    failures.clear();
    ShaderSources sources;
    sources.vertex = kProbeVertex;
    sources.fragment = loadShaderSource(top);
    Program program(sources);
    platform.debugOutput = savedOutput;
    program.release();
    std::filesystem::remove_all(dir);

    // The files are already gone, which does no harm: lexically_normal works on the text of the
    // path and never looks at the disk.
    const std::string common = (dir / "common.glsl").lexically_normal().generic_string();
    const std::string topFile = (dir / "top.frag").lexically_normal().generic_string();
    EXPECT_NE(failures.find("korvantide: shader " + common + ":3:"), std::string::npos) << failures;
    EXPECT_NE(failures.find("(included by " + topFile + ")"), std::string::npos) << failures;
    EXPECT_NE(failures.find("korvantide: shader " + topFile + ":4:"), std::string::npos) << failures;
    std::istringstream lines(failures);
    for (std::string line; std::getline(lines, line);) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test applied to each captured line.
        EXPECT_EQ(line.rfind("korvantide: shader ", 0), 0u) << line;
        EXPECT_EQ(line.find("shadererror"), std::string::npos) << "two messages run together: " << line;
    }
    EXPECT_EQ(failures.back(), '\n');
}

TEST_F(SpriteRenderer, ReleasingTheBoundProgramClearsTheBinding)
{
    drawSprite({.texture = &white, .spriteMode = SpriteMode::UI});
    ASSERT_EQ(boundProgram, &spriteProgram);

    // Releasing another program leaves the binding alone.
    ShaderSources sources;
    sources.vertex = kProbeVertex;
    sources.fragment = kProbeFragment;
    Program other(sources);
    other.release();
    EXPECT_EQ(other.id, 0u);
    EXPECT_EQ(boundProgram, &spriteProgram);
    EXPECT_EQ(boundMaterial, &spriteMaterial);

    // release() sets the handle's id to zero, so the GL name is kept aside for the check that the
    // object is really gone.
    const GLuint name = spriteProgram.id;
    spriteProgram.release();
    EXPECT_EQ(boundProgram, nullptr);
    EXPECT_EQ(boundMaterial, nullptr);
    EXPECT_EQ(spriteProgram.id, 0u);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    // GL only marks a program for deletion while it is in use. The name stops being a program here
    // because the release also left no program current.
    EXPECT_FALSE(glIsProgram(name));
    // The renderer comes back: the next set-up and draw bind again.
    quadMesh.release();
    spriteSampler.release();
    setupSpriteRenderer();
    // The projection sent to the old program went with it, so it is set again before anything is
    // drawn.
    useOrtho();
    target->clear();
    drawSprite({.texture = &white, .spriteMode = SpriteMode::UI, .size = {2, 2}});
    EXPECT_EQ(boundProgram, &spriteProgram);
    EXPECT_EQ(atOrtho(0, 0), (Rgba{255, 255, 255, 255}));
}

TEST_F(SpriteRenderer, TextureCopiesShareOneObject)
{
    Texture2D original = blockTexture("copy", 1, 1, {ddsfixture::kRed});
    Texture2D copy = original;
    ASSERT_NE(copy.id, 0u);
    // One compressed block covers 4 × 4 texels, hence a width of 4 from a texture one block wide.
    EXPECT_EQ(copy.width, 4u);
    EXPECT_EQ(copy.levels, 1);
    original.release();
    EXPECT_EQ(original.id, 0u);
    // A copy holds just the GL name, with no shared count. Releasing one handle deletes the object
    // for all copies but zeroes that one handle, so the others must not be used afterwards.
    EXPECT_NE(copy.id, 0u) << "the copy keeps the stale name";
    EXPECT_FALSE(glIsTexture(copy.id));
}

TEST_F(SpriteRenderer, SamplerKeepsWhatItSends)
{
    Sampler fresh = Sampler::create();
    EXPECT_NE(fresh.id, 0u);
    // The fields of a new sampler start at GL's own initial values, so they agree with the object
    // before any parameter is sent.
    EXPECT_EQ(fresh.minFilter, uint32_t(GL_NEAREST_MIPMAP_LINEAR));
    EXPECT_EQ(fresh.wrapS, uint32_t(GL_REPEAT));
    GLint value = 0;
    // The checks look at both sides, the state in GL and the fields in the handle, since either
    // could be changed without the other.
    glGetSamplerParameteriv(spriteSampler.id, GL_TEXTURE_WRAP_R, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    glGetSamplerParameteriv(spriteSampler.id, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(spriteSampler.minFilter, uint32_t(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(spriteSampler.wrapT, uint32_t(GL_CLAMP_TO_EDGE));
    fresh.release();
    EXPECT_EQ(fresh.id, 0u);
}

TEST_F(SpriteRenderer, DrawMeshWithAndWithoutIndices)
{
    // Draw once so the sprite material is bound, then draw its program with other meshes.
    drawSprite({.texture = &white, .spriteMode = SpriteMode::UI, .size = {4, 4}});
    // This corner is lit by the full quad, so when it is black later the cause is the smaller
    // mesh, not the sprite's size or the projection.
    ASSERT_EQ(atOrtho(1.5, 1.5), (Rgba{255, 255, 255, 255}));

    // Indexed: one triangle of the quad's corners 0, 1, 2 (the lower-left half).
    GLuint vertexArray = 0, indexBuffer = 0;
    // No vertex attributes are set up, so the shader has to work out its corners from the vertex
    // index; the element buffer only chooses which indices run.
    glCreateVertexArrays(1, &vertexArray);
    glCreateBuffers(1, &indexBuffer);
    const uint16_t indices[] = {0, 1, 2};
    glNamedBufferStorage(indexBuffer, sizeof indices, indices, 0);
    glVertexArrayElementBuffer(vertexArray, indexBuffer);
    Mesh triangle(vertexArray, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT);
    target->clear();
    drawMesh(triangle);
    EXPECT_EQ(atOrtho(-1.5, -1.5), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(atOrtho(1.5, 1.5), (Rgba{0, 0, 0, 255}));
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    // drawMesh leaves no vertex array bound, so later GL calls cannot alter a mesh by accident.
    EXPECT_EQ(bound, 0);

    // Not indexed: three vertices from vertex 0 give the same half.
    Mesh strip(quadMesh.id, GL_TRIANGLES, 3, 0);
    target->clear();
    drawMesh(strip);
    EXPECT_EQ(atOrtho(-1.5, -1.5), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(atOrtho(1.5, 1.5), (Rgba{0, 0, 0, 255}));

    triangle.release();
    // The test made this buffer itself and the mesh was only given the vertex array, so the buffer
    // is deleted separately.
    glDeleteBuffers(1, &indexBuffer);
}

} // namespace

// The visibility test that world objects draw through: a sprite is ruled out only when all of
// it lies beyond one edge of the camera's view, also when it is turned or hangs from another
// pivot, so nothing that reaches the screen by a sliver goes missing.
TEST_F(SpriteRenderer, VisibilityTestRulesOutOnlySpritesWhollyOutOfView)
{
    const double aspect = 16.0 / 9.0;
    // The visibility call receives the sprite alone, so the view it judges against has to be set
    // up here first.
    setUniform("uViewProjection", UniformValue::ofMat4(cameraViewProjection(0, 2, aspect)));
    // The view at the sprite plane, around the eye at (0, 2).
    const double halfHeight = 10.0 * std::tan(0.5 * std::atan(18.0 / aspect / 10.0));
    // With these numbers the half height is about 4.18, which puts the right edge near x = 7.43
    // and the bottom edge near y = -2.18.
    const double right = aspect * halfHeight, bottom = 2.0 - halfHeight;
    struct Case {
        const char* what;
        Vec2 position, size, pivot;
        double angle;
        bool visible;
    };
    // The bar's pivot is at x = 8.43, outside the view. Unturned it reaches to 12.43 and is ruled
    // out; turned by 180 degrees it reaches back to 4.43 and crosses the edge. Testing the
    // position alone, or the unturned rectangle, would get that case wrong.
    const Case cases[] = {
        {"in the middle", {0, 2}, {1, 1}, {0.5, 0.5}, 0, true},
        {"a sliver across the right edge", {right - 0.05, 2}, {1, 1}, {0, 0}, 0, true},
        {"just past the right edge", {right + 0.05, 2}, {1, 1}, {0, 0}, 0, false},
        {"just below the bottom edge", {0, bottom - 0.05}, {1, 1}, {0.5, 1}, 0, false},
        {"a bar beyond the edge", {right + 1, 2}, {4, 0.2}, {0, 0.5}, 0, false},
        {"the same bar turned back into view", {right + 1, 2}, {4, 0.2}, {0, 0.5}, 180, true},
        {"a sand tile hung from its top-left corner", {right - 1, 1.8}, {10, 6.25}, {0, 1}, 0, true},
        {"far along the beach", {500, 2}, {10, 6.25}, {0, 1}, 0, false},
    };
    for (const Case& c : cases) {
        const SpriteDraw sprite{.texture = &white, .position = c.position, .size = c.size, .pivot = c.pivot,
                                .angleDegrees = c.angle};
        // Nothing is drawn here; the test asks for the decision alone, so the target's own shape
        // does not matter.
        EXPECT_EQ(spriteMayBeVisible(sprite), c.visible) << c.what;
    }
}
