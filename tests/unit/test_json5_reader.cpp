// The JSON5 reader: what each input gives as (code, message, value), with the value shown as the
// compact writer prints it (so 1 and 1.0 tell a JsonInt from a JsonDouble).
#include "data/json5_reader.h"
#include "data/json_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Feeds texts and files to the JSON5 reader and compares what comes out. The tables of Case all
// run through one parameterised test, which parses the input with read() and prints the resulting
// tree in compact form, so a failed parse also shows what it had built. The Reader tests take up
// merging, exact numbers, raw bytes, nesting depth and a failed stream. The LoadJsonFile tests
// write real files into a temporary folder and check the value, the one-line problem text and the
// limits on size and value count.
struct Case {
    std::string input;
    JsonError code;
    std::string message;
    std::string value;
};

// GoogleTest finds this by argument-dependent lookup and prints the input when a case fails;
// without it the report would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.input << '"'; }

// The same three results a Case expects, gathered into one value so that a test can parse once and
// check each of them.
struct Outcome {
    JsonError code;
    std::string message;
    std::string value;
};

Outcome read(std::string_view text)
{
    JsonReader reader;
    JsonValue value = parseJsonText(text, &reader);
    // The tree is printed whatever the code says: "[1 2]" gives E::Syntax and still "[1]", the
    // part finished before the error.
    return {reader.code, reader.message, jsonText(value, "")};
}

using E = JsonError;

class ReaderCase : public ::testing::TestWithParam<Case> {};

// The checks are EXPECT, not ASSERT, so a wrong code does not hide a wrong message or value of the
// same input. An empty expected message is a real expectation too: for those errors the reader
// must leave its text empty.
TEST_P(ReaderCase, GivesCodeMessageAndValue)
{
    const Case& c = GetParam();
    Outcome got = read(c.input);
    EXPECT_EQ(got.code, c.code);
    EXPECT_EQ(got.message, c.message);
    EXPECT_EQ(got.value, c.value);
}

