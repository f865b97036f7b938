// The sprite renderer: set-up and release of its program, material, quad and sampler, uniform
// values by name with their type rules, material binding and state, and drawSprite with the
// shader build and sampler that draw each sprite most cheaply.
#include "render/sprite_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "platform/gl.h"
#include "render/shaders.h"

Program spriteProgram;
Material spriteMaterial;
Mesh quadMesh;
Sampler spriteSampler;

namespace {

// The indices of drawSprite's uniforms in the sprite program, found once at set-up; -1 for one
// the program does not list or whose type does not fit (setUniform would refuse it).
struct SpriteUniformIndices {
    int32_t destMinAndSize = -1;
    int32_t posCosSin = -1;
    int32_t mirrorFlags = -1;
    int32_t texture = -1;
    int32_t zOffset = -1;
    int32_t gammaGainSaturation = -1;
    int32_t tint = -1;
    int32_t viewProjection = -1;
};
SpriteUniformIndices spriteUniforms;

// The kept sprites of a reversed run.
bool keepingSprites = false;
std::vector<SpriteDraw> keptSprites;

// The sprite shaders are also built with switches (see drawable_basic.frag) that leave out
// work a sprite does not need: bit 0 the gamma curve and the saturation, bit 1 the alpha test.
// Build 0 is spriteProgram itself, the one the material names; the others stand in for it
// while a sprite draws, and the material's values follow each build as it is used.
constexpr size_t kLinearColourBuild = 1;
constexpr size_t kOpaqueBuild = 2;
constexpr size_t kBuildCount = 4;

struct SpriteBuild {
    Program program;  // unused for build 0
    // Per record of spriteProgram's uniforms: the record of this build with the same name, or
    // -1 where the build leaves the uniform out.
    std::vector<int32_t> recordOf;
    // What the build's program holds, per record of spriteProgram's uniforms (unset: unknown).
    std::vector<UniformValue> sent;
};
std::array<SpriteBuild, kBuildCount> spriteBuilds;
// The build whose program is current while spriteProgram counts as bound.
size_t currentBuild = 0;
// A texture value binds a texture unit, which belongs to the context, not to a program: what
// each unit holds is kept once for all builds, by unit.
std::vector<UniformValue> unitHolds;

// Samplers that give a sprite exactly what spriteSampler gives it, for sprites where the
// mipmapped filter is known to reduce to a plainer one that a software rasterizer does far
// faster: a sprite drawn one texel per pixel with texel centres on pixel centres is filtered at
// the exact texel centres of its top level (nearest), and a sprite magnified everywhere is
// filtered with the magnification filter on its top level (linear, no mipmaps). The material
// keeps spriteSampler in its value; only what is bound for the draw differs.
Sampler texelPerPixelSampler;
Sampler magnifiedSampler;

} // namespace

namespace {

template <typename T>
UniformValue makeValue(uint32_t type, const T& payload)
{
    static_assert(sizeof(T) <= sizeof(UniformValue::payload));
    UniformValue value;
    value.type = type;
    std::memcpy(value.payload.data(), &payload, sizeof(T));
    return value;
}

uint32_t payloadWord(const UniformValue& value, size_t index)
{
    uint32_t word = 0;
    std::memcpy(&word, value.payload.data() + index * 4, 4);
    return word;
}

bool isSampler2DOrImage2D(uint32_t type) { return type == GL_SAMPLER_2D || type == GL_IMAGE_2D; }

} // namespace

