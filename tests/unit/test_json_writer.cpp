// The JSON writer's layout, number and string rules, and written recordings read back.
#include "data/json5_reader.h"
#include "data/json_writer.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <unistd.h>

namespace {

// Checks the exact text the JSON writer produces, and that recordings survive a round trip through
// a file. This function and frame() build a recording the way the tests need it: an array of
// frames, each with its number and a list of key changes. The WriterFiles tests write such trees
// to a temporary folder and compare bytes or reload them, while the Writer tests call jsonText()
// or writeJson() and compare strings. Members print in insertion order, so the order of the
// member() calls is part of the expected text.
JsonValue keyChange(int key, int state)
{
    JsonValue entry(JsonObject);
    entry.member("key") = key;
    entry.member("state") = state;
    return entry;
}

JsonValue frame(uint64_t number, std::initializer_list<std::pair<int, int>> changes)
{
    JsonValue f(JsonObject);
    f.member("frame") = number;
    // The assignment yields the stored member, so list refers into f and the loop fills the frame
    // itself, not a copy.
    JsonValue& list = f.member("newKeyStates") = JsonArray;
    for (auto [key, state] : changes) list.elements.push_back(keyChange(key, state));
    return f;
}

class WriterFiles : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("korvantide_writer_" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const char* name) { return (dir / name).string(); }
};

TEST_F(WriterFiles, RecordingLayoutIsTheElevenLines)
{
    JsonValue root(JsonArray);
    root.elements.push_back(frame(3, {{5, 3}}));
    // Asserted, as the comparison below means nothing if no file was written.
    ASSERT_TRUE(writeJsonFile(path("recording.json5"), root));
    EXPECT_EQ(readTestFile(path("recording.json5")), oneKeyChangeRecordingText);
}

TEST_F(WriterFiles, WrittenRecordingsReadBackEqualAndSaveIdentically)
{
    JsonValue root(JsonArray);
    root.elements.push_back(frame(0, {{0x57, 3}, {0x20, 3}}));
    root.elements.push_back(frame(17, {{0x57, 2}}));
    // Covers a frame number that does not fit 32 bits and a frame without key changes.
    root.elements.push_back(frame(uint64_t(1) << 40, {}));
    ASSERT_TRUE(writeJsonFile(path("a.json5"), root));

    JsonValue back = loadJsonFile(path("a.json5"));
    // Equality includes the kinds, so a frame number that came back as a double would fail here.
    EXPECT_TRUE(back == root);
    ASSERT_TRUE(writeJsonFile(path("b.json5"), back));
    EXPECT_EQ(readTestFile(path("a.json5")), readTestFile(path("b.json5")));  // member order follows the input
}

TEST_F(WriterFiles, EscapesReadFromAFileAreWrittenBackAsTheyStood)
{
    std::string text = R"({"s": "a\"b\\n\x41", "t": 'it\'s'})";
    JsonValue v = parseJsonText(text);
    // Escaped quotes and backslashes are kept as written, while \x41 was decoded on reading and
    // comes back as A. The single-quoted string gets double quotes but keeps its \'.
    EXPECT_EQ(jsonText(v, ""), R"({"s": "a\"b\\nA", "t": "it\'s"})");
    EXPECT_TRUE(loadJsonFile(path("missing")).kind == JsonNull);
    // The writer reports a missing folder by returning false; it does not create one.
    EXPECT_FALSE(writeJsonFile(path("no/such/folder/x.json5"), v));
}

struct DoubleCase {
    double value;
    const char* text;
};

TEST(Writer, NumbersInGeneralFormatWithAPoint)
{
    // Six significant digits, then ".0" if the text has no point, even behind an exponent or inf:
    // 1e-05 becomes 1e-05.0, while 1.5e-07 has its point already. 999999 still prints plainly;
    // 1000000 needs a seventh digit and switches to the exponent form.
    const DoubleCase cases[] = {
        {0.5, "0.5"},           {1.0, "1.0"},           {2.0, "2.0"},
        {-0.25, "-0.25"},       {1e-05, "1e-05.0"},     {1.5e-07, "1.5e-07"},
        {123456789.0, "1.23457e+08"}, {1000000.0, "1e+06.0"}, {999999.0, "999999.0"},
        {0.0001, "0.0001"},     {0.1, "0.1"},           {-0.0, "-0.0"},
        {std::numeric_limits<double>::infinity(), "inf.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonText(c.value, ""), c.text) << c.value;

    EXPECT_EQ(jsonText(3, ""), "3");
    EXPECT_EQ(jsonText(-7, ""), "-7");
    EXPECT_EQ(jsonText(INT64_MIN, ""), "-9223372036854775808");
    EXPECT_EQ(jsonText(JsonValue(true), ""), "true");
    EXPECT_EQ(jsonText(JsonValue(), ""), "null");
}

TEST(Writer, StringsUnescapedAndCutAtZeroNamesWhole)
{
    JsonValue v(JsonObject);
    v.member(std::string_view("n\0m", 3)) = std::string("ab\0cd", 5);
    v.member("q") = "say \"x\"\n";
    std::string expected = "{\"n";
    // Added as a single character, because appending a literal would stop at the zero byte.
    expected += '\0';
    expected += "m\": \"ab\", \"q\": \"say \"x\"\n\"}";
    EXPECT_EQ(jsonText(v, ""), expected);
}

TEST(Writer, LayoutOfArraysAndObjects)
{
    JsonValue compact(JsonObject);
    compact.member("a") = 1;
    JsonValue& b = compact.member("b") = JsonArray;
    b.append() = 1;
    b.append() = 2;
    EXPECT_EQ(jsonText(compact, ""), R"({"a": 1, "b": [1,2]})");

    // An array stays on one line unless its first element is an object; the objects inside it
    // are laid out all the same.
    JsonValue mixed(JsonArray);
    mixed.append() = 1;
    mixed.append() = JsonObject;
    mixed.elements[1].member("x") = 1;
    // The array breaks no line but still counts as a level: x stands two levels in, at four
    // spaces, and the closing brace one level in, at two.
    EXPECT_EQ(jsonText(mixed), "[1,{\n    \"x\": 1\n  }]");

    JsonValue nested(JsonObject);
    nested.member("list") = JsonArray;
    nested.member("list").append() = JsonArray;
    nested.member("list").elements[0].append() = "s";
    nested.member("empty") = JsonObject;
    nested.member("none") = JsonArray;
    // An empty object prints its closing indent without a line break, hence the two spaces between
    // the braces at depth 1; at depth 0, checked below, there are none.
    EXPECT_EQ(jsonText(nested), "{\n  \"list\": [[\"s\"]], \n  \"empty\": {  }, \n  \"none\": []\n}");
    EXPECT_EQ(jsonText(JsonValue(JsonObject)), "{}");

    // With a deeper starting depth, inner lines get the extra indent.
    std::string out;
    // Starting at depth 2 adds two tabs to each inner line: x gets 2 + 2 = 4 and the brace 2 + 1 =
    // 3. The opening bracket gets none, as it continues the caller's line.
    writeJson(mixed, out, "\t", 2);
    EXPECT_EQ(out, "[1,{\n\t\t\t\t\"x\": 1\n\t\t\t}]");
}

}  // namespace
