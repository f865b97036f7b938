// The JSON5 reader. A recursive-descent parser over an in-memory byte buffer with a one-byte
// push-back slot. Runs of plain bytes (whitespace, string content, digits, unquoted names) are
// taken straight from the buffer while nothing is pushed back; every other step goes through
// readChar, so the push-back and end-of-input rules hold everywhere.
#include "data/json5_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "data/message_text.h"

namespace {

constexpr const char* unsupportedMessage =
    "Wchar & UTF8 support was disabled during compilation of the library.";
constexpr uint64_t quietNanBits = 0x7FF8000000000000ull;

// Byte classes, one table lookup per byte on the hot paths.
enum : unsigned char {
    Space = 1,      // tab, line feed, form feed, carriage return, space
    Digit = 2,      // '0' to '9'
    StringStop = 4, // bytes that end a plain run inside a quoted string
    NameStop = 8,   // bytes that end a plain run inside an unquoted member name
    LineBreak = 16, // line feed, carriage return: the end of a line comment
    Star = 32,      // '*': a possible end of a block comment
};

struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses()
    {
        for (unsigned char c : {'\t', '\n', '\f', '\r', ' '}) of[c] |= Space;
        for (int c = '0'; c <= '9'; ++c) of[c] |= Digit;
        for (unsigned char c : {'"', '\'', '\\', '\r', '\n'}) of[c] |= StringStop;
        for (unsigned char c : {':', '}', ',', '\\'}) of[c] |= NameStop;
        of[static_cast<unsigned char>('\n')] |= LineBreak;
        of[static_cast<unsigned char>('\r')] |= LineBreak;
        of[static_cast<unsigned char>('*')] |= Star;
    }
};
constexpr ByteClasses byteClasses;

inline bool isSpace(unsigned char c) { return byteClasses.of[c] & Space; }
inline bool isDigit(unsigned char c) { return byteClasses.of[c] & Digit; }

std::string quoted(const char* before, unsigned char byte, const char* after)
{
    std::string text(before);
    text.push_back(static_cast<char>(byte));
    text += after;
    return text;
}

class Parser {
public:
    Parser(JsonReader& reader, JsonInput& input) : r_(reader), in_(input) {}

    void document(JsonValue& out);

private:
    bool failed() const { return r_.code != JsonError::None; }

    // Records the first error only; later ones never overwrite it.
    void raise(JsonError code, std::string message = {})
    {
        if (failed()) return;
        r_.code = code;
        r_.message = std::move(message);
        r_.errorOffset = in_.offset();
    }

    unsigned char readChar()
    {
        if (r_.pushedBack) {
            r_.pushedBack = false;
            return r_.lastChar;
        }
        if (in_.atEnd()) [[unlikely]] {
            raise(in_.failed() ? JsonError::Stream : JsonError::EndOfInput);
            return 0;
        }
        return r_.lastChar = in_.take();
    }

    void pushBack()
    {
        if (r_.pushedBack) raise(JsonError::PushBackTwice);
        r_.pushedBack = true;
    }

    // Looks at the stream itself; the push-back slot is not consulted.
    unsigned char peekChar()
    {
        if (in_.atEnd()) {
            raise(in_.failed() ? JsonError::Stream : JsonError::EndOfInput);
            return 0;
        }
        return in_.look();
    }

    int readHexDigit()
    {
        unsigned char c = readChar();
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        pushBack();
        return -1;
    }

    // Takes bytes straight from the buffer (only while nothing is pushed back): those in class
    // `cls` when Keep, else those outside it; appends them to `out` when given. Returns how
    // many were taken.
    template <unsigned char cls, bool Keep>
    [[gnu::always_inline]] std::size_t takeRun(std::string* out)
    {
        if (r_.pushedBack) return 0;
        const unsigned char* start = in_.cursor();
        const unsigned char* p = start;
        const unsigned char* end = in_.limit();
        while (p != end && ((byteClasses.of[*p] & cls) != 0) == Keep) ++p;
        std::size_t count = static_cast<std::size_t>(p - start);
        if (count) {
            if (out) out->append(reinterpret_cast<const char*>(start), count);
            r_.lastChar = p[-1];
            in_.skip(count);
        }
        return count;
    }