UniformValue UniformValue::ofFloat(float v) { return makeValue(kUniformFloat, v); }
UniformValue UniformValue::ofVec2(float x, float y)
{
    return makeValue(kUniformVec2, std::array<float, 2>{x, y});
}
UniformValue UniformValue::ofVec3(float x, float y, float z)
{
    return makeValue(kUniformVec3, std::array<float, 3>{x, y, z});
}
UniformValue UniformValue::ofVec4(float x, float y, float z, float w)
{
    return makeValue(kUniformVec4, std::array<float, 4>{x, y, z, w});
}
UniformValue UniformValue::ofMat4(const std::array<float, 16>& columnMajor)
{
    return makeValue(kUniformMat4, columnMajor);
}
UniformValue UniformValue::ofUint(uint32_t v) { return makeValue(kUniformUint, v); }
UniformValue UniformValue::ofTexture2D(const Texture2D& texture, const Sampler& sampler)
{
    return makeValue(kUniformTexture2D, std::array<uint32_t, 2>{texture.id, sampler.id});
}
UniformValue UniformValue::ofStorageBuffer(const HandleBase& buffer)
{
    return makeValue(kUniformStorageBuffer, buffer.id);
}

std::array<float, 16> UniformValue::floats() const
{
    std::array<float, 16> out{};
    std::memcpy(out.data(), payload.data(), sizeof(out));
    return out;
}
uint32_t UniformValue::uintValue() const { return payloadWord(*this, 0); }
uint32_t UniformValue::textureId() const { return payloadWord(*this, 0); }
uint32_t UniformValue::samplerId() const { return payloadWord(*this, 1); }

namespace {

bool linked(const ProgramBase& program)
{
    GLint ok = GL_FALSE;
    if (program.id != 0) glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
    return ok == GL_TRUE;
}

const ProgramBase& buildProgram(size_t build) { return build == 0 ? spriteProgram : spriteBuilds[build].program; }

// The other builds, from the same texts; only when the full one links (a broken shader file is
// reported once) and only those that link themselves are used.
void setupSpriteBuilds(const ShaderSources& sources)
{
    currentBuild = 0;
    unitHolds.clear();
    const size_t count = spriteProgram.uniforms.size();
    for (size_t build = 0; build < kBuildCount; ++build) {
        SpriteBuild& b = spriteBuilds[build];
        b.sent.assign(count, UniformValue{});
        b.recordOf.assign(count, -1);
        if (build == 0) {
            for (size_t i = 0; i < count; ++i) b.recordOf[i] = int32_t(i);
            continue;
        }
        if (!linked(spriteProgram)) continue;
        const std::initializer_list<std::string_view> both = {"SPRITE_LINEAR_COLOUR", "SPRITE_OPAQUE"};
        const std::initializer_list<std::string_view> linear = {"SPRITE_LINEAR_COLOUR"};
        const std::initializer_list<std::string_view> opaque = {"SPRITE_OPAQUE"};
        ShaderSources variant = sources;
        variant.fragment = withDefines(sources.fragment, build == kLinearColourBuild ? linear
                                                         : build == kOpaqueBuild     ? opaque
                                                                                     : both);
        b.program = Program(variant);
        if (!linked(b.program)) {
            b.program.release();
            continue;
        }
        for (const auto& [name, index] : spriteProgram.uniformIndexByName)
            if (index < count) b.recordOf[index] = b.program.findUniform(name);
    }
}

// The build that draws a sprite: leaving out only what cannot change its colours.
size_t buildFor(const SpriteDraw& sprite)
{
    if (sprite.glassFill) return 0;
    size_t build = 0;
    // pow(c, 1) and mix(luma, c, 1) are c: what is left is the gain and the tint.
    if (float(sprite.gamma) == 1.0f && float(sprite.saturation) == 1.0f) build |= kLinearColourBuild;
    if (sprite.texture && sprite.texture->opaque) build |= kOpaqueBuild;
    return spriteBuilds[build].program.id != 0 ? build : 0;
}

bool sameValue(const UniformValue& a, const UniformValue& b) { return a.type == b.type && a.payload == b.payload; }

// Where a build keeps what it was last sent for one record: its own slot, or for a texture the
// slot of the unit it binds.
UniformValue* sentSlot(size_t build, size_t index, const UniformRecord& record, const UniformValue& value)
{
    if (value.type == kUniformTexture2D) {
        if (record.unit < 0) return nullptr;
        if (unitHolds.size() <= size_t(record.unit)) unitHolds.resize(size_t(record.unit) + 1);
        return &unitHolds[size_t(record.unit)];
    }
    std::vector<UniformValue>& sent = spriteBuilds[build].sent;
    return index < sent.size() ? &sent[index] : nullptr;
}

// Makes a build's program current and sends it the material's values it does not hold yet;
// the sprite's texture is bound with `sampler` instead of the one its value names.
void useBuild(size_t build, uint32_t sampler)
{
    SpriteBuild& b = spriteBuilds[build];
    const ProgramBase& program = buildProgram(build);
    if (currentBuild != build) {
        glUseProgram(program.id);
        currentBuild = build;
    }
    const size_t count = std::min(spriteMaterial.values.size(), b.recordOf.size());
    UniformValue texture;  // the sprite's texture value with the sampler bound for this draw
    for (size_t i = 0; i < count; ++i) {
        const UniformValue* stored = &spriteMaterial.values[i];
        if (stored->type == 0 || b.recordOf[i] < 0) continue;
        if (stored->type == kUniformTexture2D && int32_t(i) == spriteUniforms.texture) {
            texture = *stored;
            std::memcpy(texture.payload.data() + 4, &sampler, 4);
            stored = &texture;
        }
        const UniformValue& value = *stored;
        const UniformRecord& record = program.uniforms[size_t(b.recordOf[i])];
        UniformValue* sent = sentSlot(build, i, record, value);
        if (sent && sameValue(*sent, value)) continue;
        applyUniform(record, value);
        if (sent) *sent = value;
    }
}

// Before anything is sent to spriteProgram as the current program: make it current again
// when another build stands in for it.
void restoreSpriteProgram()
{
    if (boundProgram == &spriteProgram && currentBuild != 0) {
        glUseProgram(spriteProgram.id);
        currentBuild = 0;
    }
}

void noteSentToSpriteProgram(size_t index, const UniformValue& value)
{
    if (index >= spriteProgram.uniforms.size()) return;
    if (UniformValue* sent = sentSlot(0, index, spriteProgram.uniforms[index], value)) *sent = value;
}

} // namespace

