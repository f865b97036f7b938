// GPU resource handles: small copyable values that name one OpenGL object (texture, vertex
// array, sampler, program). Copying a handle copies the name; only an explicit release()
// deletes the object, so destructors never touch the GPU and handles can be built, copied and
// compared without a GL context (tests and tools rely on that). Also the renderer's binding
// state and drawMesh.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The GL enum values the handles store, spelled out so that this header needs no GL header.
inline constexpr uint32_t kFormatBc1Rgba = 0x83F1;        // GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
inline constexpr uint32_t kFormatRgba8 = 0x8058;          // GL_RGBA8
inline constexpr uint32_t kPrimitiveTriangleStrip = 0x0005;

// The root of the handle classes: the OpenGL object name (0: names nothing) and the one
// virtual operation that deletes the object.
class HandleBase {
public:
    uint32_t id = 0;

    virtual void release() = 0;

protected:
    HandleBase() = default;
    explicit HandleBase(uint32_t name) : id(name) {}
    HandleBase(const HandleBase&) = default;
    HandleBase& operator=(const HandleBase&) = default;
    ~HandleBase() = default;
};

// A 2D texture with immutable storage. Made from a DDS file by Texture2D(path) (dds.h); the
// other constructors only fill the fields, for copies and for tests without a GPU.
class Texture2D : public HandleBase {
public:
    uint32_t internalFormat = kFormatBc1Rgba;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t levels = 0;
    // Every texel of every level has full alpha: the sprite shader needs no alpha test for it.
    bool opaque = false;

    Texture2D() = default;
    Texture2D(uint32_t name, uint32_t format, uint32_t widthTexels, uint32_t heightTexels,
              uint8_t levelCount)
        : HandleBase(name), internalFormat(format), width(widthTexels), height(heightTexels),
          levels(levelCount) {}
    // Reads the DDS file and uploads its complete BC1 levels, decoded to RGBA8. A missing or damaged
    // file, or one whose data holds no complete level, gives id 0 (an absent image).
    explicit Texture2D(const std::string& path);

    // Deletes the texture and sets id to 0. Other copies keep the stale name.
    void release() override;
};

// A vertex array with its draw parameters; indexType 0 means no index buffer.
class Mesh : public HandleBase {
public:
    uint32_t primitive = kPrimitiveTriangleStrip;
    uint32_t vertexCount = 0;
    uint32_t indexType = 0;

    Mesh() = default;
    Mesh(uint32_t name, uint32_t primitiveType, uint32_t count, uint32_t indices)
        : HandleBase(name), primitive(primitiveType), vertexCount(count), indexType(indices) {}

    void release() override;
};

// A sampler object. The field defaults are OpenGL's own initial sampler state, so creating
// one sends none of them.
class Sampler : public HandleBase {
public:
    uint32_t minFilter = 0x2702;  // GL_NEAREST_MIPMAP_LINEAR
    uint32_t magFilter = 0x2601;  // GL_LINEAR
    uint32_t wrapS = 0x2901;      // GL_REPEAT
    uint32_t wrapT = 0x2901;
    uint32_t wrapR = 0x2901;

    Sampler() = default;

    // Creates one sampler object (needs the GL context).
    static Sampler create();
    void setWrap(uint32_t s, uint32_t t, uint32_t r);
    void setMinFilter(uint32_t filter);
    void setMagFilter(uint32_t filter);
    void release() override;
};

// One active uniform or shader storage block of a linked program. location is the binding
// index for a storage block; unit is the texture/image unit of an opaque uniform, else -1.
struct UniformRecord {
    int32_t location = -1;
    uint32_t type = 0;
    int32_t unit = -1;
};

// Hashing that lets the uniform map be searched with a string_view, without building a
// std::string per lookup (drawSprite looks up seven names per sprite).
struct UniformNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class MaterialBase;

// A linked program with the list of its active resources, by the names OpenGL reports.
class ProgramBase : public HandleBase {
public:
    std::unordered_map<std::string, uint32_t, UniformNameHash, std::equal_to<>> uniformIndexByName;
    std::vector<UniformRecord> uniforms;

    // Index into uniforms of a name, or -1 when the program does not list it.
    int32_t findUniform(std::string_view name) const
    {
        auto it = uniformIndexByName.find(name);
        return it == uniformIndexByName.end() ? -1 : int32_t(it->second);
    }

    // When this is the bound program, unbinds it and clears boundProgram and boundMaterial;
    // then deletes the program and sets id to 0.
    void release() override;

protected:
    ProgramBase() = default;
};

struct ShaderSources;  // render/shaders.h

// The program built from shader sources (render/shaders.h). A default one (id 0) can exist
// before the GL context; the real one is built later and moved into it.
class Program : public ProgramBase {
public:
    Program() = default;
    explicit Program(const ShaderSources& sources);
};

// The renderer's binding state: the program last made current by material binding, and the
// material whose program, values and sampler units are known to be current.
extern ProgramBase* boundProgram;
extern MaterialBase* boundMaterial;

// Binds the mesh's vertex array, draws it (arrays from vertex 0, or elements from offset 0
// when indexType is set), then binds vertex array 0.
void drawMesh(const Mesh& mesh);
