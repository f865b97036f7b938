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

// The state of one parse: the first error met, and the one-byte push-back slot.
struct JsonReader {
    std::string message;
    JsonError code = JsonError::None;
    bool pushedBack = false;
    unsigned char lastChar = 0;
    int depth = 0;  // arrays and objects open around the byte being read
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
// cannot be opened or read.
bool readFileBytes(const std::string& path, std::string& bytes);

// Parses the file at `path` and discards the outcome: a missing, unreadable or empty file
// gives JsonNull, a malformed one the part built before the error. Never throws.
JsonValue loadJsonFile(const std::string& path);

// Parses text held in memory, as loadJsonFile parses a file; the outcome goes to `reader`
// when one is given. Convenient for tests and for content built in code.
JsonValue parseJsonText(std::string_view text, JsonReader* reader = nullptr);
