// The shader include preprocessor: which directives expand, which pass through as text,
// directory-relative names, one read per file per load, cycles and unclosed quotes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "data/json5_reader.h"
#include "platform/platform.h"
#include "render/shaders.h"
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string debugLines;
void captureDebug(std::string_view text) { debugLines += text; }
void noBreak() {}

class ShaderPreprocessor : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("korvantide_pp_" + std::to_string(::getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()
                                                  ->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        saved = platform;
        platform.debugOutput = captureDebug;
        platform.debugBreak = noBreak;
        debugLines.clear();
    }
    void TearDown() override
    {
        platform = saved;
        fs::remove_all(dir);
    }
    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path dir;
    Platform saved;
};

TEST_F(ShaderPreprocessor, DirectivesAndText)
{
    write("b.glsl", "B-TEXT");
    struct Case {
        const char* what;
        std::string source;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"directive then line feed", "#include \"b.glsl\"\n", "B-TEXT\n"},
        {"mid-line, text kept around it", "x = 1; #include \"b.glsl\" // tail\r\n",
         "x = 1; B-TEXT // tail\r\n"},
        {"inside a block comment", "/* #include \"b.glsl\" */", "/* #include \"b.glsl\" */"},
        {"after two slashes", "// #include \"b.glsl\"\n#include \"b.glsl\"",
         "// #include \"b.glsl\"\nB-TEXT"},
        {"line comment ended by carriage return", "//c\r#include \"b.glsl\"", "//c\rB-TEXT"},
        {"two blanks", "#include  \"b.glsl\"\n", "#include  \"b.glsl\"\n"},
        {"angle bracket", "#include <b.glsl>\n", "#include <b.glsl>\n"},
        {"unclosed block comment", "a /* #include \"b.glsl\"", "a /* #include \"b.glsl\""},
        {"slash-star-slash does not close", "/*/ #include \"b.glsl\" */#include \"b.glsl\"",
         "/*/ #include \"b.glsl\" */B-TEXT"},
        {"included twice", "#include \"b.glsl\"+#include \"b.glsl\"", "B-TEXT+B-TEXT"},
        {"quote never closes", "#include \"b.glsl\nvoid main(){}", "#include \"b.glsl\nvoid main(){}"},
        {"quote closes only on a later line", "#include \"b\n#include \"b.glsl\"",
         "#include \"b\nB-TEXT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loadShaderSource(write("main.vert", c.source)), c.expected) << c.what;
    EXPECT_EQ(debugLines, "");
}

TEST_F(ShaderPreprocessor, IncludesResolveInTheIncludingFilesDirectory)
{
    write("common.glsl", "TOP-COMMON");
    write("lib/common.glsl", "LIB-COMMON");
    write("lib/inner.glsl", "[#include \"common.glsl\"]");
    const std::string top = write("main.frag", "#include \"lib/inner.glsl\" #include \"common.glsl\"");
    EXPECT_EQ(loadShaderSource(top), "[LIB-COMMON] TOP-COMMON");
}

TEST_F(ShaderPreprocessor, CacheHoldsEachFileOncePerLoad)
{
    const std::string shared = write("shared.glsl", "S");
    const std::string top = write("main.vert", "#include \"shared.glsl\"#include \"shared.glsl\"");
    SourceCache cache;
    EXPECT_EQ(preprocessFile(top, cache), "SS");
    EXPECT_EQ(cache.size(), 2u);
    // A second file of the same load takes the cached text, not the file, once it is cached.
    write("shared.glsl", "CHANGED");
    const std::string other = write("other.frag", "#include \"shared.glsl\"");
    EXPECT_EQ(preprocessFile(other, cache), "S");
    // A fresh load reads the file again.
    EXPECT_EQ(loadShaderSource(other), "CHANGED");
}

TEST_F(ShaderPreprocessor, CyclesAreCutWithOneLine)
{
    const std::string self = write("self.glsl", "a#include \"self.glsl\"b");
    EXPECT_EQ(loadShaderSource(self), "ab");
    EXPECT_EQ(std::count(debugLines.begin(), debugLines.end(), '\n'), 1) << debugLines;
    EXPECT_NE(debugLines.find("cycle"), std::string::npos);

    debugLines.clear();
    write("x.glsl", "x(#include \"y.glsl\")");
    write("y.glsl", "y(#include \"x.glsl\")");
    EXPECT_EQ(loadShaderSource((dir / "x.glsl").string()), "x(y())");
    EXPECT_EQ(std::count(debugLines.begin(), debugLines.end(), '\n'), 1) << debugLines;
}

TEST_F(ShaderPreprocessor, MissingFilesCountAsEmpty)
{
    const std::string top = write("main.vert", "<#include \"nowhere.glsl\">");
    EXPECT_EQ(loadShaderSource(top), "<>");
    EXPECT_NE(debugLines.find("nowhere.glsl"), std::string::npos);
    EXPECT_EQ(readWholeFile((dir / "absent").string()), "");
}

// A folder opens like a file and reports a size of gigabytes: as a shader path, or named by an
// include (`#include ""` names the including file's own folder), it counts as unreadable.
TEST_F(ShaderPreprocessor, FoldersCountAsUnreadable)
{
    fs::create_directories(dir / "folder.glsl");
    EXPECT_EQ(readWholeFile((dir / "folder.glsl").string()), "");
    EXPECT_EQ(loadShaderSource(write("main.frag", "<#include \"folder.glsl\">(#include \"\")")), "<>()");
    EXPECT_EQ(std::count(debugLines.begin(), debugLines.end(), '\n'), 3) << debugLines;
    EXPECT_NE(debugLines.find("folder.glsl: cannot read it: Is a directory"), std::string::npos) << debugLines;
}

// Each file including the next twice doubles the text with every level; the load stops
// expanding at the data-file limit with one line instead of running out of memory.
TEST_F(ShaderPreprocessor, IncludeTreesStopAtTheSizeLimit)
{
    const int levels = 16;  // fully expanded: 64 GiB
    for (int i = 0; i < levels; ++i) {
        const std::string next = "f" + std::to_string(i + 1) + ".glsl";
        write("f" + std::to_string(i) + ".glsl", "#include \"" + next + "\"\n#include \"" + next + "\"\n");
    }
    write("f" + std::to_string(levels) + ".glsl", std::string(1 << 20, 'x'));
    const std::string text = loadShaderSource((dir / "f0.glsl").string());
    EXPECT_LT(text.size(), dataFileMaxBytes);
    EXPECT_EQ(std::count(debugLines.begin(), debugLines.end(), '\n'), 1) << debugLines.substr(0, 500);
    EXPECT_NE(debugLines.find("expand past 64 MiB"), std::string::npos) << debugLines.substr(0, 500);
}

TEST_F(ShaderPreprocessor, BytesPassUnchanged)
{
    const std::string bytes("a\r\nb\0c\xff", 8);
    EXPECT_EQ(readWholeFile(write("raw.bin", bytes)), bytes);
}

// Defines for a second build of one text: after the #version line, with the line numbers that
// follow kept those of the text; a text without #version gets them first.
TEST_F(ShaderPreprocessor, DefinesFollowTheVersionAndKeepLineNumbers)
{
    EXPECT_EQ(withDefines("#version 450 core\nvoid main() {}\n", {"A", "B_C"}),
              "#version 450 core\n#define A\n#define B_C\n#line 2\nvoid main() {}\n");
    EXPECT_EQ(withDefines("void main() {}\n", {"A"}), "#define A\n#line 1\nvoid main() {}\n");
    EXPECT_EQ(withDefines("#version 450 core", {"A"}), "#version 450 core\n#define A\n#line 2\n");
}

} // namespace