void setupSpriteRenderer()
{
    GLuint vertexArray = 0;
    glCreateVertexArrays(1, &vertexArray);
    quadMesh = Mesh(vertexArray, GL_TRIANGLE_STRIP, 4, 0);

    ShaderSources sources;
    sources.vertex = loadShaderSource("drawable_basic.vert");
    sources.fragment = loadShaderSource("drawable_basic.frag");
    spriteProgram = Program(sources);

    spriteMaterial.program = &spriteProgram;
    spriteMaterial.blendMode = BlendNone;
    spriteMaterial.depthFunc = GL_LESS;
    spriteMaterial.depthWrite = true;
    spriteMaterial.cullFace = GL_BACK;
    spriteMaterial.values.assign(spriteProgram.uniforms.size(), UniformValue{});

    auto indexOf = [](std::string_view name, uint32_t type) {
        const int32_t index = spriteProgram.findUniform(name);
        if (index < 0) return int32_t(-1);
        const uint32_t declared = spriteProgram.uniforms[size_t(index)].type;
        const bool fits = type == kUniformTexture2D ? isSampler2DOrImage2D(declared) : declared == type;
        return fits ? index : int32_t(-1);
    };
    spriteUniforms = {
        .destMinAndSize = indexOf("uDestMinAndSize", kUniformVec4),
        .posCosSin = indexOf("uPosCosSin", kUniformVec4),
        .mirrorFlags = indexOf("uMirrorFlags", kUniformUint),
        .texture = indexOf("uTexture", kUniformTexture2D),
        .zOffset = indexOf("zOffset", kUniformFloat),
        .gammaGainSaturation = indexOf("uGammaGainSaturation", kUniformVec3),
        .tint = indexOf("uTint", kUniformVec3),
        .viewProjection = indexOf("uViewProjection", kUniformMat4),
    };

    setupSpriteBuilds(sources);

    spriteSampler = Sampler::create();
    spriteSampler.setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    spriteSampler.setMinFilter(GL_LINEAR_MIPMAP_LINEAR);
    spriteSampler.setMagFilter(GL_LINEAR);

    texelPerPixelSampler = Sampler::create();
    texelPerPixelSampler.setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    texelPerPixelSampler.setMinFilter(GL_NEAREST);
    texelPerPixelSampler.setMagFilter(GL_NEAREST);
    magnifiedSampler = Sampler::create();
    magnifiedSampler.setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    magnifiedSampler.setMinFilter(GL_LINEAR);
    magnifiedSampler.setMagFilter(GL_LINEAR);
}

