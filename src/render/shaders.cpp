// Shader loading: the include preprocessor (comments hide directives, one cache per load, a
// file included several times is read once), compiling, linking and validating with the logs
// on the debug output channel, and the listing of a program's active resources.
#include "render/shaders.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <regex>
#include <string_view>

#include "data/json5_reader.h"
#include "data/message_text.h"
#include "platform/gl.h"
#include "platform/platform.h"

namespace {

constexpr std::string_view kIncludeDirective = "#include \"";

void reportProblem(const std::string& line)
{
    if (platform.debugOutput) platform.debugOutput(line);
    if (platform.debugBreak) platform.debugBreak();
}

// Where the lines of a preprocessed text come from: from its line `firstLine` on, the lines of
// `file` from `fileLine` on (both counted from 1). The last segment that starts at or before a
// line names it. The driver's compile log counts lines of the whole expanded text; this turns
// them back into lines of the files a person edits.
struct LineOrigin {
    size_t firstLine;
    std::string file;
    size_t fileLine;
};
using LineMap = std::vector<LineOrigin>;
// What one load keeps beside its SourceCache: the files being included, outermost first; the
// line map of each file preprocessed, by the same normalised path; and the bytes of text the
// load has made, all files together.
struct Load {
    std::vector<std::string> including;
    std::unordered_map<std::string, LineMap> maps;
    size_t expandedBytes = 0;
    bool reportedTooLarge = false;
};

// The line maps of the texts loadShaderSource gave out, by text, for compileShader's messages.
std::unordered_map<std::string, LineMap> loadedTextOrigins;
// The file each compiled shader came from (its top-level file), for the link messages.
std::unordered_map<GLuint, std::string> shaderFiles;

size_t countLines(std::string_view text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// Far more segments than any real shader has; a hostile include tree gets its lines named less
// precisely beyond this rather than a map without bound.
constexpr size_t maxLineOrigins = 100000;

// Appends a segment. One that starts on the same line as the last replaces it (only the last
// counts for that line), so files included empty leave nothing behind.
void addOrigin(LineMap& map, LineOrigin origin)
{
    if (!map.empty() && map.back().firstLine == origin.firstLine) map.back() = std::move(origin);
    else if (map.size() < maxLineOrigins) map.push_back(std::move(origin));
}

// The name a file is cached and compared under: `path` with "." and ".." folded.
std::string normalisedPath(const std::string& path)
{
    return std::filesystem::path(path).lexically_normal().generic_string();
}

// The file's bytes. A folder, a file that fails to read or one beyond the data-file limit
// counts as a file that cannot be opened: one line, naming the file that includes it if any.
std::string readShaderFile(const std::string& path, const std::string& includedBy)
{
    std::string text;
    std::string why;
    if (!readFileBytes(path, text, &why)) {
        const std::string by = includedBy.empty() ? "" : " (included by " + clipped(includedBy) + ")";
        reportProblem("korvantide: shader file " + clipped(path) + by + ": " + why + "; read as empty\n");
        return {};
    }
    return text;
}

std::string preprocessWithStack(const std::string& path, SourceCache& cache,
                                Load& load)
{
    const std::string key = normalisedPath(path);
    if (auto cached = cache.find(key); cached != cache.end()) return cached->second;

    std::vector<std::string>& including = load.including;
    const std::string source = readShaderFile(path, including.empty() ? std::string() : including.back());
    including.push_back(key);
    // "." for a file in the working directory, so that `#include ""` names that folder.
    std::filesystem::path directory = std::filesystem::path(key).parent_path();
    if (directory.empty()) directory = ".";
    std::string out;
    out.reserve(source.size());
    size_t scan = 0;
    size_t copied = 0;
    const size_t n = source.size();
    // The line of `out` that the next byte lands on, and the source's line at `copied`.
    LineMap map;
    size_t outLine = 1;
    size_t sourceLine = 1;
    auto copySource = [&](size_t end) {
        const std::string_view piece(source.data() + copied, end - copied);
        addOrigin(map, {outLine, key, sourceLine});
        outLine += countLines(piece);
        sourceLine += countLines(piece);
        out.append(piece);
    };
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
            copySource(scan);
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
            const std::string text = preprocessWithStack(included, cache, load);
            // Files that include others several times over multiply their text with every level
            // (each level cached): past the data-file limit for the whole load, the rest is left
            // out instead of exhausting memory.
            if (load.expandedBytes + out.size() + text.size() > dataFileMaxBytes) {
                if (!load.reportedTooLarge)
                    reportProblem("korvantide: shader file " + clipped(key) + ": its includes expand past " +
                                  std::to_string(dataFileMaxBytes >> 20) + " MiB; the rest of them are left out\n");
                load.reportedTooLarge = true;
                continue;
            }
            if (auto inner = load.maps.find(includedKey); inner != load.maps.end()) {
                for (const LineOrigin& origin : inner->second)
                    addOrigin(map, {outLine + origin.firstLine - 1, origin.file, origin.fileLine});
            } else {
                // Cached by an earlier call without its map: counted as one file.
                addOrigin(map, {outLine, includedKey, 1});
            }
            outLine += countLines(text);
            out += text;
        } else {
            ++scan;
        }
    }
    copySource(n);
    including.pop_back();
    load.expandedBytes += out.size();
    cache[key] = out;
    load.maps[key] = std::move(map);
    return out;
}

