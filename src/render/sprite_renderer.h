// The sprite renderer: program, material, quad and sampler; everything on screen is drawn
// through drawSprite, and the screens set "uViewProjection" through setUniform.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "render/gpu_handles.h"

// The GL type enums a UniformValue can carry (0 means unset).
inline constexpr uint32_t kUniformFloat = 0x1406;          // GL_FLOAT
inline constexpr uint32_t kUniformVec2 = 0x8B50;           // GL_FLOAT_VEC2
inline constexpr uint32_t kUniformVec3 = 0x8B51;           // GL_FLOAT_VEC3
inline constexpr uint32_t kUniformVec4 = 0x8B52;           // GL_FLOAT_VEC4
inline constexpr uint32_t kUniformMat4 = 0x8B5C;           // GL_FLOAT_MAT4
inline constexpr uint32_t kUniformUint = 0x1405;           // GL_UNSIGNED_INT
inline constexpr uint32_t kUniformTexture2D = 0x0DE1;      // GL_TEXTURE_2D
inline constexpr uint32_t kUniformStorageBuffer = 0x90D2;  // GL_SHADER_STORAGE_BUFFER

// A value for any uniform type the renderer sets: 64 payload bytes laid out by `type`. A 2D
// texture value keeps the texture's and the sampler's names (not references), so a value
// stored in the material stays safe when the Texture2D it came from is destroyed.
struct UniformValue {
    alignas(8) std::array<uint8_t, 64> payload{};
    uint32_t type = 0;

    static UniformValue ofFloat(float v);
    static UniformValue ofVec2(float x, float y);
    static UniformValue ofVec3(float x, float y, float z);
    static UniformValue ofVec4(float x, float y, float z, float w);
    // 16 floats, column by column.
    static UniformValue ofMat4(const std::array<float, 16>& columnMajor);
    static UniformValue ofUint(uint32_t v);
    static UniformValue ofTexture2D(const Texture2D& texture, const Sampler& sampler);
    static UniformValue ofStorageBuffer(const HandleBase& buffer);

    // Reading the payload back (tests, tools): floats, the uint, the texture and sampler names.
    std::array<float, 16> floats() const;
    uint32_t uintValue() const;
    uint32_t textureId() const;
    uint32_t samplerId() const;
};

// Colour blending of a material.
enum BlendMode : uint32_t { BlendNone = 0, BlendAlpha = 1, BlendAdditive = 2, BlendPremultiplied = 3 };

// The root of materials: one value slot per resource record of its program (same index).
class MaterialBase {
public:
    std::vector<UniformValue> values;

    virtual ProgramBase* getProgram() = 0;

protected:
    MaterialBase() = default;
    MaterialBase(const MaterialBase&) = default;
    MaterialBase& operator=(const MaterialBase&) = default;
    ~MaterialBase() = default;
};

// A material with its fixed state: blending, depth test and writes, culling.
class Material : public MaterialBase {
public:
    Program* program = nullptr;
    uint32_t blendMode = BlendNone;
    uint32_t depthFunc = 0x0201;  // GL_LESS
    bool depthWrite = true;
    uint32_t cullFace = 0x0405;   // GL_BACK; 0 means no culling

    ProgramBase* getProgram() override { return program; }
};

// The renderer's objects, one of each for the process.
extern Program spriteProgram;
extern Material spriteMaterial;
extern Mesh quadMesh;
extern Sampler spriteSampler;

// Start-up (GL context current): quad, program from "drawable_basic.vert" and
// "drawable_basic.frag" in the working directory, material, sampler.
void setupSpriteRenderer();
// Shutdown: releases the program, the quad and the sampler, in that order.
void releaseSpriteRenderer();

// Sets a value of the sprite material by uniform name. False, changing nothing, when the
// program does not list the name or the value's type does not fit the uniform (a 2D texture
// fits a sampler2D or image2D uniform; every other type must match exactly). Sent at once
// when the material is bound, otherwise when it next becomes bound.
bool setUniform(std::string_view name, const UniformValue& value);

// Makes a material current: its program (with the sampler units) when not already current,
// then every stored value.
void bindMaterial(MaterialBase& material);

// Applies a material's depth, culling and blending state.
void applyMaterialState(const Material& material);

// Switches depth writes on or off, leaving the bound material's other state as it is.
void setDepthWrites(bool on);

// Between these two, sprites are drawn as a backdrop behind everything drawn since the depth
// buffer was cleared: they fill only the pixels that nothing else has covered, and write no
// depth. Drawn last, a backdrop gives the same picture as when it is drawn first without depth
// writes (every sprite is opaque where it draws), but the pixels hidden behind the scene are
// never shaded. The sprite material must be bound; the end restores its depth state.
void beginBackdrop();
void endBackdrop();

// Sends one value to the current program as the record describes.
void applyUniform(const UniformRecord& record, const UniformValue& value);

// How the shader places and orders a sprite: standing in the world, lying flat on the ground
// behind the standing ones, or in the interface layer in front of everything.
enum class SpriteMode : uint32_t {
    Normal = 0,
    Flat = 1,
    UI = 2,
};

// One sprite to draw. The defaults are a plain sprite: the texture's own colours, upright
// (texture rows run downwards, hence mirrorY), its pivot at its centre, unscaled and unturned.
struct SpriteDraw {
    const Texture2D* texture = nullptr;  // none: drawn with no texture bound
    bool mirrorX = false;
    bool mirrorY = true;
    SpriteMode spriteMode = SpriteMode::Normal;
    double gamma = 1.0;
    double gain = 1.0;
    double saturation = 1.0;
    double tintR = 1.0;
    double tintG = 1.0;
    double tintB = 1.0;
    Vec2 position{0.0, 0.0};
    Vec2 size{1.0, 1.0};
    Vec2 pivot{0.5, 0.5};  // a fraction of the size, mirrored in x with mirrorX
    Vec2 scale{1.0, 1.0};
    double angleDegrees = 0.0;  // positive turns clockwise on screen
    // Standing sprites: moves the sprite towards the viewer. Flat and interface sprites: the
    // order within their layer (larger is nearer).
    double zOffset = 0.0;
    // The loading glass: set, the sprite is drawn in the interface layer as the glass filled up
    // to this fraction (0 empty, 1 full), and spriteMode and zOffset are not used.
    std::optional<double> glassFill = std::nullopt;
};

// Draws one sprite: the quad of size × scale with its pivot at position, turned by
// angleDegrees, mirrored by its texture coordinates. Between beginReversedSprites and
// endReversedSprites it is kept instead and drawn at the end.
void drawSprite(const SpriteDraw& sprite);

// Whether any of the sprite's quad can land in the view of the stored "uViewProjection":
// false only when the quad lies wholly beyond one edge of it. World objects skip the sprites it
// rules out (most of the beach lies out of sight); drawSprite itself draws whatever it is given.
bool spriteMayBeVisible(const SpriteDraw& sprite);

// The sprites drawn between these two are kept and drawn by endReversedSprites, last first,
// with the depth test passing on equal depth as well. Each sprite has one depth over its whole
// quad and is opaque where it draws, so every pixel shows the same sprite as when they are
// drawn in order with the material's "less": the nearest, and of equal ones the first. Drawn
// nearest first, the pixels behind are rejected by the depth test before they are shaded. The
// kept sprites' textures must live until the end; nothing else may draw or change the
// renderer's values in between.
void beginReversedSprites();
void endReversedSprites();