void releaseSpriteRenderer()
{
    spriteUniforms = {};
    keepingSprites = false;
    keptSprites.clear();
    // Releasing the bound spriteProgram unbinds whichever build stands in for it.
    restoreSpriteProgram();
    spriteProgram.release();
    for (SpriteBuild& build : spriteBuilds) {
        build.program.release();
        build.sent.clear();
        build.recordOf.clear();
    }
    currentBuild = 0;
    unitHolds.clear();
    quadMesh.release();
    spriteSampler.release();
    texelPerPixelSampler.release();
    magnifiedSampler.release();
}

bool setUniform(std::string_view name, const UniformValue& value)
{
    ProgramBase* program = spriteMaterial.getProgram();
    if (!program) return false;
    const int32_t index = program->findUniform(name);
    if (index < 0) return false;
    const UniformRecord& record = program->uniforms[size_t(index)];
    const bool fits = value.type == kUniformTexture2D ? isSampler2DOrImage2D(record.type)
                                                      : value.type == record.type;
    if (!fits || size_t(index) >= spriteMaterial.values.size()) return false;
    spriteMaterial.values[size_t(index)] = value;
    if (boundMaterial == &spriteMaterial) {
        restoreSpriteProgram();
        applyUniform(record, value);
        noteSentToSpriteProgram(size_t(index), value);
    }
    return true;
}

void bindMaterial(MaterialBase& material)
{
    if (boundMaterial == &material) return;
    ProgramBase* program = material.getProgram();
    if (program == &spriteProgram) restoreSpriteProgram();
    if (program != boundProgram) {
        glUseProgram(program->id);
        boundProgram = program;
        boundMaterial = nullptr;
        currentBuild = program == &spriteProgram ? 0 : kBuildCount;  // no build current otherwise
        for (const UniformRecord& record : program->uniforms)
            if (record.unit != -1) glUniform1i(record.location, record.unit);
    }
    boundMaterial = &material;
    const size_t count = std::min(material.values.size(), program->uniforms.size());
    for (size_t i = 0; i < count; ++i) {
        if (material.values[i].type == 0) continue;
        applyUniform(program->uniforms[i], material.values[i]);
        if (program == &spriteProgram) noteSentToSpriteProgram(i, material.values[i]);
    }
}

void setDepthWrites(bool on) { glDepthMask(on ? GL_TRUE : GL_FALSE); }

void beginBackdrop()
{
    // Every fragment lands on the far plane, where only the cleared value still lies; no sprite
    // reaches it (the flat band ends short of it), so the test fails wherever one was drawn.
    glDepthRangef(1.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
}

void endBackdrop()
{
    glDepthRangef(0.0f, 1.0f);
    applyMaterialState(spriteMaterial);
}

void applyMaterialState(const Material& material)
{
    if (material.depthFunc == GL_ALWAYS && !material.depthWrite) {
        glDisable(GL_DEPTH_TEST);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(material.depthFunc);
        glDepthMask(material.depthWrite ? GL_TRUE : GL_FALSE);
    }
    if (material.cullFace == 0) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(material.cullFace);
    }
    switch (material.blendMode) {
    case BlendNone: glDisable(GL_BLEND); break;
    case BlendAlpha: glEnable(GL_BLEND); glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    case BlendAdditive: glEnable(GL_BLEND); glBlendFunc(GL_ONE, GL_ONE); break;
    case BlendPremultiplied: glEnable(GL_BLEND); glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); break;
    default: glEnable(GL_BLEND); break;  // the blend function stays as it was
    }
}

