// korvantide-lab json5 FILE: reads FILE as the game does and prints what the reader made of it,
// three lines: the error code, its message and the value built, compact as the writer writes it.
// Bytes are printed raw (a message or value may hold any byte, zero included).
#include <cstdio>
#include <string>

#include "data/json5_reader.h"
#include "data/json_writer.h"
#include "lab.h"

namespace {

void printLine(const char* label, const std::string& text)
{
    std::fputs(label, stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

int runJson5(std::span<char*> args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: korvantide-lab json5 FILE\n");
        return 2;
    }
    std::string bytes;
    JsonReader reader;
    JsonValue value;
    if (readFileBytes(args[0], bytes)) {
        JsonInput input(bytes);
        parseDocument(reader, input, value);
    } else {
        JsonInput input = JsonInput::failedStream();
        parseDocument(reader, input, value);
    }
    std::string text;
    writeJson(value, text, "", 0);
    printLine("code: ", std::to_string(static_cast<int>(reader.code)));
    printLine("message: ", reader.message);
    printLine("value: ", text);
    return 0;
}

LabVerb json5Verb{"json5", "FILE", "read FILE as JSON5; print code, message and value", runJson5};

}  // namespace
