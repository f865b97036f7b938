// Shader loading: the include preprocessor (comments hide directives, one cache per load, a
// file included several times is read once), compiling, linking and validating with the logs
// on the debug output channel, and the listing of a program's active resources.
#include "render/shaders.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/gl.h"
#include "platform/platform.h"

namespace {

constexpr std::string_view kIncludeDirective = "#include \"";

void reportProblem(const std::string& line)
{
    if (platform.debugOutput) platform.debugOutput(line);
    if (platform.debugBreak) platform.debugBreak();
}

// The name a file is cached and compared under: `path` with "." and ".." folded.
std::string normalisedPath(const std::string& path)
{
    return std::filesystem::path(path).lexically_normal().generic_string();
}

std::string preprocessWithStack(const std::string& path, SourceCache& cache,
                                std::vector<std::string>& including)
{
    const std::string key = normalisedPath(path);
    if (auto cached = cache.find(key); cached != cache.end()) return cached->second;

    const std::string source = readWholeFile(path);
    including.push_back(key);
    const std::filesystem::path directory = std::filesystem::path(key).parent_path();
    std::string out;
    out.reserve(source.size());
    size_t scan = 0;
    size_t copied = 0;
    const size_t n = source.size();
    while (scan < n) {
        const std::string_view rest(source.data() + scan, n - scan);
        if (rest.starts_with("/*")) {
            const size_t close = source.find("*/", scan + 2);
            if (close == std::string::npos) break;  // runs to the end of the file
            scan = close + 2;
        } else if (rest.starts_with("//")) {
            const size_t end = source.find_first_of("\n\r", scan + 2);
            if (end == std::string::npos) break;
            scan = end;
        } else if (rest.starts_with(kIncludeDirective)) {
            const size_t nameStart = scan + kIncludeDirective.size();
            // The name must close on the directive's own line; otherwise it is plain text.
            const size_t close = source.find_first_of("\"\n\r", nameStart);
            if (close == std::string::npos || source[close] != '"') {
                ++scan;
                continue;
            }
            out.append(source, copied, scan - copied);
            const std::string name = source.substr(nameStart, close - nameStart);
            copied = scan = close + 1;
            const std::string included = (directory / name).generic_string();
            const std::string includedKey = normalisedPath(included);
            if (std::find(including.begin(), including.end(), includedKey) != including.end()) {
                if (platform.debugOutput)
                    platform.debugOutput("shader include cycle: " + key + " includes " +
                                         includedKey + " again; left out\n");
                continue;
            }
            out += preprocessWithStack(included, cache, including);
        } else {
            ++scan;
        }
    }
    out.append(source, copied, std::string::npos);
    including.pop_back();
    cache[key] = out;
    return out;
}

} // namespace

std::string readWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        reportProblem("cannot open shader file " + path + "\n");
        return {};
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    std::string text(size > 0 ? size_t(size) : 0, '\0');
    file.seekg(0, std::ios::beg);
    file.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(file.gcount()));
    return text;
}

std::string preprocessFile(const std::string& path, SourceCache& cache)
{
    std::vector<std::string> including;
    return preprocessWithStack(path, cache, including);
}

std::string loadShaderSource(const std::string& path)
{
    SourceCache cache;
    return preprocessFile(path, cache);
}

uint32_t compileShader(const std::string& text, uint32_t stage)
{
    const GLuint shader = glCreateShader(stage);
    const GLchar* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        reportProblem(std::string("shader compile failed:\n") + log);
    }
    return shader;
}

uint32_t linkProgram(std::vector<uint32_t> shaders)
{
    const GLuint program = glCreateProgram();
    for (uint32_t shader : shaders) glAttachShader(program, shader);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    char log[1024] = {};
    if (!ok) {
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        reportProblem(std::string("shader program link failed:\n") + log);
    }
    glValidateProgram(program);
    glGetProgramiv(program, GL_VALIDATE_STATUS, &ok);
    if (!ok) {
        log[0] = '\0';
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        reportProblem(std::string("shader program validation failed:\n") + log);
    }
    return program;
}