// Accepted syntax. A decimal number must not end the input, so many inputs end in a space.
INSTANTIATE_TEST_SUITE_P(Grammar, ReaderCase, ::testing::Values(
    Case{"{a: 1, b: [1, 2, ], }", E::None, "", R"({"a": 1, "b": [1,2]})"},
    Case{"{ a : 1 }", E::None, "", R"({"a ": 1})"},
    Case{"{'a': 1, \"b\" /* c */ : 2}", E::None, "", R"({"'a'": 1, "b": 2})"},
    Case{"{:1}", E::None, "", R"({"": 1})"},
    Case{"{a\n// not a comment\n:1}", E::None, "", "{\"a\n// not a comment\n\": 1}"},
    Case{R"('it\'s')", E::None, "", R"("it\'s")"},
    Case{R"("say \"hi\"")", E::None, "", R"("say \"hi\"")"},
    Case{R"(["a'b", 'a"b'])", E::None, "", R"(["a'b","a"b"])"},
    Case{R"("A\x41B\x7e")", E::None, "", R"("AAB~")"},
    Case{R"("\n\t\0\\\/")", E::None, "", R"("\n\t\0\\\/")"},
    Case{"\"ab\\\ncd\\\r\nef\\\rgh\"", E::None, "", R"("abcdefgh")"},
    Case{"[0x1F, -0x10, +0x10, 0XaB, 0xFFFFFFFFFFFFFFFF, 0x10000000000000001]", E::None, "",
         "[31,-16,16,171,-1,1]"},
    Case{"[1., 1e2, .5, -.5, +5, -0, 0, 1.25e-3, 2E+2, 1e--+3, 1e+-2]", E::None, "",
         "[1.0,100.0,0.5,-0.5,5,0,0,0.00125,200.0,1000.0,0.01]"},
    Case{"1\n", E::None, "", "1"},
    Case{"[-9223372036854775808, 9223372036854775807]", E::None, "",
         "[-9223372036854775808,9223372036854775807]"},
    Case{"[Infinity, -Infinity, +Infinity, NaN]", E::None, "", "[inf.0,-inf.0,inf.0,nan.0]"},
    Case{"NaN", E::None, "", "nan.0"},
    Case{"[true, false, null]", E::None, "", "[true,false,null]"},
    Case{"true", E::None, "", "true"},
    Case{"[[], {}, [[]]]", E::None, "", "[[],{},[[]]]"},
    Case{"/ 1 ", E::None, "", "1"},
    Case{"1 // last line", E::None, "", "1"},
    Case{"// first\r1 /* a ** b **/ ", E::None, "", "1"},
    Case{"\t\f\r\n 2 \n", E::None, "", "2"},
    Case{"1 /", E::None, "", "1"}));

// Each error of the reader, and what stays built when it stops.
INSTANTIATE_TEST_SUITE_P(Errors, ReaderCase, ::testing::Values(
    Case{"\"a\nb\"", E::Syntax, "Unexpected line break.", R"("")"},
    Case{"['ok', 'a\rb']", E::Syntax, "Unexpected line break.", R"(["ok",""])"},
    Case{R"("\xg1")", E::Syntax, "Invalid hex escape code, expected 2 hexadecimal digits, not g.", R"("")"},
    Case{R"("\x4")", E::Syntax, "Invalid hex escape code, expected 2 hexadecimal digits, not \".", R"("")"},
    Case{R"("\u00g0")", E::Syntax, "Invalid unicode escape code, expected 4 hexadecimal digits, not g.",
         R"("")"},
    Case{R"("\u0041")", E::Unsupported,
         "Wchar & UTF8 support was disabled during compilation of the library.", R"("")"},
    Case{R"({a\u0041: 1})", E::Unsupported,
         "Wchar & UTF8 support was disabled during compilation of the library.", R"({"": null})"},
    Case{R"({x: 1, a\b: 1})", E::Syntax, R"(Unexpected '\'.)", R"({"x": 1, "": null})"},
    Case{R"({"a" 1})", E::Syntax, "Expected ':' instead of '1'.", R"({"a": null})"},
    Case{"{a: 1 b: 2}", E::Syntax, "Expected '}' instead of 'b'.", R"({"a": 1})"},
    Case{"[1 2]", E::Syntax, "Expected ']' instead of '2'.", "[1]"},
    Case{"0xg", E::Syntax, "Unexpected 'g', expected hexadecimal digit.", "null"},
    Case{"[0x]", E::Syntax, "Unexpected ']', expected hexadecimal digit.", "[null]"},
    Case{"Nan", E::Syntax, "Expected 'N' instead of 'n'.", "null"},
    Case{"Inf ", E::Syntax, "Expected 'i' instead of ' '.", "null"},
    Case{"1 2", E::Syntax, "Unexpected '2' after value. Expected end of file.", "1"},
    Case{"01", E::Syntax, "Unexpected '1' after value. Expected end of file.", "0"},
    Case{"1.5.3", E::Syntax, "Unexpected '.' after value. Expected end of file.", "1.5"},
    Case{"falsey", E::Syntax, "Unexpected 'y' after value. Expected end of file.", "false"},
    Case{"-NaN", E::Syntax, "", "null"},
    Case{"[. ]", E::Syntax, "", "[null]"},
    Case{"[- ]", E::Syntax, "", "[null]"},
    Case{"[1e ]", E::Syntax, "", "[null]"},
    Case{"[1e+ ]", E::Syntax, "", "[null]"},
    Case{"[1e5.0]", E::Syntax, "", "[null]"},
    Case{"[1, tru ]", E::Syntax, "", "[1,null]"},
    Case{"[1, nulL]", E::Syntax, "", "[1,null]"},
    Case{"[1,,2]", E::Syntax, "", "[1,null]"},
    Case{"{a: }", E::Syntax, "", R"({"a": null})"},
    Case{"}", E::Syntax, "", "null"},
    Case{"\xEF\xBB\xBF{}", E::Syntax, "", "null"},
    Case{"/x", E::PushBackTwice, "", "null"},
    Case{"[1, /x]", E::PushBackTwice, "", "[1]"},
    Case{"", E::EndOfInput, "", "null"},
    Case{"  ", E::EndOfInput, "", "null"},
    Case{"1", E::EndOfInput, "", "null"},
    Case{"[1.5", E::EndOfInput, "", "[null]"},
    Case{"0x1F", E::EndOfInput, "", "31"},
    Case{"nul", E::EndOfInput, "", "null"},
    Case{"Infin", E::EndOfInput, "", "null"},
    Case{"\"abc", E::EndOfInput, "", R"("")"},
    Case{"{abc", E::EndOfInput, "", R"({"": null})"},
    Case{"{a: 1, ", E::EndOfInput, "", R"({"a": 1})"},
    Case{"[1 /* open", E::EndOfInput, "", "[1]"}));

// Out-of-range numbers end the parse instead of throwing; what came before them stays.
INSTANTIATE_TEST_SUITE_P(Range, ReaderCase, ::testing::Values(
    Case{"99999999999999999999 ", E::Syntax, "stoll argument out of range", "null"},
    Case{"[1, -9223372036854775809]", E::Syntax, "stoll argument out of range", "[1,null]"},
    Case{"{a: 2, b: 1e400}", E::Syntax, "stold argument out of range", R"({"a": 2, "b": null})"},
    Case{"[1e-400]", E::Syntax, "stold argument out of range", "[null]"},
    Case{"[1e-310]", E::Syntax, "stold argument out of range", "[null]"},
    Case{"[2.2250738585072014e-308, 1.7976931348623157e308]", E::None, "", "[2.22507e-308,1.79769e+308]"},
    Case{"[0e-99999]", E::None, "", "[0.0]"}));

// A repeated name never makes a second member. What happens to the first one depends on the kind
// of the new value: arrays append, objects merge, scalars replace.
TEST(Reader, RepeatedNamesMergeIntoTheExistingMember)
{
    JsonValue v = parseJsonText("{a: [1], a: [2, 3]}");
    EXPECT_EQ(jsonText(v, ""), R"({"a": [1,2,3]})");

    // The merge goes down into n, which ends with both p and q. The third a only overwrites x,
    // which keeps its first place in the order, ahead of n and y.
    v = parseJsonText("{a: {x: 1, n: {p: 1}}, a: {y: 2, n: {q: 2}}, a: {x: 3}}");
    EXPECT_EQ(jsonText(v, ""), R"({"a": {"x": 3, "n": {"p": 1, "q": 2}, "y": 2}})");

    // The later value wins but the earlier position stays, so a is still printed before b.
    v = parseJsonText("{a: 1, b: 0, a: 2}");
    EXPECT_EQ(jsonText(v, ""), R"({"a": 2, "b": 0})");

    // The new kind wins; the array's elements stay underneath, unseen until the kind returns.
    v = parseJsonText("{a: [1], a: 'x', a: [2]}");
    // The string changes the kind and leaves the element 1 in place; the last a turns the kind
    // back to an array and appends 2 behind it.
    EXPECT_EQ(jsonText(v, ""), R"({"a": [1,2]})");
}

TEST(Reader, NumbersKeepTheirKindAndExactValue)
{
    JsonValue v = parseJsonText("[0.1, 1e2, 7, NaN]");
    // Asserted because the lines below index the elements, which would be undefined behaviour on a
    // shorter array.
    ASSERT_EQ(v.elements.size(), 4u);
    EXPECT_EQ(v.elements[0].kind, JsonDouble);
    // Compared as a double and not through the writer, whose output is rounded and could not show
    // a lost last bit.
    EXPECT_EQ(v.elements[0].doubleValue, 0.1);
    EXPECT_EQ(v.elements[1].kind, JsonDouble);
    EXPECT_EQ(v.elements[2].kind, JsonInt);
    EXPECT_EQ(v.elements[2].intValue, 7);
    // A NaN is unequal even to itself, so the bits are compared: a quiet NaN with the sign clear
    // and no other payload bits.
    EXPECT_EQ(std::bit_cast<uint64_t>(v.elements[3].doubleValue), 0x7FF8000000000000ull);
}

TEST(Reader, StringsKeepZeroBytesAndRawBytes)
{
    // The length is given because a view made from the bare literal would end at the zero byte.
    // The six bytes are the two quotes and a, zero, b and 0xFF between them.
    JsonValue v = parseJsonText(std::string_view("\"a\0b\xff\"", 6));
    EXPECT_EQ(v.stringValue, std::string("a\0b\xff", 4));
}

TEST(Reader, NestingIsBoundedInsteadOfOverflowingTheStack)
{
    // Builds depth opening characters followed by as many closing ones, so the text is well formed
    // at any depth and only the depth limit can refuse it.
    auto nested = [](int depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    // The limit itself is still allowed; the next check goes one level deeper and must fail.
    EXPECT_EQ(read(nested(jsonMaxDepth, '[', ']')).code, E::None);

    Outcome deep = read(nested(jsonMaxDepth + 1, '[', ']'));
    EXPECT_EQ(deep.code, E::Syntax);
    EXPECT_EQ(deep.message, "Nesting deeper than 1000 levels.");

    std::string objects;
    // The loop includes jsonMaxDepth, so it opens one object too many. None is closed: a reader
    // that missed the limit would run out of text and give E::EndOfInput instead of E::Syntax.
    for (int i = 0; i <= jsonMaxDepth; ++i) objects += "{a:";
    EXPECT_EQ(read(objects).code, E::Syntax);

    EXPECT_EQ(read(std::string(300000, '[')).code, E::Syntax);  // would exhaust the stack
}

TEST(Reader, FailedStreamGivesNull)
{
    JsonReader reader;
    JsonInput input = JsonInput::failedStream();
    // Starts as an array so that the null expected below can only come from parseDocument and not
    // from a default value.
    JsonValue out(JsonArray);
    parseDocument(reader, input, out);
    EXPECT_EQ(reader.code, E::Stream);
    EXPECT_EQ(out.kind, JsonNull);
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder and
// removes it afterwards. The process id in the folder's name keeps test programs that run at the
// same time out of each other's files.
class LoadJsonFile : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("korvantide_json_" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const char* name, std::string_view bytes)
    {
        std::string path = (dir / name).string();
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // file before the path is returned. Binary mode keeps line endings and control bytes as
        // given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(LoadJsonFile, MissingEmptyAndMalformedFiles)
{
    EXPECT_EQ(loadJsonFile((dir / "missing.json5").string()).kind, JsonNull);
    EXPECT_EQ(loadJsonFile(write("empty.json5", "")).kind, JsonNull);
    EXPECT_EQ(loadJsonFile(dir.string()).kind, JsonNull);  // a folder cannot be read as a file
    // The word oops is no value, so its element stays null, and the caller still gets the elements
    // before it.
    EXPECT_EQ(jsonText(loadJsonFile(write("bad.json5", "[1, 2, oops]")), ""), "[1,2,null]");
    // A bad number ends the parse; it does not end the program.
    EXPECT_EQ(jsonText(loadJsonFile(write("range.json5", "{a: 1, b: 123456789012345678901}")), ""),
              R"({"a": 1, "b": null})");
}

// A problem with a data file is one line: the file, the line and column where the reader
// stopped, and the reason, also where the reader itself has no text for it.
TEST_F(LoadJsonFile, ProblemsNameTheFilePlaceAndReason)
{
    struct FileCase {
        const char* name;
        std::string bytes;
        std::string expected;  // after the file's path
    };
    // Lines and columns count from 1. The text of cut.json5 has nine characters, so its end is
    // column 10. The word nulx is reported at its first letter, not at the x where it goes wrong,
    // and as nothing was built before it, the note about kept values is absent.
    const std::vector<FileCase> cases = {
        {"empty.json5", "", ": the file is empty"},
        {"cut.json5", "{a: [1, 2", ":1:10: the file ends before the value is complete (kept what came before)"},
        {"bracket.json5", "[1, 2\n  3]", ":2:3: Expected ']' instead of '3'. (kept what came before)"},
        {"stray.json5", "{\n a: ?}", ":2:5: no valid value at '?' (kept what came before)"},
        {"control.json5", std::string("[1\x01]"), ":1:3: Expected ']' instead of '\\x01'. (kept what came before)"},
        {"word.json5", "nulx", ":1:1: no valid value at 'n'"},
    };
    for (const FileCase& c : cases) {
        const std::string path = write(c.name, c.bytes);
        std::string problem;
        readJsonFile(path, problem);
        EXPECT_EQ(problem, path + c.expected) << c.name;
    }
    // This one string serves all the calls below and is not cleared between them, so each call has
    // to replace the text of the one before.
    std::string problem;
    EXPECT_EQ(readJsonFile((dir / "missing.json5").string(), problem).kind, JsonNull);
    EXPECT_EQ(problem, (dir / "missing.json5").string() + ": cannot open it: No such file or directory");
    readJsonFile(dir.string(), problem);
    EXPECT_EQ(problem, dir.string() + ": cannot read it: Is a directory");
#ifndef _WIN32  // Windows file systems hold no named pipes
    const std::string pipe = (dir / "pipe.json5").string();
    // Asserted because without the pipe the next call would meet a missing file and report that
    // instead.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    readJsonFile(pipe, problem);  // opening it would wait for a writer
    EXPECT_EQ(problem, pipe + ": it is a pipe, not a file");
#endif
    // The string still holds the last problem here, so the empty result shows that a successful
    // read clears it.
    readJsonFile(write("good.json5", "{a: [1]}"), problem);
    EXPECT_EQ(problem, "");
}

// A file beyond the size limit is not read at all, and a document beyond the value limit gives
// nothing: either is reported and read as an unreadable file, never grown into memory.
TEST_F(LoadJsonFile, FilesAndDocumentsOverTheLimitsAreUnreadable)
{
    const std::string big = (dir / "big.json5").string();
    // The file begins like a valid array. Since a broken document keeps what came before the
    // error, parsing it would give an array, and the null expected from loadJsonFile below shows
    // that it was refused before parsing.
    std::ofstream(big) << "[0, ";
    // One byte over the limit: 64 MiB is 67108864 bytes, and the message must name 67108865.
    std::filesystem::resize_file(big, dataFileMaxBytes + 1);  // sparse: no time or disk spent
    std::string bytes;
    std::string why;
    EXPECT_FALSE(readFileBytes(big, bytes, &why));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(why, "it is larger than 64 MiB (67108865 bytes)");
    EXPECT_EQ(loadJsonFile(big).kind, JsonNull);
    // Exactly at the limit the file must be read in full, so the bound is inclusive.
    std::filesystem::resize_file(big, dataFileMaxBytes);
    EXPECT_TRUE(readFileBytes(big, bytes));
    EXPECT_EQ(bytes.size(), dataFileMaxBytes);

    // The value limit, made small: the array and its elements count alike.
    JsonReader reader;
    // This document holds exactly five values: the outer array, 1, the inner array, 2 and 3.
    reader.maxValues = 5;
    EXPECT_EQ(jsonText(parseJsonText("[1, [2, 3]]", &reader), ""), "[1,[2,3]]");
    EXPECT_EQ(reader.code, E::None);
    reader = JsonReader();
    // The assignment above replaced the whole reader, its limit included, so the small limit has
    // to be set again.
    reader.maxValues = 5;
    // The 4 is the sixth value. Unlike a syntax error, which keeps the part already built, going
    // over this limit leaves a null.
    EXPECT_EQ(parseJsonText("[1, [2, 3], 4]", &reader).kind, JsonNull);
    EXPECT_EQ(reader.code, E::Syntax);
    // The text is passed in again next to the reader; column 13 is where the 4 stands.
    EXPECT_EQ(describeJsonError("many.json5", "[1, [2, 3], 4]", reader),
              "many.json5:1:13: More than 5 values in one document.");
}

TEST_F(LoadJsonFile, ReadsCarriageReturnsAndContentFiles)
{
    // Each line ends in a carriage return and a line feed: the comment must end there without
    // swallowing b, and the comma after the last member is allowed.
    EXPECT_EQ(jsonText(loadJsonFile(write("crlf.json5", "{\r\n  a: 'x', // note\r\n  b: 2,\r\n}\r\n")), ""),
              R"({"a": "x", "b": 2})");

    JsonValue content = loadJsonFile(KORVANTIDE_FIXTURE_DIR "/json/content.json5");
    const JsonMembers* zombie = content.findObject("zombie");
    // Asserted because the pointer is dereferenced below; findObject gives null for a missing name
    // and for a member of another kind.
    ASSERT_NE(zombie, nullptr);
    EXPECT_EQ(zombie->get("imageKey").stringValue, "zombieWalk0");
    EXPECT_EQ(zombie->get("speed").doubleValue, 1.5);
    EXPECT_EQ(zombie->get("size").elements.size(), 2u);
    // Chained lookups are fine even if a name is missing: get then returns the shared null, whose
    // empty elements fail the count instead of crashing the test.
    EXPECT_EQ(content.get("arena").get("waves").elements.size(), 2u);
}

}  // namespace
