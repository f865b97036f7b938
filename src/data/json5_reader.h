// The JSON5 reader: one recursive-descent pass over bytes into a JsonValue. It reads this
// game's own JSON5 variant (bytes, not characters; escapes mostly kept as written; unquoted
// names run up to ':', '}' or ','), stops at the first error and keeps what it built.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "data/json_value.h"

enum class JsonError : int32_t {
    None = 0,
    Unsupported = 1,    // a unicode escape
    Syntax = 2,         // a grammar error, a number out of range, nesting too deep
    Stream = 3,         // the input could not be read at all
    PushBackTwice = 4,  // in practice: a '/' that starts no comment, followed by a non-space
    EndOfInput = 5,     // the input ends inside a value, string, name or comment, or after a number
};

// Arrays and objects nest at most this deep; a deeper file fails with Syntax rather than
// running the reader's recursion off the stack.
inline constexpr int jsonMaxDepth = 1000;

// Limits far above any real data file of the game. A file larger than dataFileMaxBytes is not
// read at all, and a document with more than jsonMaxValues values fails with Syntax and gives
// JsonNull, as an unreadable file does: a hostile file cannot make the process grow without
// bound (the values of a document take about fifty times the bytes of their text).
inline constexpr std::size_t dataFileMaxBytes = std::size_t(64) << 20;  // 64 MiB
inline constexpr std::size_t jsonMaxValues = 4'000'000;

// The state of one parse: the first error met, and the one-byte push-back slot.
struct JsonReader {
    std::string message;
    JsonError code = JsonError::None;
    bool pushedBack = false;
    unsigned char lastChar = 0;
    int depth = 0;  // arrays and objects open around the byte being read
    std::size_t values = 0;       // values begun so far
    std::size_t maxValues = jsonMaxValues;
    std::size_t errorOffset = 0;  // bytes taken from the input when the first error was raised
    bool tooManyValues = false;   // stopped at jsonMaxValues: the result was discarded
};

// The bytes a parse reads: a buffer in memory (a whole file, read in one go) with an inlined
// byte fetch. It can step back over bytes already read, and it can stand for a stream that
// failed to open.
class JsonInput {
public:
    // Reads `bytes`, which the caller keeps alive for the parse.
    explicit JsonInput(std::string_view bytes)
        : begin_(reinterpret_cast<const unsigned char*>(bytes.data())),
          pos_(begin_),
          end_(begin_ + bytes.size())
    {
    }
    // A stream that reports a failure on its first read.
    static JsonInput failedStream()
    {
        JsonInput input{std::string_view()};
        input.failed_ = true;
        return input;
    }

    bool failed() const { return failed_; }
    bool atEnd() const { return pos_ == end_; }
    // The next byte, consumed; call only when neither failed() nor atEnd().
    unsigned char take() { return *pos_++; }
    // The next byte, not consumed; same condition.
    unsigned char look() const { return *pos_; }
    // Steps back over the byte last taken.
    void stepBack()
    {
        if (pos_ != begin_) --pos_;
    }
    // Bytes taken so far.
    std::size_t offset() const { return static_cast<std::size_t>(pos_ - begin_); }

    // Fast paths for the reader: the bytes not yet taken, and consuming `count` of them.
    const unsigned char* cursor() const { return pos_; }
    const unsigned char* limit() const { return end_; }
    void skip(std::size_t count) { pos_ += count; }

private:
    const unsigned char* begin_;
    const unsigned char* pos_;
    const unsigned char* end_;
    bool failed_ = false;
};

// Parses the whole input into `out` (which should be a default JsonValue). Afterwards
// reader.code and reader.message tell the outcome; out holds what was built before any error.
void parseDocument(JsonReader& reader, JsonInput& input, JsonValue& out);

// Reads the file at `path` (relative to the working directory) whole, in binary. False when it
// cannot be opened or read, or holds more than dataFileMaxBytes; then `why` (when given) says
// so in a few words with the system's reason ("cannot read it: Is a directory").
bool readFileBytes(const std::string& path, std::string& bytes, std::string* why = nullptr);

// Parses the file at `path` and discards the outcome: a missing, unreadable, oversized or empty
// file gives JsonNull, a malformed one the part built before the error. Never throws.
JsonValue loadJsonFile(const std::string& path);

// The same, and `problem` gets one line on what went wrong, empty when nothing did: the file
// that cannot be read and why, or where the reader stopped (path:line:column) and why.
JsonValue readJsonFile(const std::string& path, std::string& problem);

// One line for the outcome of a parse of `bytes`, read from `path`: empty after a clean parse,
// else the path, the line and column (counted in bytes from 1) where the reader stopped, and
// the reason, with any quoted byte escaped.
std::string describeJsonError(std::string_view path, std::string_view bytes, const JsonReader& reader);

// Parses text held in memory, as loadJsonFile parses a file; the outcome goes to `reader`
// when one is given. Convenient for tests and for content built in code.
JsonValue parseJsonText(std::string_view text, JsonReader* reader = nullptr);