namespace {

// The 40 sampler and 33 image types of OpenGL 4.5: their value is a texture or image unit.
bool isOpaqueType(GLenum type)
{
    switch (type) {
    case GL_SAMPLER_1D: case GL_SAMPLER_2D: case GL_SAMPLER_3D: case GL_SAMPLER_CUBE:
    case GL_SAMPLER_1D_SHADOW: case GL_SAMPLER_2D_SHADOW: case GL_SAMPLER_1D_ARRAY:
    case GL_SAMPLER_2D_ARRAY: case GL_SAMPLER_1D_ARRAY_SHADOW: case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_SAMPLER_2D_MULTISAMPLE: case GL_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_SAMPLER_CUBE_SHADOW: case GL_SAMPLER_BUFFER: case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_RECT_SHADOW: case GL_SAMPLER_CUBE_MAP_ARRAY:
    case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
    case GL_INT_SAMPLER_1D: case GL_INT_SAMPLER_2D: case GL_INT_SAMPLER_3D:
    case GL_INT_SAMPLER_CUBE: case GL_INT_SAMPLER_1D_ARRAY: case GL_INT_SAMPLER_2D_ARRAY:
    case GL_INT_SAMPLER_2D_MULTISAMPLE: case GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY:
    case GL_INT_SAMPLER_BUFFER: case GL_INT_SAMPLER_2D_RECT: case GL_INT_SAMPLER_CUBE_MAP_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_1D: case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_3D: case GL_UNSIGNED_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_1D_ARRAY: case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE:
    case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY: case GL_UNSIGNED_INT_SAMPLER_BUFFER:
    case GL_UNSIGNED_INT_SAMPLER_2D_RECT: case GL_UNSIGNED_INT_SAMPLER_CUBE_MAP_ARRAY:
        return true;
    default:
        // The image types are one contiguous range of enums.
        return type >= GL_IMAGE_1D && type <= GL_UNSIGNED_INT_IMAGE_2D_MULTISAMPLE_ARRAY;
    }
}

} // namespace

void listResources(ProgramBase& program, uint32_t programInterface)
{
    const bool uniforms = programInterface == GL_UNIFORM;
    const GLenum uniformProps[] = {GL_NAME_LENGTH, GL_LOCATION, GL_TYPE, GL_ARRAY_SIZE};
    const GLenum blockProps[] = {GL_NAME_LENGTH, GL_BUFFER_BINDING};
    const GLenum* props = uniforms ? uniformProps : blockProps;
    const GLsizei propCount = uniforms ? 4 : 2;

    GLint count = 0;
    glGetProgramInterfaceiv(program.id, programInterface, GL_ACTIVE_RESOURCES, &count);
    for (GLint index = 0; index < count; ++index) {
        GLint values[4] = {0, -1, 0, 0};
        glGetProgramResourceiv(program.id, programInterface, GLuint(index), propCount, props,
                               propCount, nullptr, values);
        std::string name(size_t(std::max(values[0], 1)), '\0');
        glGetProgramResourceName(program.id, programInterface, GLuint(index), GLsizei(name.size()),
                                 nullptr, name.data());
        name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));

        UniformRecord record;
        record.location = values[1];
        if (uniforms) {
            record.type = uint32_t(values[2]);
            if (isOpaqueType(record.type) && record.location >= 0) {
                GLint unit = 0;
                glGetUniformiv(program.id, record.location, &unit);
                record.unit = unit;
            }
        } else {
            record.type = GL_SHADER_STORAGE_BUFFER;
        }
        program.uniformIndexByName[name] = uint32_t(program.uniforms.size());
        program.uniforms.push_back(record);
    }
}

Program::Program(const ShaderSources& sources)
{
    const std::pair<const std::string*, GLenum> stages[] = {
        {&sources.vertex, GL_VERTEX_SHADER},
        {&sources.geometry, GL_GEOMETRY_SHADER},
        {&sources.tessControl, GL_TESS_CONTROL_SHADER},
        {&sources.tessEvaluation, GL_TESS_EVALUATION_SHADER},
        {&sources.fragment, GL_FRAGMENT_SHADER},
    };
    std::vector<uint32_t> shaders;
    for (const auto& [text, stage] : stages)
        if (!text->empty()) shaders.push_back(compileShader(*text, stage));
    id = linkProgram(std::move(shaders));
    listResources(*this, GL_UNIFORM);
    listResources(*this, GL_SHADER_STORAGE_BLOCK);
}