    void skipWhitespace();
    void skipComment();
    void matchLiteral(const char* rest);
    void parseValue(JsonValue& value);
    void parseObject(JsonValue& value);
    void parseArray(JsonValue& value);
    void parseString(unsigned char closeQuote, std::string& out);
    void parseMemberName(std::string& out);
    // After backslash and 'u': four hexadecimal digits, then Unsupported (no wide characters).
    void rejectUnicodeEscape();
    // A number, in its steps: NaN, the sign, Infinity and hexadecimal are told apart here; a
    // decimal number is gathered as text into number_ and then converted.
    void parseNumber(unsigned char first, JsonValue& value);
    void parseHex(bool negative, JsonValue& value);
    enum class NumberText { Failed, Integer, Floating };
    // The decimal text from its first digit or point `c` (integer digits, fraction, exponent),
    // with the byte after it pushed back; Failed when an error was raised.
    NumberText gatherDecimal(unsigned char c, bool negative);
    // After 'e' or 'E': a run of signs (the last one counts), then digits, appended to number_.
    // Returns the byte after the digits; raises Syntax without digits or with a point after them.
    unsigned char gatherExponent();
    // number_ as the value: integers to 64 bits, others to a double, out of range a Syntax error.
    void convertNumber(NumberText text, JsonValue& value);
    // Appends the digits that follow to number_; returns the first byte after them.
    unsigned char readDigits();
    bool enterNesting();

    JsonReader& r_;
    JsonInput& in_;
    std::string name_;    // member name being read
    std::string number_;  // number text being gathered
};

void Parser::skipWhitespace()
{
    if (failed()) return;
    for (;;) {
        if (!r_.pushedBack) {
            takeRun<Space, true>(nullptr);
            // The byte that ends the run is left in the stream rather than read and pushed
            // back: the next read sees the same byte either way, and nothing pushes back
            // right after skipping.
            if (!in_.atEnd() && in_.look() != '/') return;
        }
        unsigned char c = readChar();
        if (failed()) {
            // Ending while skipping is not an error.
            if (r_.code == JsonError::EndOfInput) r_.code = JsonError::None;
            return;
        }
        if (isSpace(c)) continue;
        if (c == '/') {
            skipComment();
            if (failed()) return;
            continue;
        }
        pushBack();
        return;
    }
}

void Parser::skipComment()
{
    unsigned char c = readChar();
    if (failed()) {
        // A '/' that ends the input is dropped like one followed by whitespace.
        if (r_.code == JsonError::EndOfInput) r_.code = JsonError::None;
        return;
    }
    if (c == '/') {
        for (;;) {
            takeRun<LineBreak, false>(nullptr);
            c = readChar();
            if (failed()) {
                // A last line comment needs no line break.
                if (r_.code == JsonError::EndOfInput) r_.code = JsonError::None;
                return;
            }
            if (c == '\n' || c == '\r') return;
        }
    }
    if (c == '*') {
        for (;;) {
            takeRun<Star, false>(nullptr);
            c = readChar();
            if (failed()) return;  // unterminated: EndOfInput stays
            while (c == '*') {
                c = readChar();
                if (failed()) return;
                if (c == '/') return;
            }
        }
    }
    // Not a comment: the '/' is dropped. A whitespace byte after it is skipped as usual;
    // any other byte would need a second push-back, which the slot cannot hold.
    pushBack();
    if (!isSpace(c)) pushBack();
}

void Parser::matchLiteral(const char* rest)
{
    for (const char* p = rest; *p; ++p) {
        unsigned char c = readChar();
        if (failed()) return;
        if (c != static_cast<unsigned char>(*p)) {
            std::string message = "Expected '";
            message.push_back(*p);
            message += "' instead of '";
            message.push_back(static_cast<char>(c));
            message += "'.";
            raise(JsonError::Syntax, std::move(message));
            return;
        }
    }
}