void applyUniform(const UniformRecord& record, const UniformValue& value)
{
    const auto* f = reinterpret_cast<const GLfloat*>(value.payload.data());
    switch (value.type) {
    case kUniformFloat: glUniform1fv(record.location, 1, f); break;
    case kUniformVec2: glUniform2fv(record.location, 1, f); break;
    case kUniformVec3: glUniform3fv(record.location, 1, f); break;
    case kUniformVec4: glUniform4fv(record.location, 1, f); break;
    case kUniformMat4: glUniformMatrix4fv(record.location, 1, GL_FALSE, f); break;
    case kUniformUint: {
        const GLuint v = value.uintValue();
        glUniform1uiv(record.location, 1, &v);
        break;
    }
    case kUniformTexture2D:
        glBindTextureUnit(GLuint(record.unit), value.textureId());
        glBindSampler(GLuint(record.unit), value.samplerId());
        break;
    case kUniformStorageBuffer:
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(record.location), value.uintValue());
        break;
    default: break;  // unset: nothing to send
    }
}

namespace {

// The sprite mode the shader reads from bits 2 and up of "uMirrorFlags"; the loading glass is a
// mode of its own there.
constexpr uint32_t glassShaderMode = 3;

// A texture value for sprites drawn without a texture: name 0 unbinds the unit.
const Texture2D noTexture;

} // namespace

namespace {

// What setUniform does once the name is found: the value is stored; the build that draws the
// sprite is sent what it does not hold yet (useBuild).
void setSpriteValue(int32_t index, const UniformValue& value)
{
    if (index < 0 || size_t(index) >= spriteMaterial.values.size()) return;
    spriteMaterial.values[size_t(index)] = value;
}

// The quad's extent relative to its pivot, and the turn, as the shader receives them.
struct QuadPlacement {
    float minX, minY, width, height;
    float cosA, sinA;
};

QuadPlacement placementOf(const SpriteDraw& sprite)
{
    const double w = sprite.scale.x * sprite.size.x;
    const double h = sprite.scale.y * sprite.size.y;
    const double px = sprite.mirrorX ? 1.0 - sprite.pivot.x : sprite.pivot.x;
    const double py = sprite.pivot.y;
    const double a = sprite.angleDegrees * 3.14159265359 / -180.0;
    return {float(-(px * w)), float(-(py * h)), float(w), float(h), float(std::cos(a)), float(std::sin(a))};
}

// How a sprite's texels land on the pixels of the viewport, when the stored "uViewProjection"
// maps the sprite plane affinely (w the same at every point of it, as for both of the game's
// projections): the first corner's place and each quad edge, per texel, in pixels.
struct TexelFootprint {
    double cornerX, cornerY;      // the quad's first corner, in window pixels
    double uX, uY;                // one texel along the texture's width, in pixels
    double vX, vY;                // one texel along its height
};

std::optional<TexelFootprint> texelFootprint(const SpriteDraw& sprite, const QuadPlacement& q)
{
    const int32_t index = spriteUniforms.viewProjection;
    if (!sprite.texture || sprite.texture->width == 0 || sprite.texture->height == 0) return std::nullopt;
    if (index < 0 || size_t(index) >= spriteMaterial.values.size()) return std::nullopt;
    const UniformValue& value = spriteMaterial.values[size_t(index)];
    if (value.type != kUniformMat4) return std::nullopt;
    const std::array<float, 16> m = value.floats();
    // The shader sets its own z, which never reaches x, y or w.
    if (m[3] != 0.0f || m[7] != 0.0f || !(m[15] > 0.0f)) return std::nullopt;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) return std::nullopt;
    const double w = m[15];
    const double sx = 0.5 * viewport[2] / w, sy = 0.5 * viewport[3] / w;
    // World to window pixels: x' = a x + b y + c, y' = d x + e y + f.
    const double a = m[0] * sx, b = m[4] * sx, c = viewport[0] + (m[12] / w + 1.0) * 0.5 * viewport[2];
    const double d = m[1] * sy, e = m[5] * sy, f = viewport[1] + (m[13] / w + 1.0) * 0.5 * viewport[3];
    const double x0 = sprite.position.x + q.cosA * q.minX - q.sinA * q.minY;
    const double y0 = sprite.position.y + q.sinA * q.minX + q.cosA * q.minY;
    // The quad's edges in the world, one texel long.
    const double ux = q.cosA * q.width / sprite.texture->width, uy = q.sinA * q.width / sprite.texture->width;
    const double vx = -q.sinA * q.height / sprite.texture->height, vy = q.cosA * q.height / sprite.texture->height;
    return TexelFootprint{a * x0 + b * y0 + c, d * x0 + e * y0 + f,
                          a * ux + b * uy,     d * ux + e * uy,
                          a * vx + b * vy,     d * vx + e * vy};
}

