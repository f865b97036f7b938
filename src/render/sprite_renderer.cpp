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

    spriteSampler = Sampler::create();
    spriteSampler.setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    spriteSampler.setMinFilter(GL_LINEAR_MIPMAP_LINEAR);
    spriteSampler.setMagFilter(GL_LINEAR);
}

void releaseSpriteRenderer()
{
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

void drawSprite(const SpriteDraw& sprite)
{
    if (boundMaterial != &spriteMaterial) {
        applyMaterialState(spriteMaterial);
        bindMaterial(spriteMaterial);
    }
    const double w = sprite.scale.x * sprite.size.x;
    const double h = sprite.scale.y * sprite.size.y;
    const double px = sprite.mirrorX ? 1.0 - sprite.pivot.x : sprite.pivot.x;
    const double py = sprite.pivot.y;
    const double a = sprite.angleDegrees * 3.14159265359 / -180.0;
    // The shader takes the glass's fill in the uniform that orders every other sprite.
    const uint32_t mode = sprite.glassFill ? glassShaderMode : uint32_t(sprite.spriteMode);
    const double zOffset = sprite.glassFill ? *sprite.glassFill : sprite.zOffset;
    setUniform("uDestMinAndSize",
               UniformValue::ofVec4(float(-(px * w)), float(-(py * h)), float(w), float(h)));
    setUniform("uPosCosSin", UniformValue::ofVec4(float(sprite.position.x), float(sprite.position.y),
                                                  float(std::cos(a)), float(std::sin(a))));
    setUniform("uMirrorFlags",
               UniformValue::ofUint(uint32_t(sprite.mirrorX) + 2u * uint32_t(sprite.mirrorY) + 4u * mode));
    setUniform("uTexture", UniformValue::ofTexture2D(sprite.texture ? *sprite.texture : noTexture, spriteSampler));
    setUniform("zOffset", UniformValue::ofFloat(float(zOffset)));
    setUniform("uGammaGainSaturation",
               UniformValue::ofVec3(float(sprite.gamma), float(sprite.gain), float(sprite.saturation)));
    setUniform("uTint", UniformValue::ofVec3(float(sprite.tintR), float(sprite.tintG), float(sprite.tintB)));
    drawMesh(quadMesh);
}