bool Parser::enterNesting()
{
    if (r_.depth >= jsonMaxDepth) {
        raise(JsonError::Syntax, "Nesting deeper than " + std::to_string(jsonMaxDepth) + " levels.");
        return false;
    }
    ++r_.depth;
    return true;
}

void Parser::parseValue(JsonValue& value)
{
    skipWhitespace();
    if (failed()) return;
    unsigned char c = readChar();
    if (failed()) return;
    if (++r_.values > r_.maxValues) {
        raise(JsonError::Syntax, "More than " + std::to_string(r_.maxValues) + " values in one document.");
        r_.tooManyValues = true;
        return;
    }
    switch (c) {
    case '{': parseObject(value); break;
    case '[': parseArray(value); break;
    case '"':
    case '\'':
        value.kind = JsonString;
        parseString(c, value.stringValue);
        break;
    case 't':
    case 'f':
    case 'n': {
        const char* rest = c == 't' ? "rue" : c == 'f' ? "alse" : "ull";
        const std::size_t afterFirstLetter = in_.offset();
        int matched = 0;
        for (const char* p = rest; *p; ++p, ++matched) {
            unsigned char d = readChar();
            if (failed()) return;
            if (d != static_cast<unsigned char>(*p)) {
                // Not the word: step back over the letters that matched and read a number
                // from the first letter, which fails; the error lies at that letter.
                for (int i = 0; i < matched; ++i) in_.stepBack();
                parseNumber(c, value);
                if (failed()) r_.errorOffset = std::min(r_.errorOffset, afterFirstLetter);
                return;
            }
        }
        if (c == 'n') {
            value.kind = JsonNull;
        } else {
            value.kind = JsonBool;
            value.boolValue = c == 't';
        }
        break;
    }
    default: parseNumber(c, value); break;
    }
    if (failed()) return;
    skipWhitespace();
}

void Parser::parseObject(JsonValue& value)
{
    if (!enterNesting()) return;
    value.kind = JsonObject;
    skipWhitespace();
    unsigned char c = readChar();
    if (failed() || c == '}') {
        --r_.depth;
        return;
    }
    for (;;) {
        pushBack();
        name_.clear();
        parseMemberName(name_);
        // Present even when the name failed to read, under what was read (the empty name).
        JsonValue& member = value.member(name_);
        skipWhitespace();
        if (failed()) return;
        c = readChar();
        if (failed()) return;
        if (c != ':') {
            raise(JsonError::Syntax, quoted("Expected ':' instead of '", c, "'."));
            return;
        }
        parseValue(member);
        if (failed()) return;
        c = readChar();
        if (failed()) return;
        if (c == ',') {
            skipWhitespace();
            c = readChar();
            if (failed()) return;
            if (c == '}') break;
            continue;
        }
        if (c == '}') break;
        raise(JsonError::Syntax, quoted("Expected '}' instead of '", c, "'."));
        return;
    }
    --r_.depth;
}

void Parser::parseArray(JsonValue& value)
{
    if (!enterNesting()) return;
    value.kind = JsonArray;
    skipWhitespace();
    for (;;) {
        unsigned char c = readChar();
        if (failed()) return;
        if (c == ']') break;
        pushBack();
        parseValue(value.append());
        if (failed()) return;
        c = readChar();
        if (failed()) return;
        if (c == ',') {
            skipWhitespace();
            continue;
        }
        if (c == ']') break;
        raise(JsonError::Syntax, quoted("Expected ']' instead of '", c, "'."));
        return;
    }
    --r_.depth;
}