// The file and line that line `line` of a loaded text comes from; false when the text was not
// loaded from files.
bool originOf(const std::string& text, size_t line, std::string& file, size_t& fileLine)
{
    auto entry = loadedTextOrigins.find(text);
    if (entry == loadedTextOrigins.end()) return false;
    const LineOrigin* found = nullptr;
    for (const LineOrigin& origin : entry->second)
        if (origin.firstLine <= line) found = &origin;
    if (!found) return false;
    file = found->file;
    fileLine = found->fileLine + (line - found->firstLine);
    return true;
}

const char* stageName(uint32_t stage)
{
    switch (stage) {
    case GL_VERTEX_SHADER: return "vertex";
    case GL_GEOMETRY_SHADER: return "geometry";
    case GL_TESS_CONTROL_SHADER: return "tessellation control";
    case GL_TESS_EVALUATION_SHADER: return "tessellation evaluation";
    case GL_FRAGMENT_SHADER: return "fragment";
    default: return "unknown-stage";
    }
}

// The lines of a driver's info log, blank ones left out. Mesa writes some messages without a
// line break between them ("...shadererror: linking..."): a message that starts right after a
// letter is split off as a line of its own.
std::vector<std::string> logLines(std::string_view log)
{
    std::vector<std::string> lines;
    while (!log.empty()) {
        const size_t end = log.find('\n');
        std::string_view line = log.substr(0, end);
        log = end == std::string_view::npos ? std::string_view() : log.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        for (;;) {
            size_t split = std::string_view::npos;
            for (std::string_view word : {"error: ", "warning: "}) {
                for (size_t at = line.find(word, 1); at != std::string_view::npos; at = line.find(word, at + 1)) {
                    if (std::isalnum(static_cast<unsigned char>(line[at - 1]))) {
                        split = std::min(split, at);
                        break;
                    }
                }
            }
            if (split == std::string_view::npos) break;
            lines.emplace_back(line.substr(0, split));
            line = line.substr(split);
        }
        if (line.find_first_not_of(" \t") != std::string_view::npos) lines.emplace_back(line);
    }
    return lines;
}

// Each line of a driver's info log as a message line of its own after `prefix`, reported at
// once (one break into an attached debugger).
void reportLog(const std::string& prefix, const char* log)
{
    std::string report;
    for (const std::string& line : logLines(log)) report += prefix + line + "\n";
    if (report.empty()) report = prefix + "the driver gives no reason\n";
    reportProblem(report);
}

} // namespace

std::string readWholeFile(const std::string& path) { return readShaderFile(path, ""); }

std::string preprocessFile(const std::string& path, SourceCache& cache)
{
    Load load;
    return preprocessWithStack(path, cache, load);
}