// The sampler bound for a sprite: one of the plainer ones where it gives the same colours.
uint32_t samplerFor(const SpriteDraw& sprite, const QuadPlacement& q)
{
    const std::optional<TexelFootprint> t = texelFootprint(sprite, q);
    if (!t) return spriteSampler.id;
    // Far tighter than the filter's weights resolve: the texel centres lie on pixel centres.
    constexpr double kAligned = 1.0 / 1024.0;
    auto within = [](double value, double want) { return std::abs(value - want) < kAligned; };
    auto whole = [&](double value) { return within(value, std::round(value)); };
    const bool texelPerPixel = within(std::abs(t->uX), 1.0) && within(t->uY, 0.0) && within(t->vX, 0.0) &&
                               within(std::abs(t->vY), 1.0) && whole(t->cornerX) && whole(t->cornerY);
    if (texelPerPixel && texelPerPixelSampler.id != 0) return texelPerPixelSampler.id;
    // Texels per pixel: the inverse of the texel-to-pixel map. The level of detail is the log
    // of the longer of its two columns; below 1 every pixel is magnified. The sums of absolute
    // values bound the column lengths and any cheaper estimate of them, and the margin covers
    // the rasterizer's arithmetic.
    const double det = t->uX * t->vY - t->vX * t->uY;
    if (!(std::abs(det) > 0.0)) return spriteSampler.id;
    const double dudx = t->vY / det, dudy = -t->vX / det;
    const double dvdx = -t->uY / det, dvdy = t->uX / det;
    const double rho = std::max(std::abs(dudx) + std::abs(dvdx), std::abs(dudy) + std::abs(dvdy));
    if (rho < 0.98 && magnifiedSampler.id != 0) return magnifiedSampler.id;
    return spriteSampler.id;
}