void Parser::parseString(unsigned char closeQuote, std::string& out)
{
    out.clear();
    for (;;) {
        takeRun<StringStop, false>(&out);
        unsigned char c = readChar();
        if (failed()) break;
        if (c == closeQuote) return;
        if (c == '\r' || c == '\n') {
            raise(JsonError::Syntax, "Unexpected line break.");
            break;
        }
        if (c != '\\') {
            out.push_back(static_cast<char>(c));  // the other quote byte
            continue;
        }
        unsigned char e = readChar();
        if (failed()) break;
        if (e == 'x') {
            int high = readHexDigit();
            if (!failed() && high >= 0) {
                int low = readHexDigit();
                if (!failed() && low >= 0) {
                    out.push_back(static_cast<char>(high * 16 + low));
                    continue;
                }
            }
            raise(JsonError::Syntax,
                  quoted("Invalid hex escape code, expected 2 hexadecimal digits, not ", r_.lastChar, "."));
            break;
        }
        if (e == 'u') {
            rejectUnicodeEscape();
            break;
        }
        if (e == '\r') {
            // Line continuation; a CR LF pair counts as one break.
            if (peekChar() == '\n') readChar();
            if (failed()) break;
            continue;
        }
        if (e == '\n') continue;
        // Every other escape is kept as written, backslash included.
        out.push_back('\\');
        out.push_back(static_cast<char>(e));
    }
    out.clear();
}

void Parser::rejectUnicodeEscape()
{
    for (int i = 0; i < 4; ++i) {
        if (readHexDigit() < 0) {
            raise(JsonError::Syntax,
                  quoted("Invalid unicode escape code, expected 4 hexadecimal digits, not ", r_.lastChar, "."));
            return;
        }
    }
    raise(JsonError::Unsupported, unsupportedMessage);
}

void Parser::parseMemberName(std::string& out)
{
    unsigned char c = readChar();
    if (failed()) return;
    if (c == '"') {
        parseString('"', out);
        return;
    }
    // Unquoted: everything up to ':', '}' or ',' is the name, spaces and quotes included.
    for (;;) {
        if (c == ':' || c == '}' || c == ',') {
            pushBack();
            return;
        }
        if (c == '\\') {
            c = readChar();
            if (failed()) break;
            if (c != 'u') {
                raise(JsonError::Syntax, "Unexpected '\\'.");
                break;
            }
            rejectUnicodeEscape();
            break;
        }
        out.push_back(static_cast<char>(c));
        takeRun<NameStop, false>(&out);
        c = readChar();
        if (failed()) break;
    }
    out.clear();
}

void Parser::parseHex(bool negative, JsonValue& value)
{
    readChar();  // the 'x' that peekChar showed
    int digit = readHexDigit();
    if (failed()) return;
    if (digit < 0) {
        raise(JsonError::Syntax, quoted("Unexpected '", r_.lastChar, "', expected hexadecimal digit."));
        return;
    }
    uint64_t bits = 0;
    while (digit >= 0) {
        bits = bits * 16 + static_cast<uint64_t>(digit);  // wraps modulo 2^64
        digit = readHexDigit();
        if (failed()) break;  // the digits that end the input keep their value
    }
    value.kind = JsonInt;
    value.intValue = static_cast<int64_t>(negative ? 0 - bits : bits);
}

unsigned char Parser::readDigits()
{
    takeRun<Digit, true>(&number_);
    unsigned char c = readChar();
    while (!failed() && isDigit(c)) {  // the slow path, when the run could not be taken
        number_.push_back(static_cast<char>(c));
        c = readChar();
    }
    return c;
}

void Parser::parseNumber(unsigned char first, JsonValue& value)
{
    if (first == 'N') {
        matchLiteral("aN");
        if (failed()) return;
        value.kind = JsonDouble;
        value.doubleValue = std::bit_cast<double>(quietNanBits);
        return;
    }
    const bool negative = first == '-';
    unsigned char c = first;
    if (first == '+' || first == '-') {
        c = readChar();
        if (failed()) return;
    }
    if (c == 'I') {
        matchLiteral("nfinity");
        if (failed()) return;
        value.kind = JsonDouble;
        value.doubleValue = negative ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
        return;
    }
    if (c == '0') {
        unsigned char next = peekChar();
        if (failed()) return;
        if (next == 'x' || next == 'X') {
            parseHex(negative, value);
            return;
        }
    }
    const NumberText text = gatherDecimal(c, negative);
    if (text != NumberText::Failed) convertNumber(text, value);
}