std::string loadShaderSource(const std::string& path)
{
    SourceCache cache;
    Load load;
    std::string text = preprocessWithStack(path, cache, load);
    loadedTextOrigins[text] = std::move(load.maps[normalisedPath(path)]);
    return text;
}

std::string withDefines(const std::string& text, std::initializer_list<std::string_view> names)
{
    // GLSL wants #version before anything else, so the defines follow it; "#line" gives the
    // next line the number it has in the text, so the driver's line numbers stay the text's.
    size_t insertAt = 0;
    int nextLine = 1;
    if (text.starts_with("#version")) {
        const size_t end = text.find('\n');
        insertAt = end == std::string::npos ? text.size() : end + 1;
        nextLine = 2;
    }
    std::string defines = insertAt == text.size() && !text.empty() && text.back() != '\n' ? "\n" : "";
    for (std::string_view name : names) defines += "#define " + std::string(name) + "\n";
    defines += "#line " + std::to_string(nextLine) + "\n";
    std::string out = text;
    out.insert(insertAt, defines);
    if (auto origin = loadedTextOrigins.find(text); origin != loadedTextOrigins.end())
        loadedTextOrigins[out] = origin->second;
    return out;
}

uint32_t compileShader(const std::string& text, uint32_t stage)
{
    const GLuint shader = glCreateShader(stage);
    const GLchar* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    std::string file;
    size_t fileLine = 0;
    const bool fromFiles = originOf(text, 1, file, fileLine);
    if (fromFiles) shaderFiles[shader] = file;
    if (ok) return shader;

    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    const std::string failed = std::string(stageName(stage)) + " shader compile failed: ";
    if (!fromFiles) {
        reportLog("korvantide: " + failed, log);
        return shader;
    }
    // Log lines that start with the driver's place of the error (Mesa "0:12(5): ", NVIDIA
    // "0(12) : ", AMD "ERROR: 0:12: ") get the file and line it lies in instead.
    static const std::regex places[] = {
        std::regex(R"(^()\d+:(\d+)\((\d+)\): (.*)$)"),
        std::regex(R"(^()\d+\((\d+)\)() : (.*)$)"),
        std::regex(R"(^(\w+: )\d+:(\d+)():? (.*)$)"),
    };
    std::string report;
    for (std::string line : logLines(log)) {
        std::string where = clipped(file);
        std::smatch match;
        for (const std::regex& place : places) {
            if (!std::regex_match(line, match, place)) continue;
            std::string lineFile;
            size_t lineInFile = 0;
            size_t driverLine = 0;
            const std::string digits = match[2].str();
            std::from_chars(digits.data(), digits.data() + digits.size(), driverLine);
            if (originOf(text, driverLine, lineFile, lineInFile)) {
                where = clipped(lineFile) + ":" + std::to_string(lineInFile);
                if (match[3].length() > 0) where += ":" + match[3].str();
                if (lineFile != file) where += " (included by " + clipped(file) + ")";
                line = match[1].str() + match[4].str();
            }
            break;
        }
        report += "korvantide: shader " + where + ": " + failed + line + "\n";
    }
    if (report.empty()) report = "korvantide: shader " + clipped(file) + ": " + failed + "the driver gives no reason\n";
    reportProblem(report);
    return shader;
}

uint32_t linkProgram(std::vector<uint32_t> shaders)
{
    const GLuint program = glCreateProgram();
    for (uint32_t shader : shaders) glAttachShader(program, shader);
    glLinkProgram(program);
    // The program is named by the files of its shaders, where they came from files.
    std::string files;
    for (uint32_t shader : shaders) {
        auto file = shaderFiles.find(shader);
        if (file == shaderFiles.end()) continue;
        files += (files.empty() ? "" : ", ") + clipped(file->second);
    }
    const std::string name = "korvantide: shader program" + (files.empty() ? std::string() : " (" + files + ")");
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    char log[1024] = {};
    if (!ok) {
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        reportLog(name + ": link failed: ", log);
    }
    glValidateProgram(program);
    glGetProgramiv(program, GL_VALIDATE_STATUS, &ok);
    if (!ok) {
        log[0] = '\0';
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        reportLog(name + ": validation failed: ", log);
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
