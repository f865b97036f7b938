// The sprite renderer: set-up and release of its program, material, quad and sampler, uniform
// values by name with their type rules, material binding and state, and drawSprite.
#include "render/sprite_renderer.h"

#include <cmath>
#include <cstring>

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

    spriteSampler = Sampler::create();
    spriteSampler.setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    spriteSampler.setMinFilter(GL_LINEAR_MIPMAP_LINEAR);
    spriteSampler.setMagFilter(GL_LINEAR);
}

void releaseSpriteRenderer()
{
    spriteUniforms = {};
    keepingSprites = false;
    keptSprites.clear();
    spriteProgram.release();
    quadMesh.release();
    spriteSampler.release();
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
    if (boundMaterial == &spriteMaterial) applyUniform(record, value);
    return true;
}

void bindMaterial(MaterialBase& material)
{
    if (boundMaterial == &material) return;
    ProgramBase* program = material.getProgram();
    if (program != boundProgram) {
        glUseProgram(program->id);
        boundProgram = program;
        boundMaterial = nullptr;
        for (const UniformRecord& record : program->uniforms)
            if (record.unit != -1) glUniform1i(record.location, record.unit);
    }
    boundMaterial = &material;
    const size_t count = std::min(material.values.size(), program->uniforms.size());
    for (size_t i = 0; i < count; ++i)
        if (material.values[i].type != 0) applyUniform(program->uniforms[i], material.values[i]);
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

// What setUniform does once the name is found: the value is stored, and sent at once when the
// material is bound. A value equal to the stored one is already in the program then.
void setSpriteValue(int32_t index, const UniformValue& value)
{
    if (index < 0 || size_t(index) >= spriteMaterial.values.size()) return;
    UniformValue& stored = spriteMaterial.values[size_t(index)];
    const bool bound = boundMaterial == &spriteMaterial;
    if (bound && stored.type == value.type && stored.payload == value.payload) return;
    stored = value;
    if (bound) applyUniform(spriteProgram.uniforms[size_t(index)], value);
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