Parser::NumberText Parser::gatherDecimal(unsigned char c, bool negative)
{
    number_.clear();
    if (negative) number_.push_back('-');
    bool intDigits = false;
    bool fracDigits = false;
    bool floating = false;
    if (c >= '1' && c <= '9') {
        number_.push_back(static_cast<char>(c));
        intDigits = true;
        c = readDigits();
        if (failed()) return NumberText::Failed;
    } else if (c == '0') {
        number_.push_back('0');
        intDigits = true;
        c = readChar();
        if (failed()) return NumberText::Failed;
    }
    if (c == '.') {
        floating = true;
        number_.push_back('.');
        std::size_t before = number_.size();
        c = readDigits();
        if (failed()) return NumberText::Failed;
        fracDigits = number_.size() > before;
    }
    if (!intDigits && !fracDigits) {
        raise(JsonError::Syntax);
        return NumberText::Failed;
    }
    if (c == 'e' || c == 'E') {
        floating = true;
        c = gatherExponent();
        if (failed()) return NumberText::Failed;
    }
    pushBack();
    return floating ? NumberText::Floating : NumberText::Integer;
}

unsigned char Parser::gatherExponent()
{
    unsigned char sign = '+';
    unsigned char c = readChar();
    if (failed()) return 0;
    while (c == '+' || c == '-') {
        sign = c;
        c = readChar();
        if (failed()) return 0;
    }
    if (!isDigit(c)) {
        raise(JsonError::Syntax);
        return 0;
    }
    number_.push_back('e');
    if (sign == '-') number_.push_back('-');
    number_.push_back(static_cast<char>(c));
    c = readDigits();
    if (failed()) return 0;
    if (c == '.') raise(JsonError::Syntax);
    return c;
}

void Parser::convertNumber(NumberText text, JsonValue& value)
{
    const char* begin = number_.data();
    const char* end = begin + number_.size();
    if (text == NumberText::Integer) {
        int64_t i = 0;
        auto [ptr, ec] = std::from_chars(begin, end, i);
        if (ec != std::errc() || ptr != end) {
            raise(JsonError::Syntax, "stoll argument out of range");
            return;
        }
        value.kind = JsonInt;
        value.intValue = i;
        return;
    }
    // A text such as "1." is valid here; the conversion reads it as strtod does. Out of range
    // means beyond the double range or underflowing it, to zero or to a subnormal (where
    // strtod reports ERANGE too).
    double d = 0.0;
    auto [ptr, ec] = std::from_chars(begin, end, d);
    if (ec != std::errc() || ptr != end || (d != 0.0 && std::fabs(d) < std::numeric_limits<double>::min())) {
        raise(JsonError::Syntax, "stold argument out of range");
        return;
    }
    value.kind = JsonDouble;
    value.doubleValue = d;
}

void Parser::document(JsonValue& out)
{
    peekChar();
    if (failed()) {
        out.kind = JsonNull;
        return;
    }
    skipWhitespace();
    parseValue(out);
    if (r_.tooManyValues) {
        out = JsonValue();
        return;
    }
    // Bytes may follow the value only when skipping after it stopped at one.
    if (!failed() && (r_.pushedBack || !in_.atEnd())) {
        skipWhitespace();
        unsigned char c = readChar();
        if (r_.code == JsonError::EndOfInput) {
            r_.code = JsonError::None;
        } else if (!failed()) {
            raise(JsonError::Syntax, quoted("Unexpected '", c, "' after value. Expected end of file."));
        }
    }
}

}  // namespace

void parseDocument(JsonReader& reader, JsonInput& input, JsonValue& out)
{
    Parser(reader, input).document(out);
}