void drawSpriteNow(const SpriteDraw& sprite)
{
    if (boundMaterial != &spriteMaterial) {
        applyMaterialState(spriteMaterial);
        bindMaterial(spriteMaterial);
    }
    const QuadPlacement q = placementOf(sprite);
    // The shader takes the glass's fill in the uniform that orders every other sprite.
    const uint32_t mode = sprite.glassFill ? glassShaderMode : uint32_t(sprite.spriteMode);
    const double zOffset = sprite.glassFill ? *sprite.glassFill : sprite.zOffset;
    setSpriteValue(spriteUniforms.destMinAndSize, UniformValue::ofVec4(q.minX, q.minY, q.width, q.height));
    setSpriteValue(spriteUniforms.posCosSin,
                   UniformValue::ofVec4(float(sprite.position.x), float(sprite.position.y), q.cosA, q.sinA));
    setSpriteValue(spriteUniforms.mirrorFlags,
                   UniformValue::ofUint(uint32_t(sprite.mirrorX) + 2u * uint32_t(sprite.mirrorY) + 4u * mode));
    setSpriteValue(spriteUniforms.texture,
                   UniformValue::ofTexture2D(sprite.texture ? *sprite.texture : noTexture, spriteSampler));
    setSpriteValue(spriteUniforms.zOffset, UniformValue::ofFloat(float(zOffset)));
    setSpriteValue(spriteUniforms.gammaGainSaturation,
                   UniformValue::ofVec3(float(sprite.gamma), float(sprite.gain), float(sprite.saturation)));
    setSpriteValue(spriteUniforms.tint,
                   UniformValue::ofVec3(float(sprite.tintR), float(sprite.tintG), float(sprite.tintB)));
    useBuild(buildFor(sprite), samplerFor(sprite, q));
    // The quad stays bound after the draw: a run of sprites binds it once (binding the bound
    // vertex array again is no change), where drawMesh would unbind it after every one.
    glBindVertexArray(quadMesh.id);
    glDrawArrays(quadMesh.primitive, 0, GLsizei(quadMesh.vertexCount));
}

} // namespace

void drawSprite(const SpriteDraw& sprite)
{
    if (keepingSprites) {
        keptSprites.push_back(sprite);
        return;
    }
    drawSpriteNow(sprite);
}

bool spriteMayBeVisible(const SpriteDraw& sprite)
{
    const int32_t index = spriteUniforms.viewProjection;
    if (index < 0 || size_t(index) >= spriteMaterial.values.size()) return true;
    const UniformValue& value = spriteMaterial.values[size_t(index)];
    if (value.type != kUniformMat4) return true;
    const std::array<float, 16> m = value.floats();
    const QuadPlacement q = placementOf(sprite);
    // Which side of each edge every corner lies on, in clip space (the shader's own z never
    // moves a corner across one). A margin covers the difference between this arithmetic and
    // the shader's.
    bool allLeft = true, allRight = true, allBelow = true, allAbove = true;
    for (int corner = 0; corner < 4; ++corner) {
        const double lx = q.minX + double(corner & 1) * q.width;
        const double ly = q.minY + double((corner >> 1) & 1) * q.height;
        const double x = sprite.position.x + q.cosA * lx - q.sinA * ly;
        const double y = sprite.position.y + q.sinA * lx + q.cosA * ly;
        const double cx = m[0] * x + m[4] * y + m[12];
        const double cy = m[1] * x + m[5] * y + m[13];
        const double cw = m[3] * x + m[7] * y + m[15];
        if (!(cw > 0.0)) return true;  // behind the eye or degenerate: leave it to the clipper
        const double margin = 1e-3 * cw + 1e-6;
        allLeft = allLeft && cx < -cw - margin;
        allRight = allRight && cx > cw + margin;
        allBelow = allBelow && cy < -cw - margin;
        allAbove = allAbove && cy > cw + margin;
    }
    return !(allLeft || allRight || allBelow || allAbove);
}

void beginReversedSprites()
{
    keptSprites.clear();
    keepingSprites = true;
}

void endReversedSprites()
{
    keepingSprites = false;
    if (keptSprites.empty()) return;
    if (boundMaterial != &spriteMaterial) {
        applyMaterialState(spriteMaterial);
        bindMaterial(spriteMaterial);
    }
    // Only a "less" test with depth writes picks the nearest sprite whatever the order; under
    // any other state the sprites are drawn as they came.
    if (spriteMaterial.depthFunc != GL_LESS || !spriteMaterial.depthWrite) {
        for (const SpriteDraw& sprite : keptSprites) drawSpriteNow(sprite);
        keptSprites.clear();
        return;
    }
    // Last first, equal depth passing: each pixel keeps the first of the nearest sprites.
    glDepthFunc(GL_LEQUAL);
    for (auto it = keptSprites.rbegin(); it != keptSprites.rend(); ++it) drawSpriteNow(*it);
    glDepthFunc(spriteMaterial.depthFunc);
    keptSprites.clear();
}
