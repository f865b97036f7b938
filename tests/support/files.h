// File helpers that several tests share: reading a whole file, and the text the writer gives
// for the smallest recording, which both the writer's and the recording's tests check.
#pragma once
#include <fstream>
#include <iterator>
#include <string>

// The file's bytes; "" when it cannot be read. Its name is its own: the shaders' readWholeFile
// and the data layer's readFileBytes report what they cannot read, and one name for two inline
// and out-of-line functions breaks the link on Windows.
inline std::string readTestFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Frame 3 with key 5 changed to state 3, as the writer lays it out: objects one member per line
// with ", " before the break, arrays of objects opened on the line of their name, two spaces of
// indent per level, no break after the last bracket.
inline constexpr const char* oneKeyChangeRecordingText =
    "[\n"
    "  {\n"
    "    \"frame\": 3, \n"
    "    \"newKeyStates\": [\n"
    "      {\n"
    "        \"key\": 5, \n"
    "        \"state\": 3\n"
    "      }\n"
    "    ]\n"
    "  }\n"
    "]";