bool readFileBytes(const std::string& path, std::string& bytes, std::string* why)
{
    bytes.clear();
    auto fail = [&](std::string reason) {
        bytes.clear();
        bytes.shrink_to_fit();
        if (why) *why = std::move(reason);
        return false;
    };
    // The system's words for errno; generic_category is safe on the image-reading thread.
    auto systemReason = [](int error) { return std::generic_category().message(error); };
    const std::string tooLarge = "it is larger than " + std::to_string(dataFileMaxBytes >> 20) + " MiB";
    // Opening a pipe would wait for a writer, maybe for ever.
    std::error_code status;
    const std::filesystem::file_status kind = std::filesystem::status(path, status);
    if (std::filesystem::is_fifo(kind) || std::filesystem::is_socket(kind)) return fail("it is a pipe, not a file");
    // A folder opens on some systems and fails its first read, on others it cannot be opened
    // for want of permission: either way the reason given is that it is a folder.
    if (std::filesystem::is_directory(kind)) return fail("cannot read it: " + systemReason(EISDIR));
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return fail("cannot open it: " + systemReason(errno));
    // One allocation for a regular file; anything else (a device) grows as it is read, up to
    // the limit.
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (!error) {
        if (size > dataFileMaxBytes) {
            std::fclose(file);
            return fail(tooLarge + " (" + std::to_string(size) + " bytes)");
        }
        bytes.reserve(static_cast<std::size_t>(size));
    }
    std::string reason;
    char block[1 << 16];
    for (;;) {
        std::size_t got = std::fread(block, 1, sizeof block, file);
        if (bytes.size() + got > dataFileMaxBytes) {
            reason = tooLarge;
            break;
        }
        bytes.append(block, got);
        if (got < sizeof block) {
            if (std::ferror(file)) reason = "cannot read it: " + systemReason(errno);
            break;
        }
    }
    std::fclose(file);
    if (!reason.empty()) return fail(std::move(reason));
    return true;
}

JsonValue loadJsonFile(const std::string& path)
{
    JsonValue result;
    std::string bytes;
    JsonReader reader;
    if (readFileBytes(path, bytes)) {
        JsonInput input(bytes);
        parseDocument(reader, input, result);
    } else {
        JsonInput input = JsonInput::failedStream();
        parseDocument(reader, input, result);
    }
    return result;
}

JsonValue readJsonFile(const std::string& path, std::string& problem)
{
    problem.clear();
    JsonValue result;
    std::string bytes;
    std::string why;
    if (!readFileBytes(path, bytes, &why)) {
        problem = path + ": " + why;
        return result;
    }
    JsonReader reader;
    JsonInput input(bytes);
    parseDocument(reader, input, result);
    problem = describeJsonError(path, bytes, reader);
    if (!problem.empty() && result.kind != JsonNull) problem += " (kept what came before)";
    return result;
}

std::string describeJsonError(std::string_view path, std::string_view bytes, const JsonReader& reader)
{
    if (reader.code == JsonError::None) return {};
    const std::string file(path);
    if (reader.code == JsonError::Stream) return file + ": cannot be read";
    if (bytes.empty()) return file + ": the file is empty";

    // The place: the byte that stopped the reader (the one taken last), or the end of the
    // input when it ran out.
    std::size_t at = std::min(reader.errorOffset, bytes.size());
    if (reader.code != JsonError::EndOfInput && at > 0) --at;
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (bytes[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    const std::string place = file + ":" + std::to_string(line) + ":" + std::to_string(at - lineStart + 1) + ": ";

    std::string reason;
    switch (reader.code) {
    case JsonError::EndOfInput:
        reason = "the file ends before the value is complete";
        break;
    case JsonError::Unsupported:
        reason = "a \\u escape, which data files may not use";
        break;
    case JsonError::PushBackTwice:
        reason = "a '/' that starts no comment";
        break;
    default:
        // Grammar errors without a text of their own: a value was wanted and this byte (or the
        // number or word it starts) is none.
        reason = reader.message.empty() ? "no valid value at '" + clipped(bytes.substr(at, 1)) + "'"
                                        : clipped(reader.message);
        break;
    }
    return place + reason;
}

JsonValue parseJsonText(std::string_view text, JsonReader* reader)
{
    JsonValue result;
    JsonReader local;
    JsonInput input(text);
    parseDocument(reader ? *reader : local, input, result);
    return result;
}
