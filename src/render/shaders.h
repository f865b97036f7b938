// Shader sources and programs: the include preprocessor, compiling, linking, validating, and
// listing a program's active uniforms and storage blocks into its ProgramBase fields.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/gpu_handles.h"

// The texts of the five stages; an empty text means the program has no such stage.
struct ShaderSources {
    std::string vertex;
    std::string geometry;
    std::string tessControl;
    std::string tessEvaluation;
    std::string fragment;
};

// Preprocessed text by normalised path; one cache per loadShaderSource call.
using SourceCache = std::unordered_map<std::string, std::string>;

// The file's bytes, unchanged. A file that cannot be opened counts as empty (one line on the
// debug output, then a break when a debugger is attached).
std::string readWholeFile(const std::string& path);

// The file at `path` with every `#include "name"` outside comments replaced by the
// preprocessed text of `name`, found in the including file's directory. A file included from
// itself, directly or through others, is left out with one line on the debug output.
std::string loadShaderSource(const std::string& path);
std::string preprocessFile(const std::string& path, SourceCache& cache);

// The text with a "#define NAME" line for each name after its #version line (GLSL wants that
// first), followed by a #line that keeps the driver's line numbers those of the text; a text
// that loadShaderSource returned keeps its files and lines for compile errors.
std::string withDefines(const std::string& text, std::initializer_list<std::string_view> names);

// Compiles one stage; the info log of a failure goes to the debug output. Returns the shader
// name also after a failure.
uint32_t compileShader(const std::string& text, uint32_t stage);
// Links and validates; logs failures the same way. The shaders stay attached.
uint32_t linkProgram(std::vector<uint32_t> shaders);
// Appends the active resources of GL_UNIFORM or GL_SHADER_STORAGE_BLOCK to the program.
void listResources(ProgramBase& program, uint32_t programInterface);
